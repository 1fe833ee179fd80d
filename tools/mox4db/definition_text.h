// The readable form of a record-manager file's definition:
//
//   # comment
//   record-length 84
//   page-size 1024              (optional; 4096 when not given)
//   key [duplicates] [modifiable]
//     segment OFFSET LENGTH TYPE [descending]
//     segment ...               (more segments of the same key)
//   key ...
//
// OFFSET counts from 0; TYPE is string, zstring, unsigned or integer
// (integers are little-endian, 1, 2, 4 or 8 bytes).
#pragma once

#include <string>

#include "platform/record_manager/file_definition.h"

// Parses the text; false with errorOut ("line N: ...") when it is not valid.
bool ParseDefinitionText(const std::string& text, FileDefinition& out, std::string& errorOut);

// The text that ParseDefinitionText reads back as the same definition.
std::string FormatDefinitionText(const FileDefinition& d);
