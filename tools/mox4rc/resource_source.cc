/*
 * Reads the text form of screen resources into payload bytes and packs those payloads into a data
 * file with its index. Parsing goes line by line: a LineReader holds the position that the small
 * parsers move forward, a header line opens a resource, and the items after it are appended until
 * the next header or the end of the text closes it. Errors are collected while parsing goes on, so
 * one run can report several. BuildResourcePair copies the payloads unchanged, so they must
 * already carry their end mark.
 */
#include "tools/mox4rc/resource_source.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/display/cp437.h"

namespace {

constexpr int MaxResourceNumber = 32767;
constexpr size_t MaxPayload = 65535;

struct LineReader {
  const std::string& s;
  size_t p = 0;

  // A carriage return counts as a blank, so lines that end in CR LF read like the others.
  void SkipBlanks() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r')) ++p;
  }
  bool AtEnd() {
    SkipBlanks();
    return p >= s.size() || s[p] == '#';
  }
  std::string Word() {
    SkipBlanks();
    // A quote or # also ends a word, so no space is needed before an item's text. At the end of
    // the line the word is empty, which ParseNumber refuses.
    size_t start = p;
    while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p])) && s[p] != '"' && s[p] != '#') ++p;
    return s.substr(start, p - start);
  }
};

// With at most 9 digits the value stays below 2^31, so strtol cannot overflow even where long has
// 32 bits. Signs fail the digit test. An out-of-range value is still stored, so callers must look
// at the result first.
bool ParseNumber(const std::string& word, long low, long high, long& value) {
  if (word.empty() || word.size() > 9) return false;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = std::strtol(word.c_str(), nullptr, 10);
  return value >= low && value <= high;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text at the reader's position, as code page 437 bytes.
bool ParseQuoted(LineReader& r, std::string& out, std::string& error) {
  r.SkipBlanks();
  if (r.p >= r.s.size() || r.s[r.p] != '"') {
    error = "expected a text in double quotes";
    return false;
  }
  ++r.p;
  out.clear();
  const std::string& s = r.s;
  while (true) {
    if (r.p >= s.size()) {
      error = "the text has no closing double quote";
      return false;
    }
    unsigned char c = static_cast<unsigned char>(s[r.p]);
    if (c == '"') {
      ++r.p;
      return true;
    }
    if (c == '\\') {
      if (r.p + 1 >= s.size()) {
        error = "a backslash ends the line";
        return false;
      }
      char e = s[r.p + 1];
      if (e == '"' || e == '\\') {
        out.push_back(e);
        r.p += 2;
        continue;
      }
      // Both hex digits must be there: \x41 gives the byte 0x41, while \x4 falls through to the
      // error for unknown escapes.
      if (e == 'x' && r.p + 3 < s.size() + 0 && HexDigit(s[r.p + 2]) >= 0 && HexDigit(s[r.p + 3]) >= 0) {
        int v = HexDigit(s[r.p + 2]) * 16 + HexDigit(s[r.p + 3]);
        // A zero byte ends an item's text in the payload, so one inside the text would cut it
        // short.
        if (v == 0) {
          error = "a text cannot hold \\x00";
          return false;
        }
        out.push_back(static_cast<char>(v));
        r.p += 4;
        continue;
      }
      error = "unknown escape in text (use \\\", \\\\ or \\xHH)";
      return false;
    }
    if (c < 0x20 || c == 0x7F) {
      error = "a control character in text (use \\xHH)";
      return false;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++r.p;
      continue;
    }
    // UTF-8 sequence.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || r.p + extra >= s.size() + 0) {
      error = "invalid UTF-8 in text";
      return false;
    }
    // The mask drops the length bits of the first byte: for C3 A9, extra is 1, 0xC3 & 0x1F is 3,
    // and appending the low six bits of A9 gives 0xE9, the letter é.
    char32_t u = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      unsigned char d = static_cast<unsigned char>(s[r.p + i]);
      if ((d & 0xC0) != 0x80) {
        error = "invalid UTF-8 in text";
        return false;
      }
      u = (u << 6) | (d & 0x3F);
    }
    int code = UnicodeToCp437(u);
    // Zero is refused too, for the same reason as \x00.
    if (code <= 0) {
      error = "a character that code page 437 does not have";
      return false;
    }
    out.push_back(static_cast<char>(code));
    r.p += extra + 1;
  }
}

bool ParseKind(const std::string& word, long& kind) {
  if (word == "text") kind = 0;
  else if (word == "default") kind = 1;
  else if (word == "button") kind = 2;
  else if (word == "bright") kind = 3;
  else return ParseNumber(word, 0, 255, kind);
  return true;
}

}  // namespace

bool ParseResourceSource(const std::string& fileName, const std::string& text,
                         std::map<int, SourceResource>& resources, std::vector<std::string>& errors) {
  size_t errorsBefore = errors.size();
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  SourceResource* current = nullptr;
  auto fail = [&](const std::string& message) {
    errors.push_back(fileName + ":" + std::to_string(lineNumber) + ": " + message);
  };
  auto finish = [&]() {
    if (current) current->aPayload.push_back(0x40);
  };

  while (std::getline(in, line)) {
    ++lineNumber;
    LineReader r{line};
    if (r.AtEnd()) continue;
    // Kept so that an item line can be read again from its first word, which is its row.
    size_t wordStart = (r.SkipBlanks(), r.p);
    std::string word = r.Word();

    if (word == "message" || word == "hotkeys" || word == "resource") {
      std::string numberWord = r.Word();
      long number = 0;
      if (!ParseNumber(numberWord, 1, MaxResourceNumber, number)) {
        fail("expected a resource number from 1 to " + std::to_string(MaxResourceNumber) + " after \"" + word + "\"");
        current = nullptr;
        continue;
      }
      if (!r.AtEnd()) fail("unexpected text after the resource number");
      // The previous resource is closed before the duplicate check, because either outcome below
      // drops the pointer to it.
      finish();
      auto found = resources.find(static_cast<int>(number));
      if (found != resources.end()) {
        fail("resource " + std::to_string(number) + " is already defined at " + found->second.sFile + ":" +
             std::to_string(found->second.iLine));
        // Items under a refused header must not land in the resource before it.
        current = nullptr;
        continue;
      }
      SourceResource& res = resources[static_cast<int>(number)];
      res.iNumber = static_cast<int>(number);
      res.sFile = fileName;
      res.iLine = lineNumber;
      res.aPayload.push_back(0);
      // The pointer stays good while later headers add to the map, since std::map does not move
      // its elements.
      current = &res;
      continue;
    }

    long row = 0, column = 0, kind = 0;
    if (word == "key") {
      // A hot-key line: the three leading bytes are not used.
    } else {
      r.p = wordStart;
      if (!ParseNumber(r.Word(), 0, 255, row)) {
        fail("expected \"message N\", \"hotkeys N\", \"key\" or an item \"ROW COLUMN KIND \\\"TEXT\\\"\"");
        continue;
      }
      if (row == 0x40) {
        fail("row 64 cannot begin an item (it is the end mark)");
        continue;
      }
      if (!ParseNumber(r.Word(), 0, 255, column)) {
        fail("expected a column from 0 to 255");
        continue;
      }
      if (!ParseKind(r.Word(), kind)) {
        fail("expected a kind: text, default, button, bright or a number from 0 to 255");
        continue;
      }
    }
    std::string itemText, error;
    if (!ParseQuoted(r, itemText, error)) {
      fail(error);
      continue;
    }
    if (!r.AtEnd()) {
      fail("unexpected text after the item's text");
      continue;
    }
    if (!current) {
      // Silent once this text has an error, so a refused header does not bring one more message
      // per item.
      if (errors.size() == errorsBefore) fail("an item before any \"message N\" or \"hotkeys N\" line");
      continue;
    }
    std::vector<uint8_t>& p = current->aPayload;
    // Counts the three leading bytes, the text, its zero byte and the end mark still to come. The
    // limit is also the largest length that the index's two bytes can hold.
    if (p.size() + 3 + itemText.size() + 1 + 1 > MaxPayload) {
      fail("resource " + std::to_string(current->iNumber) + " grows past 65535 bytes");
      continue;
    }
    p.push_back(static_cast<uint8_t>(row));
    p.push_back(static_cast<uint8_t>(column));
    p.push_back(static_cast<uint8_t>(kind));
    p.insert(p.end(), itemText.begin(), itemText.end());
    p.push_back(0);
  }
  finish();
  return errors.size() == errorsBefore;
}

// Low byte first: 0x1234 in two bytes is written as 34 12.
static void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void BuildResourcePair(const std::map<int, SourceResource>& resources, std::vector<uint8_t>& data,
                       std::vector<uint8_t>& index) {
  data.clear();
  index.clear();
  int highest = resources.empty() ? 0 : resources.rbegin()->first;
  // Index records carry no number: the one for n starts at byte (n - 1) * 6, so resource 27 is at
  // byte 156. Gaps must therefore be filled.
  for (int n = 1; n <= highest; ++n) {
    auto found = resources.find(n);
    if (found == resources.end()) {
      PutLe(index, 0, 4);
      PutLe(index, 0, 2);
      continue;
    }
    PutLe(index, static_cast<uint32_t>(data.size()), 4);
    PutLe(index, static_cast<uint32_t>(found->second.aPayload.size()), 2);
    data.insert(data.end(), found->second.aPayload.begin(), found->second.aPayload.end());
  }
}

std::string IndexNameFor(const std::string& dataPath) {
  // A dot in a folder's name does not count: a.b/data becomes a.b/data.ndx, not a.ndx.
  size_t slash = dataPath.find_last_of('/');
  size_t dot = dataPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return dataPath + ".ndx";
  return dataPath.substr(0, dot) + ".ndx";
}
