/*
 * Checks what DescribeTerminal makes of a terminal type, the two colour settings and the type's
 * database entry, and that the keys it collects work once they are handed to an InputDecoder. The
 * settings are passed as arguments, so the process environment plays no part in them. The entries
 * themselves come from the terminal database of the machine that runs the tests; a type missing
 * there gets the xterm-like defaults, which can fail the checks made for it.
 */
#include "platform/display/terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/display/terminal/input_decoder.h"

namespace {

// Sequence and word must match in the same pair. AddKey appends without looking for duplicates, so
// one sequence may stand in the list with several words.
bool HasKey(const TerminalDescription& d, const std::string& sequence, uint16_t word) {
  return std::find(d.vKeys.begin(), d.vKeys.end(), std::make_pair(sequence, word)) != d.vKeys.end();
}

}  // namespace

TEST(TerminalDescription, ColoursFromTheTypeAndTheEnvironment) {
  // COLORTERM lifts a type to sixteen colours only if its entry has at least eight, so xterm rises
  // while vt100 stays monochrome. NO_COLOR is applied last and overrides both.
  struct Case {
    const char* pTerm;
    const char* pNoColor;
    const char* pColorTerm;
    ColourDepth eDepth;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, ColourDepth::Sixteen},
      {"xterm", nullptr, nullptr, ColourDepth::Eight},
      {"xterm", nullptr, "truecolor", ColourDepth::Sixteen},
      {"linux", nullptr, nullptr, ColourDepth::Eight},
      {"xterm-mono", nullptr, nullptr, ColourDepth::Monochrome},
      {"vt100", nullptr, "truecolor", ColourDepth::Monochrome},
      {"dumb", nullptr, nullptr, ColourDepth::Monochrome},
      {"xterm-256color", "1", nullptr, ColourDepth::Monochrome},
      {"xterm-256color", "", nullptr, ColourDepth::Sixteen},  // NO_COLOR set but empty counts as unset
      {"no-such-terminal-type", nullptr, nullptr, ColourDepth::Eight},
      {nullptr, nullptr, nullptr, ColourDepth::Eight},
  };
  for (const Case& c : cases) {
    // The type may be null here, and a null character pointer must not be streamed.
    EXPECT_EQ(DescribeTerminal(c.pTerm, c.pNoColor, c.pColorTerm).eDepth, c.eDepth)
        << (c.pTerm ? c.pTerm : "(no TERM)") << " NO_COLOR=" << (c.pNoColor ? c.pNoColor : "-");
  }
}

TEST(TerminalDescription, CursorControlAndKeysOfTheLinuxConsoleAndRxvt) {
  TerminalDescription linux = DescribeTerminal("linux", nullptr, nullptr);
  // This follows from the name's "linux" prefix alone and is set before the database is asked.
  EXPECT_EQ(linux.eCursor, CursorShapeControl::LinuxConsole);
  EXPECT_TRUE(HasKey(linux, "\x1b[[A", 0x3B00));  // F1
  EXPECT_TRUE(HasKey(linux, "\x1b[1~", 0x4700));  // Home
  TerminalDescription rxvt = DescribeTerminal("rxvt", nullptr, nullptr);
  EXPECT_EQ(rxvt.eCursor, CursorShapeControl::Dec);
  EXPECT_TRUE(HasKey(rxvt, "\x1b[11~", 0x3B00));
  // The defaults hold no keys, so a list that is not empty also proves that the vt100 entry was
  // found.
  EXPECT_TRUE(DescribeTerminal("vt100", nullptr, nullptr).vKeys.size() > 0);
}

// Shift-F1 as each terminal type sends it, through the decoder with the
// type's keys: the entry's own meaning of a sequence comes first.
TEST(TerminalDescription, ShiftedFunctionKeysFollowTheTerminalsEntry) {
  // The same bytes may differ by type: ESC [ 25 ~ is kf13 on both, which is group 1, key 1
  // (Shift-F1) for linux, but 10 + 3 (Shift-F3) for rxvt.
  struct Case {
    const char* pTerm;
    const char* pBytes;
    uint16_t iWord;
  } cases[] = {
      {"linux", "\x1b[25~", 0x5400},         // Shift-F1 (kf13)
      {"linux", "\x1b[26~", 0x5500},         // Shift-F2
      {"rxvt", "\x1b[23~", 0x5400},          // Shift-F1, the same bytes as F11
      {"rxvt", "\x1b[25~", 0x5600},          // Shift-F3
      {"rxvt-unicode", "\x1b[24~", 0x5500},  // Shift-F2
      {"rxvt", "\x1b[11~", 0x3B00},          // F1 stays F1
      {"xterm", "\x1b[1;2P", 0x5400},
      {"xterm", "\x1b[23~", 0x8500},         // F11 where the terminal has its own Shift forms
      {"xterm", "\x1b[25~", 0x5600},         // the built-in rxvt forms still hold elsewhere
  };
  for (const Case& c : cases) {
    TerminalDescription d = DescribeTerminal(c.pTerm, nullptr, nullptr);
    InputDecoder decoder;
    decoder.SetExtraKeys(d.vKeys);
    std::vector<InputEvent> events;
    // No Tick follows, so a complete sequence has to give its event at once.
    decoder.Feed(c.pBytes, std::strlen(c.pBytes), 0, events);
    // ASSERT, because the next line reads the first event. The message skips the Esc byte, so a
    // failure does not send a live sequence to the terminal.
    ASSERT_EQ(events.size(), 1u) << c.pTerm << " " << c.pBytes + 1;
    EXPECT_EQ(events[0].iKeyWord, c.iWord) << c.pTerm << " " << c.pBytes + 1;
  }
}

TEST(TerminalDescription, OnlyTheModesTheEntryHas) {
  TerminalDescription xterm = DescribeTerminal("xterm", nullptr, nullptr);
  EXPECT_TRUE(xterm.bCursorAddressing);
  // A search, not an equality, so an entry that sends more bytes along with this one still passes.
  EXPECT_NE(xterm.sEnterAlternate.find("\x1b[?1049h"), std::string::npos);
  EXPECT_TRUE(xterm.bMouse);
  EXPECT_EQ(xterm.sLineDrawingOn, "\x1b(0");
  TerminalDescription vt100 = DescribeTerminal("vt100", nullptr, nullptr);
  EXPECT_TRUE(vt100.bCursorAddressing);
  EXPECT_EQ(vt100.sEnterAlternate, "");
  EXPECT_FALSE(vt100.bMouse);
  EXPECT_FALSE(vt100.bBracketedPaste);
  // The exact match relies on Capability removing padding marks such as $<5> from the entry's
  // string.
  EXPECT_EQ(vt100.sLineDrawingOn, "\x0e");
  EXPECT_NE(vt100.sLineDrawingPairs.find("qq"), std::string::npos);
  TerminalDescription rxvt = DescribeTerminal("rxvt", nullptr, nullptr);
  // The literal is split because the 7 would otherwise be read as part of the hex escape.
  EXPECT_EQ(rxvt.sEnterAlternate, "\x1b" "7\x1b[?47h");  // its own, not xterm's
  TerminalDescription dumb = DescribeTerminal("dumb", nullptr, nullptr);
  EXPECT_FALSE(dumb.bCursorAddressing);
  EXPECT_EQ(dumb.sLineDrawingOn, "");
  // A type the database does not know is taken as xterm-like.
  TerminalDescription unknown = DescribeTerminal("no-such-terminal-type", nullptr, nullptr);
  EXPECT_TRUE(unknown.bCursorAddressing && unknown.bMouse);
  // These are the struct's initial values, which are replaced only when setupterm finds the type.
  EXPECT_EQ(unknown.sEnterAlternate, "\x1b[?1049h");
}
