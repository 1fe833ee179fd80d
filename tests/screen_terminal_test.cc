// Windows, scroll bar, key reader and version screen in a real terminal
// (tmux, 80 x 25), through tests/screen_fixture_main.cc.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "tests/tmux_session.h"

namespace {

// Each test starts the fixture program in a tmux session of its own and waits for its ready line
// before it sends keys or looks at the screen. Keys go in through tmux, and results are read back
// as screen text, since the fixture prints each key code it reads. The last test keeps a shell
// behind the program to see how it leaves the terminal.
std::string Fixture() { return std::string(MOX4_BINARY_DIR) + "/tests/screen_fixture"; }

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test
// itself.
#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed"

// Counts glyphs, not bytes: each frame character is several bytes in UTF-8.
std::string Repeat(const char* glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

}  // namespace

TEST(ScreenInTerminal, WindowsFramesShadowsAndScrollBar) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux("exec " + Fixture());
  ASSERT_TRUE(tmux.WaitForText("screen fixture ready")) << tmux.Capture();
  std::string top = tmux.Row(1);
  // Opened on columns 1 to 20, but the frame is 19 wide: the shadow takes the last column. Of the
  // 17 cells between the corners the title uses 8, leaving 4 and 5.
  EXPECT_NE(top.find("┌" + Repeat("─", 4) + " Single " + Repeat("─", 5) + "┐"), std::string::npos) << top;
  EXPECT_NE(top.find("╔" + Repeat("═", 4) + " Double " + Repeat("═", 5) + "╗"), std::string::npos) << top;
  EXPECT_NE(top.find("╒" + Repeat("╤", 5) + " Mixed " + Repeat("╤", 6) + "╕"), std::string::npos) << top;
  EXPECT_NE(tmux.Row(5).find("└" + Repeat("─", 17) + "┘"), std::string::npos);
  // Without a shadow the frame reaches the bottom row given, 6; the shadowed windows end on row 5.
  EXPECT_NE(tmux.Row(6).find("╘" + Repeat("╤", 18) + "╛"), std::string::npos);
  EXPECT_NE(tmux.Row(2).find("│style 1"), std::string::npos);
  // The list's scroll bar on its right frame column: arrows, thumb, track.
  EXPECT_NE(tmux.Row(10).find("50 lines              ↑"), std::string::npos) << tmux.Row(10);
  EXPECT_NE(tmux.Row(11).find("█"), std::string::npos);
  EXPECT_NE(tmux.Row(12).find("▒"), std::string::npos);
  EXPECT_NE(tmux.Row(18).find("↓"), std::string::npos);
  // Shadows darken what lies beneath: dark grey on black over the shading.
  std::string colours = tmux.Capture(true);
  // The shading character stays under the shadow; only its colours change.
  EXPECT_NE(colours.find("\x1b[90m\x1b[40m░"), std::string::npos);
  // Frame in bright cyan and title in yellow (colour table bytes 1 and 14).
  EXPECT_NE(colours.find("\x1b[96m┌"), std::string::npos);
  EXPECT_NE(colours.find("\x1b[93m Single "), std::string::npos);
}

TEST(ScreenInTerminal, KeysAndClicksArriveAsKeyCodes) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux("exec " + Fixture());
  ASSERT_TRUE(tmux.WaitForText("screen fixture ready")) << tmux.Capture();
  // Keys without a character read as 1024 plus their scan code: BTab is 1024 + 15 = 1039. Enter
  // and Escape give their character codes.
  struct Case {
    const char* pKey;
    int iCode;
  } cases[] = {
      {"F1", 1083}, {"S-F1", 1108}, {"C-Left", 1139}, {"C-Home", 1143}, {"M-q", 2064},
      {"BTab", 1039}, {"Escape", 27}, {"Enter", 13}, {"PPage", 1097}, {"C-End", 1141},
  };
  for (const Case& c : cases) {
    tmux.SendKeys({c.pKey});
    // The closing space, from the fixture's padding, keeps 27 from matching a longer number.
    // Waiting before the next key also keeps Escape from joining it as an Alt key.
    EXPECT_TRUE(tmux.WaitForText("key " + std::to_string(c.iCode) + " ", 3000)) << c.pKey << "\n" << tmux.Capture();
  }
  tmux.Click(3, 5);
  EXPECT_TRUE(tmux.WaitForText("key 32000 ", 3000)) << tmux.Capture();
}

TEST(ScreenInTerminal, CtrlBOpensTheVersionScreenAndTheNextKeyClosesIt) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux("exec " + Fixture());
  ASSERT_TRUE(tmux.WaitForText("screen fixture ready")) << tmux.Capture();
  tmux.SendKeys({"F2"});
  ASSERT_TRUE(tmux.WaitForText("key 1084 "));
  std::string before = tmux.Capture();
  tmux.SendKeys({"C-b"});
  ASSERT_TRUE(tmux.WaitForText("Version       : 4.01")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText("Date          : 11/13/89"));
  EXPECT_TRUE(tmux.WaitForText("Available ram :"));
  tmux.SendKeys({"a"});
  // Closed, with the screen beneath put back and the key consumed.
  for (int i = 0; i < 100 && tmux.Capture() != before; ++i) usleep(20000);
  // A key passed on to the fixture would have changed rows 22 and 23, so equality covers that too.
  EXPECT_EQ(tmux.Capture(), before);
  tmux.SendKeys({"b"});
  EXPECT_TRUE(tmux.WaitForText("key 98 ")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("key 97 "), std::string::npos);
}

TEST(ScreenInTerminal, TerminalPutBackAfterTheProgramEnds) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* pWhat;
    const char* pKey;
    // A death by signal counts as 128 plus its number, so SIGTERM (15) gives 143.
    int iStatus;
  } cases[] = {
      {"normal end", "q", 0},
      {"exit status 1", "x", 1},
      {"SIGTERM", nullptr, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pWhat);
    // The shell that follows keeps the session open once the fixture has ended.
    TmuxSession tmux(TmuxSession::RunThenShell(Fixture()));
    ASSERT_TRUE(tmux.WaitForText("screen fixture ready")) << tmux.Capture();
    if (c.pKey != nullptr) {
      tmux.SendKeys({c.pKey});
    } else {
      int pid = tmux.ShownPid();
      // kill with 0 or a negative number would signal a whole group of processes.
      ASSERT_GT(pid, 0);
      kill(pid, SIGTERM);
    }
    tmux.ExpectTerminalPutBack(c.iStatus);
  }
}
