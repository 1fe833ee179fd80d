// JSON texts for --json: strings quoted with every byte that JSON does not
// allow raw escaped. Names on disks are code page 437 bytes, so bytes above
// 127 are written as \u escapes of the characters they show.
#pragma once

#include <string>

std::string JsonString(const std::string& text);

// The same for a text that is UTF-8 already (host paths, texts converted
// for people): bytes above 127 pass as they are.
std::string JsonUtf8String(const std::string& text);
