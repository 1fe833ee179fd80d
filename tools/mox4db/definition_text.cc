/*
 * Converts a file definition between its line-based text form and a FileDefinition. The definition
 * holds one flat list of segments, and a key ends at the first segment without KeySegmented; the
 * parser sets that flag and the writer reads it to decide where the next key line goes, so both
 * must keep to the same rule. While parsing, the options of the latest key line apply to the
 * segments that follow it.
 */
#include "tools/mox4db/definition_text.h"

#include <sstream>
#include <vector>

namespace {

struct TypeName {
  const char* name;
  uint8_t type;
};
// Searched both ways: by name when parsing and by type when writing, so a row added here serves
// both directions.
constexpr TypeName TypeNames[] = {
    {"string", KeyTypeString},
    {"zstring", KeyTypeZString},
    {"unsigned", KeyTypeUnsigned},
    {"integer", KeyTypeInteger},
};

// Base 0 lets the text choose the notation: 0x200 is 512 and 010 is octal 8. stol throws when
// there are no digits or the value does not fit a long, and the used count rejects trailing
// characters, as in 512k. out may have changed even when the result is false.
bool ParseNumber(const std::string& word, long min, long max, long& out) {
  if (word.empty()) return false;
  size_t used = 0;
  try {
    out = std::stol(word, &used, 0);
  } catch (...) {
    return false;
  }
  return used == word.size() && out >= min && out <= max;
}

std::vector<std::string> Words(const std::string& line) {
  // Without a # find returns npos, and substr then takes the whole line.
  std::string text = line.substr(0, line.find('#'));
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

bool ParseDefinitionText(const std::string& text, FileDefinition& out, std::string& errorOut) {
  // Filled in place of out, so a caller's definition stays untouched when parsing fails.
  FileDefinition d;
  d.iRecordLength = 0;
  bool haveLength = false;
  uint16_t keyFlags = 0;
  bool inKey = false;
  bool keyHasSegment = false;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Returns false so that a caller can report and leave in one statement. number is captured by
  // reference, so the message names the line being read at that moment.
  auto fail = [&](const std::string& why) {
    errorOut = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    std::vector<std::string> w = Words(line);
    // Blank and comment lines are skipped only after being counted, which keeps the line numbers
    // in messages right.
    if (w.empty()) continue;
    long value = 0;
    if (w[0] == "record-length") {
      if (w.size() != 2 || !ParseNumber(w[1], 1, MaxRecordLength, value))
        return fail("record-length needs a number from 1 to 65535");
      d.iRecordLength = static_cast<uint16_t>(value);
      haveLength = true;
    } else if (w[0] == "page-size") {
      if (w.size() != 2 || !ParseNumber(w[1], 512, 32768, value))
        return fail("page-size needs a number from 512 to 32768");
      d.iPageSize = static_cast<uint16_t>(value);
    } else if (w[0] == "file-flags") {
      if (w.size() != 2 || !ParseNumber(w[1], 0, 0xFFFF, value)) return fail("file-flags needs a number");
      d.iFileFlags = static_cast<uint16_t>(value);
    } else if (w[0] == "key") {
      // A key line by itself adds nothing to d.segments, so an empty key has to be caught here,
      // when the next one starts, or after the loop for the last one.
      if (inKey && !keyHasSegment) return fail("the key before has no segment");
      keyFlags = 0;
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "duplicates") {
          keyFlags |= KeyDuplicates;
        } else if (w[i] == "modifiable") {
          keyFlags |= KeyModifiable;
        } else {
          return fail("unknown key option '" + w[i] + "'");
        }
      }
      inKey = true;
      keyHasSegment = false;
    } else if (w[0] == "segment") {
      if (!inKey) return fail("segment outside a key");
      if (w.size() < 4 || w.size() > 5) return fail("segment needs OFFSET LENGTH TYPE [descending]");
      KeySegment s;
      // Only the single numbers are checked here. Whether offset plus length fits the record
      // depends on record-length, which may stand on a later line, so that is left to
      // CheckDefinition.
      if (!ParseNumber(w[1], 0, MaxRecordLength, value)) return fail("bad segment offset");
      s.iPosition = static_cast<uint16_t>(value);
      if (!ParseNumber(w[2], 1, MaxKeyLength, value)) return fail("bad segment length");
      s.iLength = static_cast<uint16_t>(value);
      bool known = false;
      for (const TypeName& t : TypeNames) {
        if (w[3] == t.name) {
          s.cType = t.type;
          known = true;
        }
      }
      if (!known) return fail("unknown segment type '" + w[3] + "'");
      // There is no separate entry for a key, so each of its segments carries the key's options.
      s.iFlags = static_cast<uint16_t>(keyFlags | KeyExtendedType);
      if (s.cType == KeyTypeUnsigned) s.iFlags |= KeyBinary;
      if (w.size() == 5) {
        if (w[4] != "descending") return fail("unknown segment option '" + w[4] + "'");
        s.iFlags |= KeyDescending;
      }
      // Marks the segment before as continued, now that another one of the same key follows. A key
      // of three segments ends up with the flag set, set and clear.
      if (keyHasSegment) d.segments.back().iFlags |= KeySegmented;
      d.segments.push_back(s);
      keyHasSegment = true;
    } else {
      return fail("unknown word '" + w[0] + "'");
    }
  }
  ++number;
  if (!haveLength) return fail("no record-length");
  if (inKey && !keyHasSegment) return fail("the last key has no segment");
  switch (CheckDefinition(d)) {
    case 0: break;
    case 26: return fail("a file needs from 1 to 24 keys and at most 40 segments");
    case 27: return fail("a key segment lies outside the record");
    case 29: return fail("a key is too long, or an integer segment is not 1, 2, 4 or 8 bytes");
    default: return fail("the definition is not valid");
  }
  out = d;
  return true;
}

std::string FormatDefinitionText(const FileDefinition& d) {
  std::ostringstream out;
  out << "record-length " << d.iRecordLength << "\n";
  out << "page-size " << d.iPageSize << "\n";
  if (d.iFileFlags != 0) out << "file-flags " << d.iFileFlags << "\n";
  bool newKey = true;
  for (const KeySegment& s : d.segments) {
    if (newKey) {
      out << "key";
      // The first segment speaks for the whole key, as the parser gives all segments of a key the
      // same options.
      if (s.iFlags & KeyDuplicates) out << " duplicates";
      if (s.iFlags & KeyModifiable) out << " modifiable";
      out << "\n";
    }
    const char* type = "string";
    for (const TypeName& t : TypeNames) {
      if (t.type == FileDefinition::SegmentType(s)) type = t.name;
    }
    out << "  segment " << s.iPosition << " " << s.iLength << " " << type;
    if (s.iFlags & KeyDescending) out << " descending";
    out << "\n";
    // The flags set, clear, clear thus give two keys, the first with two segments and the second
    // with one.
    newKey = (s.iFlags & KeySegmented) == 0;
  }
  return out.str();
}
