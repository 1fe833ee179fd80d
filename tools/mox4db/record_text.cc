/*
 * Converts between the readable record text and raw record bytes. ParseRecordText splits the text
 * into lines, finds each block's end and builds the records one at a time from zeros: repeat lines
 * first go through Substitute for the current n, then ApplyField writes the field's bytes into the
 * record. FormatRecordText goes the other way and writes plain record blocks; it leaves out zero
 * bytes and relies on the parser's zero fill to bring them back. Helpers report the reason alone,
 * and ParseRecordText adds the line number.
 */
#include "tools/mox4db/record_text.h"

#include <cstring>
#include <limits>
#include <sstream>

namespace {

constexpr int MaxTemplateWidth = 255;

// Replaces {…} templates in a repeat line for record n.
bool Substitute(const std::string& line, long n, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '{') {
      out += line[i];
      continue;
    }
    size_t close = line.find('}', i);
    if (close == std::string::npos) {
      error = "a '{' without its '}'";
      return false;
    }
    std::string inner = line.substr(i + 1, close - i - 1);
    // The loop's ++i then steps past the closing brace.
    i = close;
    if (inner.rfind("pick:", 0) == 0) {
      std::vector<std::string> choices;
      std::string rest = inner.substr(5);
      size_t start = 0;
      // Splits at each bar and keeps empty parts, so "a||b" has three choices and "{pick:}" has
      // one empty choice. The list is never empty, which keeps the modulo below from dividing by
      // zero.
      for (;;) {
        size_t bar = rest.find('|', start);
        choices.push_back(rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      // n counts from 1, hence the n - 1: with two choices n = 1, 2, 3 takes the first, the second
      // and the first again.
      out += choices[static_cast<size_t>(n - 1) % choices.size()];
      continue;
    }
    int width = 0;
    size_t colon = inner.find(':');
    if (colon != std::string::npos) {
      // A width that is not a number counts as 0, and that pads nothing.
      width = std::atoi(inner.c_str() + colon + 1);
      inner = inner.substr(0, colon);
      // No field is wider than a record; a wider pad is a typing error.
      if (width > MaxTemplateWidth) {
        error = "a template width above " + std::to_string(MaxTemplateWidth);
        return false;
      }
    }
    if (inner.empty() || inner[0] != 'n') {
      error = "a template must start with n or pick:";
      return false;
    }
    long value = n;
    size_t at = 1;
    // Works strictly from left to right, without precedence: {n+1*2} gives 8 for n = 3. stol also
    // takes a sign, so an operand may be negative, as in n*-1.
    while (at < inner.size()) {
      char op = inner[at++];
      size_t used = 0;
      long operand = 0;
      try {
        operand = std::stol(inner.substr(at), &used);
      } catch (...) {
        error = "bad template {" + inner + "}";
        return false;
      }
      at += used;
      bool overflow = false;
      switch (op) {
        case '+': overflow = __builtin_add_overflow(value, operand, &value); break;
        case '-': overflow = __builtin_sub_overflow(value, operand, &value); break;
        case '*': overflow = __builtin_mul_overflow(value, operand, &value); break;
        case '/':
        case '%':
          if (operand == 0) {
            error = "division by zero in {" + inner + "}";
            return false;
          }
          // The one quotient that does not fit: the lowest value over -1.
          if (operand == -1 && value == std::numeric_limits<long>::min()) {
            // The remainder is 0 and a valid result, so just the quotient counts as overflow.
            // Neither may be computed directly, because both are undefined in C++ for these
            // operands.
            overflow = op == '/';
            value = 0;
            break;
          }
          value = op == '/' ? value / operand : value % operand;
          break;
        default:
          error = "bad template {" + inner + "}";
          return false;
      }
      if (overflow) {
        error = "the template {" + inner + "} overflows";
        return false;
      }
    }
    // Negated as unsigned, because the lowest long has no positive counterpart.
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    std::string digits = std::to_string(magnitude);
    // The width counts digits without the sign, and the zeros go between the two: {n-5:3} gives
    // -004 for n = 1.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    out += (value < 0 ? "-" : "") + digits;
  }
  return true;
}

// Returns -1 for a character that is not a hex digit; callers test for that before they combine
// two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted text that starts at `at`, escapes resolved.
bool QuotedText(const std::string& line, size_t at, std::string& out, std::string& error) {
  while (at < line.size() && line[at] == ' ') ++at;
  // Also catches a start beyond the line's end, which ApplyField passes when nothing follows the
  // width.
  if (at >= line.size() || line[at] != '"') {
    error = "a text value must be in double quotes";
    return false;
  }
  out.clear();
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      // After the closing quote just blanks or a # comment may follow. A # between the quotes is
      // ordinary text.
      size_t rest = line.find_first_not_of(" \t", at + 1);
      if (rest != std::string::npos && line[rest] != '#') {
        error = "text after the closing quote";
        return false;
      }
      return true;
    }
    // A backslash as the line's last character is taken as text, and the line then fails for want
    // of its closing quote.
    if (c == '\\' && at + 1 < line.size()) {
      char e = line[++at];
      // \x takes exactly two hex digits; with fewer it falls through to the unknown escape error.
      if (e == 'x' && at + 2 < line.size() && HexDigit(line[at + 1]) >= 0 && HexDigit(line[at + 2]) >= 0) {
        out += static_cast<char>(HexDigit(line[at + 1]) * 16 + HexDigit(line[at + 2]));
        at += 2;
      } else if (e == '"' || e == '\\') {
        out += e;
      } else {
        error = "unknown escape \\" + std::string(1, e);
        return false;
      }
      continue;
    }
    out += c;
  }
  error = "a text without its closing quote";
  return false;
}

struct IntegerType {
  const char* name;
  int bytes;
  bool isSigned;
};
// The names must match the type words of the text. The byte count sets both the range check and
// how many bytes are written.
constexpr IntegerType IntegerTypes[] = {
    {"u8", 1, false}, {"u16", 2, false}, {"u32", 4, false}, {"u64", 8, false},
    {"i8", 1, true},  {"i16", 2, true},  {"i32", 4, true},  {"i64", 8, true},
};

// Applies one field line to the record.
bool ApplyField(const std::string& line, std::string& record, std::string& error) {
  std::istringstream in(line);
  std::string offsetWord, type;
  in >> offsetWord >> type;
  size_t used = 0;
  long offset = -1;
  try {
    // Base 0 also takes 0x for hex and a leading 0 for octal, so 010 is offset 8. On an exception
    // offset stays -1 and is refused below.
    offset = std::stol(offsetWord, &used, 0);
  } catch (...) {
  }
  // Comparing the used length refuses trailing characters, such as 6x.
  if (used != offsetWord.size() || offset < 0) {
    error = "a field starts with its offset";
    return false;
  }
  std::string bytes;
  if (type == "text" || type == "chars" || type == "ztext") {
    long width = 0;
    in >> width;
    if (!in || width <= 0) {
      error = type + " needs a width";
      return false;
    }
    // Checked before the field is made: a width beyond the record would
    // otherwise be allocated first.
    if (static_cast<unsigned long>(width) > record.size() ||
        static_cast<unsigned long>(offset) > record.size() - static_cast<unsigned long>(width)) {
      error = "the field passes the record's end (" + std::to_string(record.size()) + " bytes)";
      return false;
    }
    std::string value;
    // When the line ends right after the width, tellg gives -1. As a size_t that is the largest
    // value, and QuotedText answers with its missing-quote error.
    std::streampos rest = in.tellg();
    if (!QuotedText(line, static_cast<size_t>(rest), value, error)) return false;
    // text and ztext keep their last byte for the closing zero, while chars may use the full
    // width.
    long room = type == "chars" ? width : width - 1;
    if (static_cast<long>(value.size()) > room) {
      error = "the text is longer than its field (" + std::to_string(room) + " characters)";
      return false;
    }
    bytes = value;
    if (type == "ztext") {
      bytes.resize(static_cast<size_t>(width), '\0');
    } else {
      // text 10 "Padded" becomes six letters, three spaces and a zero; chars 4 "ab" becomes two
      // letters and two spaces.
      bytes.resize(static_cast<size_t>(room), ' ');
      if (type == "text") bytes.push_back('\0');
    }
  } else if (type == "hex") {
    std::string digits;
    // The words are joined before they are paired, so blanks may stand anywhere between digits:
    // 00ff 7f is three bytes.
    for (std::string w; in >> w;) {
      if (w[0] == '#') break;
      digits += w;
    }
    if (digits.empty() || digits.size() % 2 != 0) {
      error = "hex needs pairs of digits";
      return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
      int hi = HexDigit(digits[i]);
      int lo = HexDigit(digits[i + 1]);
      if (hi < 0 || lo < 0) {
        error = "hex needs pairs of digits";
        return false;
      }
      bytes += static_cast<char>(hi * 16 + lo);
    }
  } else if (type == "f32" || type == "f64") {
    std::string word;
    in >> word;
    double value = 0;
    try {
      value = std::stod(word, &used);
    } catch (...) {
      // used still holds the length of the offset word. Without the reset, the value x after a
      // one-digit offset would pass the length check and be stored as 0.
      used = 0;
    }
    if (word.empty() || used != word.size()) {
      error = type + " needs a number";
      return false;
    }
    if (type == "f32") {
      float f = static_cast<float>(value);
      uint32_t bits;
      // Copies the bit pattern, and the shifts then write the low byte first whatever the host's
      // byte order: 1.5 is 0x3FC00000 and gives 00 00 c0 3f.
      std::memcpy(&bits, &f, 4);
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>(bits >> (8 * i));
    } else {
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      for (int i = 0; i < 8; ++i) bytes += static_cast<char>(bits >> (8 * i));
    }
  } else {
    const IntegerType* t = nullptr;
    for (const IntegerType& it : IntegerTypes) {
      if (type == it.name) t = &it;
    }
    if (t == nullptr) {
      error = "unknown field type '" + type + "'";
      return false;
    }
    std::string word;
    in >> word;
    bool ok = !word.empty();
    uint64_t bits = 0;
    try {
      if (t->isSigned) {
        long long v = std::stoll(word, &used, 0);
        // For i8 the limit is 128 and the range -128 to 127. Eight-byte values skip this check,
        // since the shift would not fit; there stoll itself throws on a value out of range.
        long long limit = t->bytes == 8 ? 0 : (1ll << (8 * t->bytes - 1));
        if (t->bytes < 8 && (v < -limit || v >= limit)) ok = false;
        bits = static_cast<uint64_t>(v);
      } else {
        // stoull accepts a minus sign and wraps the value round, so -1 would pass as the highest
        // u64.
        if (word[0] == '-') ok = false;
        unsigned long long v = std::stoull(word, &used, 0);
        if (t->bytes < 8 && v >= (1ull << (8 * t->bytes))) ok = false;
        bits = v;
      }
    } catch (...) {
      ok = false;
    }
    if (!ok || used != word.size()) {
      error = "'" + word + "' is not a value of type " + type;
      return false;
    }
    // The low bytes of a negative value are its two's complement form in the smaller type: -300 in
    // an i16 gives d4 fe.
    for (int i = 0; i < t->bytes; ++i) bytes += static_cast<char>(bits >> (8 * i));
  }
  // The end check for numbers and hex, whose size is known just now; text fields have passed the
  // same test earlier.
  if (static_cast<size_t>(offset) + bytes.size() > record.size()) {
    error = "the field passes the record's end (" + std::to_string(record.size()) + " bytes)";
    return false;
  }
  // Replaces as many bytes as it writes, so the record keeps its length.
  record.replace(static_cast<size_t>(offset), bytes.size(), bytes);
  return true;
}

bool IsBlankOrComment(const std::string& line) {
  size_t at = line.find_first_not_of(" \t\r");
  return at == std::string::npos || line[at] == '#';
}

std::string FirstWord(const std::string& line) {
  std::istringstream in(line);
  std::string w;
  in >> w;
  return w;
}

// Uses a larger unit just for exact multiples, so that no digits are lost: 67108864 gives 64 MiB,
// 3072 gives 3 KiB and 1536 stays 1536 bytes.
std::string SizeText(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

// The records go to a local list first, so on failure the caller's vector is unchanged; on success
// its former contents are replaced.
bool ParseRecordText(const std::string& text, uint16_t recordLength, std::vector<std::string>& records,
                     std::string& errorOut, uint64_t maxBytes) {
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
  }
  std::vector<std::string> out;
  size_t i = 0;
  // Takes an index from 0 and reports the line from 1. It returns false so that callers can return
  // its result directly.
  auto fail = [&](size_t lineIndex, const std::string& why) {
    errorOut = "line " + std::to_string(lineIndex + 1) + ": " + why;
    return false;
  };
  while (i < lines.size()) {
    if (IsBlankOrComment(lines[i])) {
      ++i;
      continue;
    }
    std::istringstream head(lines[i]);
    std::string word;
    head >> word;
    long count = 1;
    bool repeat = false;
    if (word == "repeat") {
      repeat = true;
      if (!(head >> count) || count < 1 || count > 1000000) return fail(i, "repeat needs a count");
    } else if (word != "record") {
      return fail(i, "expected record or repeat, found '" + word + "'");
    }
    size_t first = i + 1;
    size_t end = first;
    // The end is found before a record is built, because the lines of a repeat block are read
    // again for each n. A new record or repeat before the end is reported at its own line, a text
    // that runs out at the block's first line.
    while (end < lines.size() && FirstWord(lines[end]) != "end") {
      std::string w = FirstWord(lines[end]);
      if (w == "record" || w == "repeat") return fail(end, "a block without its end");
      ++end;
    }
    if (end >= lines.size()) return fail(i, "a block without its end");
    // Checked before any record is built: a short text can ask for a
    // million long records. A record counts at least one byte, so that a
    // million empty ones are refused as well.
    uint64_t recordCost = recordLength > 0 ? recordLength : 1;
    // Counts the records of earlier blocks too, so several repeats can't pass the limit together.
    if ((out.size() + static_cast<uint64_t>(count)) * recordCost > maxBytes) {
      return fail(i, "the records would take more than " + SizeText(maxBytes) + " (" + std::to_string(out.size() + count) +
                         " records of " + std::to_string(recordLength) + " bytes)");
    }
    for (long n = 1; n <= count; ++n) {
      // Bytes that no field names stay zero.
      std::string record(recordLength, '\0');
      for (size_t l = first; l < end; ++l) {
        if (IsBlankOrComment(lines[l])) continue;
        // In a record block the line is used as it stands, braces included; templates exist just
        // in repeat blocks.
        std::string line = lines[l];
        std::string error;
        if (repeat && !Substitute(lines[l], n, line, error)) return fail(l, error);
        if (!ApplyField(line, record, error)) return fail(l, error);
      }
      out.push_back(record);
    }
    i = end + 1;
  }
  records = out;
  return true;
}

// Reading the result back gives the same records when the same record length is used, because the
// text does not hold the length or the trailing zeros. Braces in the data need no escape, since
// these are record blocks and not repeat blocks.
std::string FormatRecordText(const std::vector<std::string>& records) {
  static const char* Digits = "0123456789abcdef";
  constexpr size_t MinTextRun = 3;
  constexpr size_t MaxChunk = 64;
  std::ostringstream out;
  for (const std::string& r : records) {
    out << "record\n";
    size_t at = 0;
    auto printable = [&](size_t k) { return r[k] >= 0x20 && r[k] <= 0x7E; };
    // Length of the printable run at k, cut at 64 to keep lines short: 70 characters become fields
    // of 64 and 6.
    auto textRun = [&](size_t k) {
      size_t e = k;
      while (e < r.size() && printable(e) && e - k < MaxChunk) ++e;
      return e - k;
    };
    while (at < r.size()) {
      if (r[at] == '\0') {
        ++at;
        continue;
      }
      size_t run = textRun(at);
      if (run >= MinTextRun) {
        // The width equals the run, so the parser adds no padding. It counts bytes without the
        // backslashes, just as the parser measures the text after resolving escapes.
        out << "  " << at << " chars " << run << " \"";
        for (size_t k = at; k < at + run; ++k) {
          if (r[k] == '"' || r[k] == '\\') out << '\\';
          out << r[k];
        }
        out << "\"\n";
        at += run;
        continue;
      }
      out << "  " << at << " hex ";
      size_t start = at;
      // Stops at a zero, after 64 bytes, or where three printable characters begin: 05 61 62 63
      // becomes a hex field of one byte and a chars field of three. The first byte always passes,
      // as the checks above have ruled out a zero and a text run, so the outer loop moves on.
      while (at < r.size() && r[at] != '\0' && at - start < MaxChunk && textRun(at) < MinTextRun) {
        unsigned char c = static_cast<unsigned char>(r[at]);
        out << Digits[c >> 4] << Digits[c & 15];
        ++at;
      }
      out << "\n";
    }
    out << "end\n";
  }
  return out.str();
}
