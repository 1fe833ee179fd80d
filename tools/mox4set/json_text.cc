/*
 * Builds a quoted JSON string one byte at a time, taking each byte as a code page 437 character.
 */
#include "tools/mox4set/json_text.h"

#include <cstdio>

#include "platform/display/cp437.h"

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      unsigned code = c < 0x80 && c != 0x7F ? c : Cp437ToUnicode(c);
      std::snprintf(escape, sizeof escape, "\\u%04X", code);
      out += escape;
    }
  }
  return out + "\"";
}
