#include "common/json_text.h"

#include <cstdio>

#include "platform/display/cp437.h"

namespace {

std::string Quoted(const std::string& text, bool utf8) {
  std::string out = "\"";
  for (unsigned char c : text) {
    char escape[8];
    if (utf8 && c >= 0x80) {
      out += static_cast<char>(c);
    } else if (c == '"' || c == '\\') {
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

}  // namespace

std::string JsonString(const std::string& text) { return Quoted(text, false); }

std::string JsonUtf8String(const std::string& text) { return Quoted(text, true); }
