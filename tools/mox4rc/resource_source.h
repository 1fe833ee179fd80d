// The readable source of the screen-resource file and its compiled form.
//
//   # a comment, to the end of the line
//   message 27                       a resource header: message, hotkeys or
//   hotkeys 297                      resource, then the resource number
//     0 1 text "Some text."          row, column, kind, text
//     2 12 default " OK "            kinds: text 0, default 1, button 2,
//     2 20 button " Cancel "         bright 3, or a number 0..255
//     key "F3, 0, 1, 1, F3 Save"     an item with row, column and kind 0
//
// Texts are in double quotes with \" \\ and \xHH escapes; characters beyond
// ASCII are written in UTF-8 and stored in code page 437.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SourceResource {
  int iNumber = 0;
  std::string sFile;   // where it was defined, for messages
  int iLine = 0;
  std::vector<uint8_t> aPayload;  // byte 0, the items, the "@" end mark
};

// Parse one source text into `resources` (keyed by number). Errors are
// appended as "file:line: message" lines; returns true when none were found.
bool ParseResourceSource(const std::string& fileName, const std::string& text,
                         std::map<int, SourceResource>& resources, std::vector<std::string>& errors);

// The data file and index bytes for a set of resources. The index covers 1
// to the highest number; numbers without a resource get offset 0, length 0.
void BuildResourcePair(const std::map<int, SourceResource>& resources, std::vector<uint8_t>& data,
                       std::vector<uint8_t>& index);

// The index file's name for a data file: the name from its last "." on
// replaced by ".ndx" (".ndx" appended when the name has no dot).
std::string IndexNameFor(const std::string& dataPath);
