#include "platform/display/terminal/terminal_description.h"

#include <cstdio>
#include <cstring>

#include "platform/display/key_words.h"

// The database interface defines many short macro names; it stays last.
#include <term.h>

namespace {

struct KeyCapability {
  const char* pName;
  NamedKey eKey;
  unsigned iModifiers;
};

// Standard names, then the extended names for modified cursor keys.
constexpr KeyCapability KeyCapabilities[] = {
    {"kcuu1", NamedKey::Up, 0},      {"kcud1", NamedKey::Down, 0},     {"kcub1", NamedKey::Left, 0},
    {"kcuf1", NamedKey::Right, 0},   {"khome", NamedKey::Home, 0},     {"kend", NamedKey::End, 0},
    {"kich1", NamedKey::Insert, 0},  {"kdch1", NamedKey::Delete, 0},   {"kpp", NamedKey::PageUp, 0},
    {"knp", NamedKey::PageDown, 0},  {"kcbt", NamedKey::Tab, ModShift}, {"kent", NamedKey::Enter, 0},
    {"kLFT5", NamedKey::Left, ModCtrl}, {"kRIT5", NamedKey::Right, ModCtrl}, {"kUP5", NamedKey::Up, ModCtrl},
    {"kDN5", NamedKey::Down, ModCtrl},  {"kHOM5", NamedKey::Home, ModCtrl},  {"kEND5", NamedKey::End, ModCtrl},
    {"kPRV5", NamedKey::PageUp, ModCtrl}, {"kNXT5", NamedKey::PageDown, ModCtrl},
};

// Extended capabilities are found by name: a damaged entry can leave a
// name out, and the database's lookup then reads through a null pointer.
// Such an entry's extended capabilities are not used.
bool ExtendedNamesWhole() {
  if (cur_term == nullptr) return false;
  const TERMTYPE& type = cur_term->type;
  int names = type.ext_Booleans + type.ext_Numbers + type.ext_Strings;
  if (names > 0 && type.ext_Names == nullptr) return false;
  for (int i = 0; i < names; ++i) {
    if (type.ext_Names[i] == nullptr) return false;
  }
  return true;
}

bool IsExtendedName(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') return true;
  }
  return false;
}

const char* StringCapability(const char* name) {
  if (IsExtendedName(name) && !ExtendedNamesWhole()) return nullptr;
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

// A string capability without its padding ($<5>), which only slow
// terminals of old needed; empty when the entry lacks it.
std::string Capability(const char* name) {
  const char* value = StringCapability(name);
  std::string out;
  if (value == nullptr) return out;
  for (const char* p = value; *p != 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void AddKey(TerminalDescription& d, const char* sequence, uint16_t word) {
  // Only multi-byte sequences: single bytes are the decoder's own business.
  if (sequence == nullptr || std::strlen(sequence) < 2 || sequence[0] != '\x1b') return;
  d.vKeys.emplace_back(sequence, word);
}

}  // namespace

TerminalDescription DescribeTerminal(const char* term, const char* noColor, const char* colorTerm) {
  TerminalDescription d;
  bool known = false;
  int colours = 8;
  if (term != nullptr && *term != 0) {
    if (std::strncmp(term, "linux", 5) == 0) d.eCursor = CursorShapeControl::LinuxConsole;
    int status = 0;
    if (setupterm(const_cast<char*>(term), -1, &status) == 0) {
      known = true;
      colours = tigetnum(const_cast<char*>("colors"));
      const char* kbs = StringCapability("kbs");
      d.bBackspaceIsCtrlH = kbs != nullptr && std::strcmp(kbs, "\b") == 0;
      auto functionKey = [&](int number, int key, unsigned modifiers) {
        char name[8];
        std::snprintf(name, sizeof name, "kf%d", number);
        AddKey(d, StringCapability(name),
               NamedKeyWord(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + key - 1), modifiers));
      };
      if (std::strncmp(term, "rxvt", 4) == 0) {
        // rxvt numbers its keys on: F11 to F20 are Shift-F1 to Shift-F10
        // (Shift-F1 and Shift-F2 send what F11 and F12 send), F21 and F22
        // Shift-F11 and Shift-F12. The program has no use for F11 and F12
        // themselves, so the shifted meaning wins.
        for (int n = 1; n <= 10; ++n) functionKey(n, n, 0);
        for (int n = 1; n <= 12; ++n) functionKey(10 + n, n, ModShift);
      } else {
        // kf1-kf12 plain, kf13-24 Shift, kf25-36 Ctrl, kf49-60 Alt.
        static constexpr unsigned Groups[5] = {0, ModShift, ModCtrl, ModCtrl | ModShift, ModAlt};
        for (int group = 0; group < 5; ++group) {
          for (int n = 1; n <= 12; ++n) functionKey(group * 12 + n, n, Groups[group]);
        }
      }
      for (const KeyCapability& k : KeyCapabilities) AddKey(d, StringCapability(k.pName), NamedKeyWord(k.eKey, k.iModifiers));
      d.bCursorAddressing = StringCapability("cup") != nullptr;
      d.sEnterAlternate = Capability("smcup");
      d.sLeaveAlternate = Capability("rmcup");
      if (d.sEnterAlternate.empty() || d.sLeaveAlternate.empty()) {
        d.sEnterAlternate.clear();
        d.sLeaveAlternate.clear();
      }
      d.bMouse = StringCapability("kmous") != nullptr;
      // Bracketed paste is an xterm mode: its own capability in newer
      // entries, else as far as the terminal reports the mouse as xterm does.
      d.bBracketedPaste = StringCapability("BE") != nullptr || d.bMouse;
      d.sLineDrawingOn = Capability("smacs");
      d.sLineDrawingOff = Capability("rmacs");
      d.sLineDrawingPairs = Capability("acsc");
      if (d.sLineDrawingOn.empty() || d.sLineDrawingOff.empty()) {
        d.sLineDrawingOn.clear();
        d.sLineDrawingOff.clear();
        d.sLineDrawingPairs.clear();
      }
      del_curterm(cur_term);
    }
  }
  if (!known) colours = (term != nullptr && std::strcmp(term, "dumb") == 0) ? 0 : 8;
  if (colours >= 16 || (colorTerm != nullptr && *colorTerm != 0 && colours >= 8)) {
    d.eDepth = ColourDepth::Sixteen;
  } else if (colours >= 8) {
    d.eDepth = ColourDepth::Eight;
  } else {
    d.eDepth = ColourDepth::Monochrome;
  }
  if (noColor != nullptr && *noColor != 0) d.eDepth = ColourDepth::Monochrome;
  return d;
}
