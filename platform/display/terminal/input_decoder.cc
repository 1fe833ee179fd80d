/*
 * Turns the bytes a terminal sends into key and mouse events. Feed adds bytes to sPending, and
 * Decode works from its front, handing each position to the paste, escape or text decoder. A
 * decoder returns how many bytes it used, or 0 to wait for more. When no byte has come for
 * EscTimeoutMs, Tick decodes again with settle set, and then no decoder may return 0. Paste state
 * and held mouse buttons outlive a call, so a paste or a drag may span many reads.
 */
#include "platform/display/terminal/input_decoder.h"

#include "platform/display/cp437.h"
#include "platform/display/key_words.h"

namespace {

constexpr char Esc = 0x1B;
constexpr size_t LongestSequence = 64;  // a longer "sequence" is noise
constexpr char PasteEnd[] = "\x1b[201~";
// The terminating zero is not counted, which leaves 6 bytes.
constexpr size_t PasteEndLength = sizeof(PasteEnd) - 1;

struct TildeKey {
  int iCode;
  NamedKey eKey;
  unsigned iModifiers;  // implied by the code itself (rxvt, Linux console)
};

// CSI n ~ keys of xterm, vt220, rxvt and the Linux console. Codes 25 to 34
// are Shift-F3 to Shift-F10 on rxvt and the Linux console (Shift-F1 and
// Shift-F2 send what F11 and F12 send there).
constexpr TildeKey TildeKeys[] = {
    {1, NamedKey::Home, 0},     {2, NamedKey::Insert, 0},   {3, NamedKey::Delete, 0},
    {4, NamedKey::End, 0},      {5, NamedKey::PageUp, 0},   {6, NamedKey::PageDown, 0},
    {7, NamedKey::Home, 0},     {8, NamedKey::End, 0},      {11, NamedKey::F1, 0},
    {12, NamedKey::F2, 0},      {13, NamedKey::F3, 0},      {14, NamedKey::F4, 0},
    {15, NamedKey::F5, 0},      {17, NamedKey::F6, 0},      {18, NamedKey::F7, 0},
    {19, NamedKey::F8, 0},      {20, NamedKey::F9, 0},      {21, NamedKey::F10, 0},
    {23, NamedKey::F11, 0},     {24, NamedKey::F12, 0},     {25, NamedKey::F3, ModShift},
    {26, NamedKey::F4, ModShift}, {28, NamedKey::F5, ModShift}, {29, NamedKey::F6, ModShift},
    {31, NamedKey::F7, ModShift}, {32, NamedKey::F8, ModShift}, {33, NamedKey::F9, ModShift},
    {34, NamedKey::F10, ModShift},
};

// Final letters of CSI and SS3 keys.
bool LetterKey(char final, NamedKey& key) {
  // The key is set only when the result is true; callers pass an uninitialised variable and must
  // not read it otherwise.
  switch (final) {
    case 'A': key = NamedKey::Up; return true;
    case 'B': key = NamedKey::Down; return true;
    case 'C': key = NamedKey::Right; return true;
    case 'D': key = NamedKey::Left; return true;
    case 'H': key = NamedKey::Home; return true;
    case 'F': key = NamedKey::End; return true;
    case 'P': key = NamedKey::F1; return true;
    case 'Q': key = NamedKey::F2; return true;
    case 'R': key = NamedKey::F3; return true;
    case 'S': key = NamedKey::F4; return true;
    default: return false;
  }
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
unsigned ModifiersOf(int parameter) {
  if (parameter < 2) return 0;
  // For example, 6 gives bits 5, which is Shift and Ctrl. A missing parameter (-1) and 1 both mean
  // no modifiers.
  int bits = parameter - 1;
  unsigned m = 0;
  if (bits & 1) m |= ModShift;
  if (bits & (2 | 8)) m |= ModAlt;
  if (bits & 4) m |= ModCtrl;
  return m;
}

// A key given as a Unicode character plus modifiers (CSI u, and xterm's
// CSI 27 ; m ; c ~).
uint16_t CharacterWithModifiers(int codepoint, unsigned m) {
  // These are handled as named keys because CharacterKeyWord takes no modifiers and would lose
  // them.
  switch (codepoint) {
    case 8:
    case 127: return NamedKeyWord(NamedKey::Backspace, m);
    case 9: return NamedKeyWord(NamedKey::Tab, m);
    case 13: return NamedKeyWord(NamedKey::Enter, m);
    case 27: return NamedKeyWord(NamedKey::Escape, m);
    case 32: return NamedKeyWord(NamedKey::Space, m);
    default: break;
  }
  if (codepoint > 32 && codepoint < 127) {
    char c = static_cast<char>(codepoint);
    if (m & ModAlt) {
      uint16_t w = AltCharacterKeyWord(static_cast<uint8_t>(c));
      // When Alt gives no word for this key, the Ctrl, Shift and plain forms below are tried.
      if (w != 0) return w;
    }
    if (m & ModCtrl) {
      uint16_t w = CtrlLetterKeyWord(c);
      if (w != 0) return w;
      // Ctrl with keys that are no letters: the key's scan code and its control character.
      // Characters listed together share a key on the US keyboard. Others give 0, so Ctrl with
      // them produces no event instead of the plain character.
      switch (c) {
        case '@': case '2': return 0x0300;
        case '[': return 0x011B;
        case '\\': return 0x2B1C;
        case ']': return 0x1B1D;
        case '^': case '6': return 0x071E;
        case '_': case '-': return 0x0C1F;
        default: return 0;
      }
    }
    if ((m & ModShift) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return CharacterKeyWord(static_cast<uint8_t>(c));
  }
  int pc = UnicodeToCp437(static_cast<char32_t>(codepoint));
  return pc >= 0x80 ? static_cast<uint16_t>(pc) : 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Numeric parameters separated by ';'; a sub-parameter after ':' is ignored.
// A missing parameter is -1.
std::vector<int> Parameters(const std::string& s, size_t from, size_t to) {
  // "1;5:3" gives 1 and 5, and ";5" gives -1 and 5. An empty range gives a single -1, so the
  // result is never empty; DecodeSs3 relies on this when it calls back().
  std::vector<int> out;
  int value = -1;
  bool inSub = false;
  for (size_t i = from; i < to; ++i) {
    char c = s[i];
    if (c == ';') {
      out.push_back(value);
      value = -1;
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (IsDigit(c) && !inSub) {
      value = (value < 0 ? 0 : value);
      // Further digits are ignored once the value has reached 100000. It can therefore not exceed
      // 999999, and a long run of digits cannot overflow the int.
      if (value < 100000) value = value * 10 + (c - '0');
    }
  }
  out.push_back(value);
  return out;
}

int Parameter(const std::vector<int>& p, size_t i, int missing) {
  // A parameter given as 0 is kept; only an absent one takes the default.
  return i < p.size() && p[i] >= 0 ? p[i] : missing;
}

}  // namespace

void InputDecoder::SetExtraKeys(std::vector<std::pair<std::string, uint16_t>> keys) { vExtraKeys = std::move(keys); }

void InputDecoder::Reset() {
  // Extra keys and other settings stay. iLastByteMs needs no reset, since it is read only while
  // bytes are pending and Feed sets it whenever it adds some.
  sPending.clear();
  bInPaste = false;
  bPasteLineBreak = false;
  iMouseButtons = 0;
}

void InputDecoder::Feed(const char* bytes, size_t length, uint64_t nowMs, std::vector<InputEvent>& out) {
  if (length == 0) return;
  sPending.append(bytes, length);
  // Every read restarts the timeout, also for bytes left over from an earlier one.
  iLastByteMs = nowMs;
  Decode(false, out);
}

void InputDecoder::Tick(uint64_t nowMs, std::vector<InputEvent>& out) {
  // nowMs must come from the same clock as in Feed and not lie before it, as the unsigned
  // difference would wrap to a huge wait.
  if (!sPending.empty() && nowMs - iLastByteMs >= static_cast<uint64_t>(EscTimeoutMs)) Decode(true, out);
}

int InputDecoder::MillisecondsUntilTimeout(uint64_t nowMs) const {
  // -1 means nothing is pending and there is no deadline; 0 means Tick should be called now.
  if (sPending.empty()) return -1;
  uint64_t waited = nowMs - iLastByteMs;
  return waited >= static_cast<uint64_t>(EscTimeoutMs) ? 0 : static_cast<int>(EscTimeoutMs - waited);
}

void InputDecoder::Key(uint16_t word, std::vector<InputEvent>& out) const {
  // The key word functions return 0 for a combination without a word, so callers can pass their
  // results on unchecked.
  if (word == 0) return;
  InputEvent e;
  e.eKind = InputEvent::Key;
  e.iKeyWord = word;
  out.push_back(e);
}

void InputDecoder::Decode(bool settle, std::vector<InputEvent>& out) {
  size_t at = 0;
  while (at < sPending.size()) {
    size_t n;
    if (bInPaste) {
      n = DecodePasted(at, settle, out);
    } else if (sPending[at] == Esc) {
      n = DecodeEscape(at, settle, out);
    } else {
      n = DecodeText(at, settle, false, out);
    }
    // An incomplete sequence stops the loop. Its bytes stay at the front of sPending, and the next
    // Feed or Tick decodes them from their start.
    if (n == 0) break;
    at += n;
  }
  sPending.erase(0, at);
}

size_t InputDecoder::DecodeText(size_t at, bool settle, bool pasted, std::vector<InputEvent>& out) {
  uint8_t c = static_cast<uint8_t>(sPending[at]);
  if (c < 0x80) {
    if (pasted) {
      if (c == '\r' || c == '\n') {
        // A line break in a paste is only remembered and becomes one space before the next typed
        // character. "a", CR, LF, "b" gives a, space, b, and breaks at the end of the paste give
        // nothing.
        bPasteLineBreak = true;
        return 1;
      }
      if (c == '\t') c = ' ';
      // Other control characters are dropped, so pasted text cannot press keys such as Backspace.
      if (c < 0x20 || c == 0x7F) return 1;
      if (bPasteLineBreak) Key(CharacterKeyWord(' '), out);
      bPasteLineBreak = false;
      Key(CharacterKeyWord(c), out);
      return 1;
    }
    if (c == 0x7F) {
      Key(NamedKeyWord(NamedKey::Backspace, 0), out);
    } else if (c == 0x08) {
      Key(NamedKeyWord(NamedKey::Backspace, bBackspaceIsCtrlH ? 0u : static_cast<unsigned>(ModCtrl)), out);
    } else {
      Key(CharacterKeyWord(c), out);
    }
    return 1;
  }
  // UTF-8: the character if code page 437 has it, else nothing.
  size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (length == 0) return 1;
  if (at + length > sPending.size()) {
    // The character is cut short. If a byte already here cannot continue it, waiting is pointless:
    // only the first byte is dropped and the rest is decoded anew.
    for (size_t i = at + 1; i < sPending.size(); ++i) {
      if ((static_cast<uint8_t>(sPending[i]) & 0xC0) != 0x80) return 1;
    }
    return settle ? 1 : 0;
  }
  char32_t codepoint = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < length; ++i) {
    uint8_t b = static_cast<uint8_t>(sPending[at + i]);
    // Only the first byte is dropped, so C3h followed by "A" still types the A.
    if ((b & 0xC0) != 0x80) return 1;
    codepoint = (codepoint << 6) | (b & 0x3F);
  }
  int pc = UnicodeToCp437(codepoint);
  // Only characters above ASCII: the control positions' pictures are never
  // typed as control characters.
  if (pc >= 0x80) {
    if (pasted && bPasteLineBreak) Key(CharacterKeyWord(' '), out);
    bPasteLineBreak = false;
    Key(static_cast<uint16_t>(pc), out);
  }
  return length;
}

size_t InputDecoder::DecodePasted(size_t at, bool settle, std::vector<InputEvent>& out) {
  if (sPending[at] != Esc) return DecodeText(at, settle, true, out);
  size_t available = sPending.size() - at;
  // Only as many bytes as have arrived are compared. Esc "[20" may still become the end mark and
  // waits, while Esc "[A" differs, so its Esc is dropped and "[A" is pasted as text.
  size_t compare = available < PasteEndLength ? available : PasteEndLength;
  if (sPending.compare(at, compare, PasteEnd, compare) != 0) return 1;  // a stray Esc: dropped
  if (compare < PasteEndLength) return settle ? 1 : 0;
  bInPaste = false;
  bPasteLineBreak = false;
  return PasteEndLength;
}

size_t InputDecoder::MatchExtraKey(size_t at, std::vector<InputEvent>& out) const {
  size_t best = 0;
  uint16_t word = 0;
  for (const auto& [sequence, keyWord] : vExtraKeys) {
    // The longest match wins, so a sequence that begins another does not hide it. An empty
    // sequence cannot match, nor can one that has not fully arrived.
    if (sequence.size() > best && sPending.compare(at, sequence.size(), sequence) == 0) {
      best = sequence.size();
      word = keyWord;
    }
  }
  if (best > 0) Key(word, out);
  return best;
}

uint16_t InputDecoder::ExactExtraKey(size_t at, size_t length) const {
  for (const auto& [sequence, keyWord] : vExtraKeys) {
    // The sequence must fill the whole length. If two entries have the same bytes, the first one
    // counts.
    if (sequence.size() == length && sPending.compare(at, length, sequence) == 0) return keyWord;
  }
  return 0;
}

size_t InputDecoder::DecodeEscape(size_t at, bool settle, std::vector<InputEvent>& out) {
  // A lone Esc may be the key or the start of a sequence; only the timeout can tell them apart.
  if (at + 1 >= sPending.size()) {
    if (!settle) return 0;
    Key(NamedKeyWord(NamedKey::Escape, 0), out);
    return 1;
  }
  uint8_t next = static_cast<uint8_t>(sPending[at + 1]);
  if (next == '[') return DecodeCsi(at, settle, out);
  if (next == 'O') return DecodeSs3(at, settle, out);
  // Only the first Esc is used. The second may start a sequence of its own: Esc Esc "[A" gives
  // Escape, then Up.
  if (next == Esc) {
    Key(NamedKeyWord(NamedKey::Escape, 0), out);
    return 1;
  }
  if (next >= 0x80) return 1;  // Alt with a non-ASCII character: the character alone
  // Alt as an Esc prefix.
  switch (next) {
    case 0x7F:
    case 0x08: Key(NamedKeyWord(NamedKey::Backspace, ModAlt), out); return 2;
    case '\r': Key(NamedKeyWord(NamedKey::Enter, ModAlt), out); return 2;
    case '\t': Key(NamedKeyWord(NamedKey::Tab, ModAlt), out); return 2;
    default: break;
  }
  if (next < 0x20) {  // Esc, then a control key of its own
    Key(NamedKeyWord(NamedKey::Escape, 0), out);
    return 1;
  }
  // A character without an Alt word is typed plain, so Esc "%" gives "%".
  uint16_t alt = AltCharacterKeyWord(next);
  Key(alt != 0 ? alt : CharacterKeyWord(next), out);
  return 2;
}

size_t InputDecoder::DecodeCsi(size_t at, bool settle, std::vector<InputEvent>& out) {
  const std::string& s = sPending;
  size_t i = at + 2;
  if (i >= s.size()) {
    if (!settle) return 0;
    Key(AltCharacterKeyWord('['), out);  // Esc then '[' typed alone
    return 2;
  }
  // Linux console F1 to F5: ESC [ [ A .. E.
  if (s[i] == '[') {
    if (i + 1 >= s.size()) return settle ? s.size() - at : 0;
    char f = s[i + 1];
    // The sum relies on F1 to F5 being consecutive in NamedKey: 'C' is F1 + 2, F3. Other letters
    // give no key, but all four bytes are still used up.
    if (f >= 'A' && f <= 'E') Key(NamedKeyWord(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (f - 'A')), 0), out);
    return 4;
  }
  // X10 mouse: ESC [ M and three bytes, each value + 32.
  if (s[i] == 'M') {
    if (i + 3 >= s.size()) return settle ? s.size() - at : 0;
    int code = static_cast<uint8_t>(s[i + 1]) - 32;
    // Positions are sent counting from 1, so 33 is subtracted to count from 0. The bytes 20h 21h
    // 21h are a left press in the top left cell.
    int column = static_cast<uint8_t>(s[i + 2]) - 33;
    int row = static_cast<uint8_t>(s[i + 3]) - 33;
    MouseReport(code, column, row, false, out);
    return 6;
  }
  size_t j = i;
  char privateMarker = 0;
  if (s[j] == '<' || s[j] == '=' || s[j] == '>' || s[j] == '?') privateMarker = s[j++];
  size_t paramsFrom = j;
  while (j < s.size() && (IsDigit(s[j]) || s[j] == ';' || s[j] == ':')) ++j;
  size_t paramsTo = j;
  bool intermediates = false;
  char final = 0;
  while (j < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[j]);
    // '$' lies in the range of intermediate bytes, so it must be caught before the range test
    // below.
    if (b == '$' && privateMarker == 0 && !intermediates) {  // rxvt's Shift form ends in '$'
      final = '$';
      break;
    }
    if (b < 0x20 || b > 0x2F) break;
    intermediates = true;
    ++j;
  }
  if (j >= s.size()) {
    // An unfinished sequence longer than the limit is dropped without waiting for the timeout, so
    // noise cannot hold back later input for good.
    if (j - at > LongestSequence) return j - at;
    return settle ? s.size() - at : 0;
  }
  uint8_t b = static_cast<uint8_t>(s[j]);
  if (final == 0) {
    // The byte that broke the sequence off is not used up; a new Esc there starts its own
    // sequence.
    if (b < 0x40 || b > 0x7E) return j - at;  // broken off: drop what came so far
    final = static_cast<char>(b);
  }
  size_t total = j - at + 1;
  // Extra keys are looked up before the built-in meanings, so they can override them.
  if (uint16_t word = ExactExtraKey(at, total); word != 0) {
    Key(word, out);
    return total;
  }
  std::vector<int> p = Parameters(s, paramsFrom, paramsTo);

  // SGR mouse: "<0;11;6M" is a left press at column 10, row 5, counted from 0. A final 'm' is a
  // release that names its button.
  if (privateMarker == '<' && (final == 'M' || final == 'm') && p.size() >= 3) {
    MouseReport(Parameter(p, 0, 0), Parameter(p, 1, 1) - 1, Parameter(p, 2, 1) - 1, final == 'm', out);
    return total;
  }
  if (privateMarker == 0 && !intermediates) {
    if (final == 'M' && p.size() >= 3) {  // urxvt mouse
      // This form adds 32 to the button code but not to the position: "32;11;6M" is the same
      // press.
      MouseReport(Parameter(p, 0, 32) - 32, Parameter(p, 1, 1) - 1, Parameter(p, 2, 1) - 1, false, out);
      return total;
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
      int code = Parameter(p, 0, 0);
      // "3;5~" is Delete with Ctrl. The rxvt endings below add their modifiers to those of the
      // parameter.
      unsigned m = ModifiersOf(Parameter(p, 1, 1));
      if (final == '$') m |= ModShift;
      if (final == '^') m |= ModCtrl;
      if (final == '@') m |= ModCtrl | ModShift;
      if (code == 200 && final == '~') {
        bInPaste = true;
        bPasteLineBreak = false;
        return total;
      }
      // A paste end without a start is ignored.
      if (code == 201) return total;
      if (code == 27 && final == '~') {
        // Here the modifiers come second and the character third: "27;5;13~" is Ctrl-Enter.
        Key(CharacterWithModifiers(Parameter(p, 2, 0), ModifiersOf(Parameter(p, 1, 1))), out);
        return total;
      }
      for (const TildeKey& k : TildeKeys) {
        if (k.iCode == code) {
          Key(NamedKeyWord(k.eKey, m | k.iModifiers), out);
          return total;
        }
      }
    }
    NamedKey key;
    if (LetterKey(final, key)) {
      // "1;5A" is Ctrl-Up. A plain "A" has no second parameter, so the default of 1 gives no
      // modifiers.
      Key(NamedKeyWord(key, ModifiersOf(Parameter(p, 1, 1))), out);
      return total;
    }
    if (final == 'Z') {
      Key(NamedKeyWord(NamedKey::Tab, ModShift), out);
      return total;
    }
    if (final >= 'a' && final <= 'd' && paramsFrom == paramsTo) {  // rxvt Shift-arrows
      static constexpr NamedKey Arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
      Key(NamedKeyWord(Arrows[final - 'a'], ModShift), out);
      return total;
    }
    if (final == 'u') {
      Key(CharacterWithModifiers(Parameter(p, 0, 0), ModifiersOf(Parameter(p, 1, 1))), out);
      return total;
    }
  }
  // An extra key of another length may still match here. Otherwise the whole sequence is dropped,
  // so that its characters are not typed as text.
  size_t extra = MatchExtraKey(at, out);
  return extra > 0 ? extra : total;
}

size_t InputDecoder::DecodeSs3(size_t at, bool settle, std::vector<InputEvent>& out) {
  const std::string& s = sPending;
  size_t i = at + 2;
  if (i >= s.size()) {
    if (!settle) return 0;
    Key(AltCharacterKeyWord('O'), out);
    return 2;
  }
  size_t j = i;
  while (j < s.size() && (IsDigit(s[j]) || s[j] == ';')) ++j;
  if (j >= s.size()) return settle ? s.size() - at : 0;
  bool hasParameters = j > i;
  std::vector<int> p = Parameters(s, i, j);
  // The last parameter holds the modifiers, so "5P" and "1;5P" are both Ctrl-F1. Without
  // parameters it is -1, which means none.
  unsigned m = ModifiersOf(p.back());
  char final = s[j];
  size_t total = j - at + 1;
  if (uint16_t word = ExactExtraKey(at, total); word != 0) {
    Key(word, out);
    return total;
  }
  NamedKey key;
  if (LetterKey(final, key)) {
    Key(NamedKeyWord(key, m), out);
    return total;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt Ctrl-arrows
    static constexpr NamedKey Arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
    Key(NamedKeyWord(Arrows[final - 'a'], ModCtrl), out);
    return total;
  }
  if (final == 'M') {
    Key(NamedKeyWord(NamedKey::Enter, m), out);
    return total;
  }
  // The keypad in application mode.
  static constexpr char Keypad[] = "jklmnopqrstuvwxyX";
  static constexpr char KeypadCharacters[] = "*+,-./0123456789=";
  // The two strings run in parallel: 'p' is at index 6 in the first and '0' at index 6 in the
  // second. A change to one needs the same change in the other.
  for (size_t k = 0; Keypad[k] != 0; ++k) {
    if (Keypad[k] == final) {
      Key(CharacterKeyWord(static_cast<uint8_t>(KeypadCharacters[k])), out);
      return total;
    }
  }
  size_t extra = MatchExtraKey(at, out);
  if (extra > 0) return extra;
  // A letter or parameters mark an unknown sequence, which is dropped whole. Otherwise just Esc
  // and 'O' are used, and the byte after them is decoded by itself.
  if (hasParameters || static_cast<uint8_t>(final) >= 0x40) return total;
  // Esc, 'O' typed quickly, then something that is no key of a sequence.
  Key(AltCharacterKeyWord('O'), out);
  return 2;
}

void InputDecoder::MouseReport(int code, int column, int row, bool sgrRelease, std::vector<InputEvent>& out) {
  if (code < 0 || (code & (64 | 128))) return;  // wheel and extra buttons
  bool motion = (code & 32) != 0;
  int button = code & 3;
  uint16_t bit = button == 0 ? 1 : button == 2 ? 2 : 0;  // the middle button does nothing
  // This is worked out before the position is clamped, because a press outside the screen and a
  // drag that leaves it are treated differently below.
  bool inside = row >= 0 && row < iMouseRows && column >= 0 && column < iMouseColumns;
  if (row < 0) row = 0;
  if (row >= iMouseRows) row = iMouseRows - 1;
  if (column < 0) column = 0;
  if (column >= iMouseColumns) column = iMouseColumns - 1;
  uint16_t before = iMouseButtons;
  if (sgrRelease) {
    // Releasing a button that is not held changes nothing and gives no event.
    iMouseButtons = static_cast<uint16_t>(iMouseButtons & ~bit);
  } else if (button == 3) {
    if (motion) return;  // movement with no button held
    iMouseButtons = 0;   // X10 release: which button is not said
  } else if (motion) {
    // Movement counts only as part of a drag.
    if (iMouseButtons == 0) return;
  } else {
    // A press outside the screen is ignored unless another button is already held; it then counts
    // at the nearest edge cell.
    if (bit == 0 || (!inside && before == 0)) return;
    iMouseButtons = static_cast<uint16_t>(iMouseButtons | bit);
  }
  // Without movement, an event needs a change of buttons, so a repeated press report gives no
  // second event.
  if (!motion && iMouseButtons == before) return;
  InputEvent e;
  e.eKind = InputEvent::Mouse;
  e.iRow = static_cast<int16_t>(row);
  e.iColumn = static_cast<int16_t>(column);
  e.iButtons = iMouseButtons;
  out.push_back(e);
}
