/*
 * Turns a compiled data file and its index, both already in memory, into text that can be compiled
 * again. The index leads to each payload, whose items become one line each with the text quoted.
 * Problems are written into the same text as "#" lines and also make the result false, so a
 * damaged pair still yields whatever could be read.
 */
#include "tools/mox4rc/resource_listing.h"

#include <cstdio>

namespace {

std::string Quote(const uint8_t* text, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = text[i];
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      // Two hex digits for control bytes, 7F and above, so the listing stays plain ASCII.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

bool ListOne(int n, const std::vector<uint8_t>& data, const std::vector<uint8_t>& index, std::string& out) {
  size_t at = static_cast<size_t>(n - 1) * 6;
  if (n < 1 || at + 6 > index.size()) {
    out += "# error: resource " + std::to_string(n) + " is not in the index\n";
    return false;
  }
  // The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
  // overflow an int.
  uint32_t offset = index[at] | (index[at + 1] << 8) | (index[at + 2] << 16) | (uint32_t(index[at + 3]) << 24);
  uint32_t length = index[at + 4] | (index[at + 5] << 8);
  out += "resource " + std::to_string(n) + "\n";
  out += "  # offset " + std::to_string(offset) + ", length " + std::to_string(length) + "\n";
  if (length == 0) {
    out += "  # error: empty entry (no resource has this number)\n";
    return false;
  }
  // Subtracting instead of adding offset and length avoids a 32-bit wrap that could let a huge
  // offset pass.
  if (offset > data.size() || length > data.size() - offset) {
    out += "  # error: the entry lies beyond the data file (" + std::to_string(data.size()) + " bytes)\n";
    return false;
  }
  const uint8_t* p = data.data() + offset + 1;
  const uint8_t* end = data.data() + offset + length;
  // The end mark counts only where an item would begin; an "@" inside a text is skipped with that
  // text.
  while (p < end && *p != 0x40) {
    if (end - p < 3) {
      out += "  # error: the payload ends inside an item\n";
      return false;
    }
    const uint8_t* text = p + 3;
    const uint8_t* nul = text;
    while (nul < end && *nul != 0) ++nul;
    out += "  " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " +
           Quote(text, static_cast<size_t>(nul - text)) + "\n";
    if (nul == end) {
      out += "  # error: the last text has no terminating NUL\n";
      return false;
    }
    p = nul + 1;
  }
  if (p >= end) {
    out += "  # error: the payload has no end mark\n";
    return false;
  }
  // Extra bytes are noted but do not make the entry fail.
  if (p + 1 != end) out += "  # " + std::to_string(end - p - 1) + " bytes after the end mark\n";
  return true;
}

}  // namespace

bool ListResourcePair(const std::vector<uint8_t>& data, const std::vector<uint8_t>& index,
                      const std::vector<int>& numbers, std::string& out) {
  bool ok = true;
  if (numbers.empty()) {
    if (index.size() % 6 != 0) {
      out += "# error: the index is " + std::to_string(index.size()) + " bytes, not a multiple of 6\n";
      ok = false;
    }
    int count = static_cast<int>(index.size() / 6);
    for (int n = 1; n <= count; ++n) {
      size_t at = static_cast<size_t>(n - 1) * 6;
      if (index[at + 4] == 0 && index[at + 5] == 0) continue;  // unused number
      // ListOne stands before ok so that it still runs after an earlier failure.
      ok = ListOne(n, data, index, out) && ok;
    }
    return ok;
  }
  for (int n : numbers) ok = ListOne(n, data, index, out) && ok;
  return ok;
}
