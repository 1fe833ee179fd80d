/*
 * Feeds byte strings to the input decoder at invented clock times and compares the resulting
 * events, written out as text, with expected strings. One table of cases drives two tests, first
 * with the whole string in one read and then with one byte per read, so a case passes only if read
 * boundaries make no difference. The remaining tests step a decoder by hand where the clock, the
 * settings or an unfinished paste matter. Each table case starts with a fresh decoder, so no state
 * carries over between cases.
 */
#include "platform/display/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Events as text: key words in hex, mouse events as M<row>,<column>,<buttons>.
std::string Text(const std::vector<InputEvent>& events) {
  // Items are separated by one blank, and an empty list gives an empty string, which is how the
  // table says that no event came out.
  std::string out;
  char item[32];
  for (const InputEvent& e : events) {
    if (e.eKind == InputEvent::Key) {
      // Four digits keep the leading zero: the word for Shift-Tab prints as 0F00, not F00.
      std::snprintf(item, sizeof item, "%04X", e.iKeyWord);
    } else {
      std::snprintf(item, sizeof item, "M%d,%d,%d", e.iRow, e.iColumn, e.iButtons);
    }
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}

// All bytes in one read, then quiet long enough to settle a lone Esc.
std::string Decode(const std::string& bytes, InputDecoder decoder = InputDecoder()) {
  // The decoder came in by value, so a test can pass one it has configured and its own object
  // keeps its state.
  std::vector<InputEvent> events;
  decoder.Feed(bytes.data(), bytes.size(), 1000, events);
  // This is 1040, exactly 40 ms after the bytes, and must already settle them; if the limit had to
  // be exceeded, the lone Esc case would come out empty.
  decoder.Tick(1000 + InputDecoder::EscTimeoutMs, events);
  return Text(events);
}

// One byte per read, no pause between them.
std::string DecodeByteByByte(const std::string& bytes) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  // Every byte carries the same time, so the Esc timeout cannot pass inside a sequence. The events
  // of all reads collect in one list.
  for (char c : bytes) decoder.Feed(&c, 1, 1000, events);
  decoder.Tick(1000 + InputDecoder::EscTimeoutMs, events);
  return Text(events);
}

// The bytes come from a plain literal, so they end at the first zero byte; a case holding 00h
// would have to be built with an explicit length.
struct Case {
  const char* pWhat;
  std::string sBytes;
  const char* pExpected;
};

// A key word holds the scan code in its high byte and the character in its low byte: 1E61 is scan
// code 1Eh with 'a'. Mouse reports count from 1 and events from 0, so SGR 0;11;6 gives M5,10. X10
// adds 32 to each value: '*' is 42, so column 10 and then 9, and '&' is 38, so row 6 and then 5.
// Buttons add up, left 1 and right 2. Some literals are split, as in "\x1b" "1", because a hex
// escape takes in every hex digit that follows it.
const Case Cases[] = {
    // xterm and tmux: SS3 and CSI forms, modifier parameters.
    {"F1 (SS3)", "\x1bOP", "3B00"},
    {"F1 (CSI 11~)", "\x1b[11~", "3B00"},
    {"Shift-F1", "\x1b[1;2P", "5400"},
    {"Ctrl-F1", "\x1b[1;5P", "5E00"},
    {"Alt-F1", "\x1b[1;3P", "6800"},
    {"F4", "\x1bOS", "3E00"},
    {"F5", "\x1b[15~", "3F00"},
    {"Shift-F5", "\x1b[15;2~", "5800"},
    {"F10", "\x1b[21~", "4400"},
    {"Alt-F10", "\x1b[21;3~", "7100"},
    {"Ctrl-F10", "\x1b[21;5~", "6700"},
    {"F11", "\x1b[23~", "8500"},
    {"Ctrl-F12", "\x1b[24;5~", "8A00"},
    {"Up, Down, Right, Left", "\x1b[A\x1b[B\x1b[C\x1b[D", "4800 5000 4D00 4B00"},
    {"application cursor keys", "\x1bOA\x1bOD", "4800 4B00"},
    {"Ctrl-Left, Ctrl-Right", "\x1b[1;5D\x1b[1;5C", "7300 7400"},
    {"Ctrl-Home, Ctrl-End", "\x1b[1;5H\x1b[1;5F", "7700 7500"},
    {"Shift-Up is Up", "\x1b[1;2A", "4800"},
    {"Home, End (xterm)", "\x1b[H\x1b[F", "4700 4F00"},
    {"Home, End (vt220, tmux)", "\x1b[1~\x1b[4~", "4700 4F00"},
    {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "5200 5300 4900 5100"},
    {"Ctrl-Del, Ctrl-PgUp", "\x1b[3;5~\x1b[5;5~", "9300 8400"},
    {"Shift-Tab", "\x1b[Z", "0F00"},
    {"keypad Enter (application mode)", "\x1bOM", "1C0D"},
    // rxvt.
    {"rxvt Shift-F11", "\x1b[23$", "8700"},
    {"rxvt Ctrl-F1", "\x1b[11^", "5E00"},
    {"rxvt Ctrl-Left", "\x1bOd", "7300"},
    {"rxvt Ctrl-Home", "\x1b[7^", "7700"},
    {"rxvt Home, End", "\x1b[7~\x1b[8~", "4700 4F00"},
    {"rxvt Shift-Up", "\x1b[a", "4800"},
    // The Linux console.
    {"Linux console F1, F5", "\x1b[[A\x1b[[E", "3B00 3F00"},
    {"Linux console and rxvt Shift-F3, Shift-F10", "\x1b[25~\x1b[34~", "5600 5D00"},
    // Other keys as their PC words.
    {"CSI u: Ctrl-b, Alt-q", "\x1b[98;5u\x1b[113;3u", "3002 1000"},
    {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", "1C0A"},
    // Alt as an Esc prefix.
    {"Alt-q, Alt-Q", "\x1bq\x1bQ", "1000 1000"},
    {"Alt-1, Alt-0, Alt-minus, Alt-equals", "\x1b" "1\x1b" "0\x1b-\x1b=", "7800 8100 8200 8300"},
    {"Alt-Backspace, Alt-Enter", "\x1b\x7f\x1b\r", "0E00 1C00"},
    {"Alt with a key that has no Alt form", "\x1b!", "0221"},
    // Single bytes.
    {"Backspace is 7Fh", "\x7f", "0E08"},
    {"08h is Ctrl-Backspace", "\x08", "0E7F"},
    {"Enter, Tab, Ctrl-J", "\r\t\n", "1C0D 0F09 1C0A"},
    {"Ctrl-B, Ctrl-U, Ctrl-C", "\x02\x15\x03", "3002 1615 2E03"},
    {"letters and digits", "aZ7 ", "1E61 2C5A 0837 3920"},
    {"UTF-8 text as code page 437", "\xc3\xa9\xe2\x96\x91", "0082 00B0"},
    {"a character code page 437 lacks", "\xe2\x82\xac" "a", "1E61"},
    {"broken UTF-8 dropped", "\xc3" "a\xff", "1E61"},
    // Esc alone and before other keys.
    {"a lone Esc", "\x1b", "011B"},
    {"two Escs", "\x1b\x1b", "011B 011B"},
    {"Esc then Ctrl-B in one read", "\x1b\x02", "011B 3002"},
    {"Esc then F1", "\x1b\x1bOP", "011B 3B00"},
    {"Esc and [ with nothing after", "\x1b[", "1A00"},
    // Swallowed.
    {"unknown CSI", "\x1b[?1;2c" "a", "1E61"},
    {"unknown tilde code", "\x1b[99~" "a", "1E61"},
    {"unknown CSI final", "\x1b[1;2X" "a", "1E61"},
    {"CSI cut off by a control byte", "\x1b[12\x02", "3002"},
    {"a sequence that never ends", "\x1b[1;2", ""},
    {"mouse wheel", "\x1b[<64;5;5M\x1b[<65;5;5M", ""},
    // Mouse: SGR, X10 and urxvt reports.
    {"SGR left click", "\x1b[<0;11;6M\x1b[<0;11;6m", "M5,10,1 M5,10,0"},
    {"SGR right click", "\x1b[<2;80;25M\x1b[<2;80;25m", "M24,79,2 M24,79,0"},
    {"SGR both buttons", "\x1b[<0;3;3M\x1b[<2;3;3M\x1b[<0;3;3m\x1b[<2;3;3m", "M2,2,1 M2,2,3 M2,2,2 M2,2,0"},
    {"SGR drag while held", "\x1b[<0;1;1M\x1b[<32;4;2M\x1b[<0;4;2m", "M0,0,1 M1,3,1 M1,3,0"},
    {"motion with no button held", "\x1b[<35;4;2M", ""},
    {"middle button does nothing", "\x1b[<1;4;2M\x1b[<1;4;2m", ""},
    {"press outside the screen ignored", "\x1b[<0;90;5M\x1b[<32;91;5M\x1b[<0;90;5m", ""},
    {"drag past the edge stays at the edge", "\x1b[<0;80;25M\x1b[<32;95;30M\x1b[<0;95;30m", "M24,79,1 M24,79,1 M24,79,0"},
    {"X10 press and release", "\x1b[M *&\x1b[M#*&", "M5,9,1 M5,9,0"},
    {"urxvt press", "\x1b[32;11;6M", "M5,10,1"},
    // Bracketed paste: typed, never commands.
    {"paste", "\x1b[200~ab\x1b[201~", "1E61 3062"},
    {"paste drops control keys, lines become one blank", "\x1b[200~\x02x\r\ny\x1b[201~", "2D78 3920 1579"},
    {"paste holding an escape sequence", "\x1b[200~\x1b[Ab\x1b[201~", "1A5B 1E41 3062"},
    {"paste ends, keys count again", "\x1b[200~a\x1b[201~\x02", "1E61 3002"},
};

}  // namespace

TEST(InputDecoder, BytesToKeyWordsAndMouseEvents) {
  for (const Case& c : Cases) {
    // A failed EXPECT lets the loop go on, so one run reports all the cases that fail, each by its
    // description.
    EXPECT_EQ(Decode(c.sBytes), c.pExpected) << c.pWhat;
  }
}

TEST(InputDecoder, InputSplitAcrossReadsGivesTheSameEvents) {
  for (const Case& c : Cases) {
    // The expected strings are the same as for a single read, so the decoder may not settle an Esc
    // merely because a read ended after it.
    EXPECT_EQ(DecodeByteByByte(c.sBytes), c.pExpected) << c.pWhat;
  }
}

TEST(InputDecoder, LoneEscWaitsForTheTimeoutOnly) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1b", 1, 1000, events);
  EXPECT_TRUE(events.empty());
  // No time has passed since the byte came, so the whole 40 ms are still left.
  EXPECT_EQ(decoder.MillisecondsUntilTimeout(1000), InputDecoder::EscTimeoutMs);
  // At 1039, one millisecond before the limit, the Esc must still be held back.
  decoder.Tick(1000 + InputDecoder::EscTimeoutMs - 1, events);
  EXPECT_TRUE(events.empty());
  // The rest of a sequence in time still makes the sequence.
  decoder.Feed("OP", 2, 1010, events);
  EXPECT_EQ(Text(events), "3B00");
  EXPECT_EQ(decoder.MillisecondsUntilTimeout(1010), -1);
  // The decoder adds to the list it is given, so the F1 from above has to go before the next
  // comparison.
  events.clear();
  decoder.Feed("\x1b", 1, 2000, events);
  decoder.Tick(2000 + InputDecoder::EscTimeoutMs, events);
  EXPECT_EQ(Text(events), "011B");
}

TEST(InputDecoder, TerminalDescriptionKeysAndBackspace) {
  InputDecoder decoder;
  decoder.SetExtraKeys({{"\x1b[Y", 0x3B00}, {"\x1bOw", 0x5400}});
  // The second sequence shows that added keys leave the built-in forms working.
  EXPECT_EQ(Decode("\x1b[Y\x1b[A", decoder), "3B00 4800");
  decoder.SetBackspaceIsCtrlH(true);
  // Without the setting 08h gives 0E7F, as in the table; with it, both bytes mean Backspace.
  EXPECT_EQ(Decode("\x08\x7f", decoder), "0E08 0E08");
}

TEST(InputDecoder, PasteSplitAtItsEnd) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1b[200~ab\x1b[20", 13, 1000, events);
  decoder.Tick(5000, events);  // a long pause inside the end marker
  decoder.Feed("1~\x02", 3, 5001, events);
  // The pause settled the cut-off marker; the rest is still pasted text.
  EXPECT_EQ(Text(events).substr(0, 9), "1E61 3062");
}
