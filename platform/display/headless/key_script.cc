/*
 * Turns the text of a key script into steps a ScriptedOperator can play. A single pass skips
 * whitespace, reads quoted text character by character and cuts out anything else as a token,
 * which must be a click or a key name. A quoted character becomes a step of its own, while a click
 * is one step holding two events. The first error empties the step list, so a caller gets the
 * whole script or nothing.
 */
#include "platform/display/headless/key_script.h"

#include <cstdlib>
#include <cstring>

#include "platform/display/cp437.h"
#include "platform/display/key_words.h"

namespace {

struct KeyName {
  const char* pName;
  NamedKey eKey;
};

// Names match exactly, case included, and several spellings may share one key. BTab is missing
// because it needs Shift added.
constexpr KeyName KeyNames[] = {
    {"Enter", NamedKey::Enter},   {"Escape", NamedKey::Escape}, {"Tab", NamedKey::Tab},
    {"BSpace", NamedKey::Backspace}, {"Space", NamedKey::Space}, {"DC", NamedKey::Delete},
    {"IC", NamedKey::Insert},     {"Up", NamedKey::Up},         {"Down", NamedKey::Down},
    {"Left", NamedKey::Left},     {"Right", NamedKey::Right},   {"Home", NamedKey::Home},
    {"End", NamedKey::End},       {"PPage", NamedKey::PageUp},  {"PageUp", NamedKey::PageUp},
    {"PgUp", NamedKey::PageUp},   {"NPage", NamedKey::PageDown}, {"PageDown", NamedKey::PageDown},
    {"PgDn", NamedKey::PageDown}, {"F1", NamedKey::F1},         {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},         {"F4", NamedKey::F4},         {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},         {"F7", NamedKey::F7},         {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},         {"F10", NamedKey::F10},       {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
};

// A key name with optional modifiers; 0 when it names no key.
uint16_t KeyWordOf(const std::string& token) {
  unsigned m = 0;
  size_t at = 0;
  // Strips one prefix per round while something is left after its dash: C-S-F1 sets two modifiers
  // and leaves F1. "C-" alone is too short to strip and fails below as an unknown two-character
  // name.
  while (token.size() - at > 2 && token[at + 1] == '-') {
    char prefix = token[at];
    if (prefix == 'C') m |= ModCtrl;
    else if (prefix == 'S') m |= ModShift;
    else if (prefix == 'M') m |= ModAlt;
    else break;
    at += 2;
  }
  std::string name = token.substr(at);
  if (name == "BTab") return NamedKeyWord(NamedKey::Tab, m | ModShift);
  for (const KeyName& k : KeyNames) {
    if (name == k.pName) return NamedKeyWord(k.eKey, m);
  }
  if (name.size() != 1) return 0;
  uint8_t c = static_cast<uint8_t>(name[0]);
  if (c <= 32 || c >= 127) return 0;
  // Alt is tested first, so it wins over Ctrl, and Shift has no effect beside either.
  if (m & ModAlt) return AltCharacterKeyWord(c);
  if (m & ModCtrl) {
    // Ctrl with [ is the Escape character, so it gives the plain Escape key.
    if (c == '[') return NamedKeyWord(NamedKey::Escape, 0);
    return CtrlLetterKeyWord(static_cast<char>(c));
  }
  // Shift changes letters only: S-a becomes A, but S-7 stays 7.
  if ((m & ModShift) && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  return CharacterKeyWord(c);
}

bool ParseClick(const std::string& token, KeyScriptStep& step) {
  // The caller has already matched the six-character prefix, so this stays inside the token.
  const char* p = token.c_str() + 6;  // after "click:"
  char* end = nullptr;
  long row = std::strtol(p, &end, 10);
  if (end == p || *end != ',') return false;
  p = end + 1;
  long column = std::strtol(p, &end, 10);
  if (end == p) return false;
  uint16_t button = 1;
  if (*end == ',') {
    if (std::strcmp(end + 1, "right") == 0) button = 2;
    else if (std::strcmp(end + 1, "left") == 0) button = 1;
    else return false;
  } else if (*end != 0) {
    return false;
  }
  // Cells count from 0, so 24,79 is the last one. Checking the long values before the casts also
  // turns away numbers too large for an int.
  if (row < 0 || row > 24 || column < 0 || column > 79) return false;
  step = ScriptedOperator::Click(static_cast<int>(row), static_cast<int>(column), button);
  return true;
}

// Decodes one UTF-8 character at text[at]; returns its length, 0 if broken.
size_t Utf8At(const std::string& text, size_t at, char32_t& c) {
  uint8_t b = static_cast<uint8_t>(text[at]);
  // The first byte gives the length; a stray continuation byte, C0, C1 or anything above F4 starts
  // no character and gives 0.
  size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the payload bits of the first byte, then adds six per continuation byte: C3 A9 gives 3,
  // then 3 * 64 + 29h = E9h.
  c = length == 1 ? b : b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < length; ++i) {
    uint8_t n = static_cast<uint8_t>(text[at + i]);
    if ((n & 0xC0) != 0x80) return 0;
    c = (c << 6) | (n & 0x3F);
  }
  return length;
}

}  // namespace

int ParseKeyScript(const std::string& text, std::vector<KeyScriptStep>& steps, std::string& errorOut) {
  steps.clear();
  int line = 1;
  size_t at = 0;
  auto fail = [&](const std::string& what) {
    errorOut = "key script line " + std::to_string(line) + ": " + what;
    steps.clear();
    return 1;
  };
  while (at < text.size()) {
    char c = text[at];
    // The only place the line count moves: a newline ends a token unread and is refused inside
    // quotes.
    if (c == '\n') ++line;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++at;
      continue;
    }
    if (c == '"') {
      size_t i = at + 1;
      bool closed = false;
      while (i < text.size()) {
        char t = text[i];
        if (t == '"') {
          closed = true;
          ++i;
          break;
        }
        char32_t u = 0;
        size_t n = 1;
        // A backslash escapes only a quote or another backslash; before anything else it is typed
        // itself. The index moves onto the escaped character here, and n stays 1 to step past it.
        if (t == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
          u = static_cast<uint8_t>(text[++i]);
        } else {
          n = Utf8At(text, i, u);
          if (n == 0) return fail("the quoted text is not valid UTF-8");
        }
        int pc = UnicodeToCp437(u);
        // Control codes are refused by value, whatever the code page lookup returns for them.
        if (u < 0x20 || u == 0x7F || pc < 0) {
          if (u == '\n') return fail("a quoted text ends at the end of its line; use Enter for a new line");
          return fail("the quoted text holds a character that cannot be typed");
        }
        steps.push_back(ScriptedOperator::Key(CharacterKeyWord(static_cast<uint8_t>(pc))));
        i += n;
      }
      if (!closed) return fail("the quoted text has no closing \"");
      // Parsing resumes right behind the closing quote, so the next token needs no space before
      // it.
      at = i;
      continue;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r') ++end;
    std::string token = text.substr(at, end - at);
    at = end;
    if (token.rfind("click:", 0) == 0) {
      KeyScriptStep step;
      if (!ParseClick(token, step)) return fail("\"" + token + "\" is not click:ROW,COL or click:ROW,COL,right on the 80 x 25 screen");
      steps.push_back(step);
      continue;
    }
    uint16_t word = KeyWordOf(token);
    if (word == 0) return fail("\"" + token + "\" is not a key name");
    steps.push_back(ScriptedOperator::Key(word));
  }
  return 0;
}
