// The terminal display in a real terminal (tmux, 80 x 25), driven through a
// small program on the display back ends alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/tmux_session.h"

namespace {

std::string Probe() { return std::string(MOX4_BINARY_DIR) + "/tests/terminal_probe"; }


#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed"

}  // namespace

TEST(TerminalDisplay, KeysArriveAsPcKeyWords) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux("exec " + Probe());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("probe ready")) << tmux.Capture();
  struct Case {
    const char* pKey;
    const char* pWord;
  } cases[] = {
      {"F1", "3B00"},    {"S-F1", "5400"}, {"C-Left", "7300"}, {"C-Home", "7700"}, {"M-q", "1000"},
      {"BTab", "0F00"},  {"Escape", "011B"}, {"C-b", "3002"},  {"Enter", "1C0D"},  {"BSpace", "0E08"},
      {"F12", "8600"},   {"DC", "5300"},   {"NPage", "5100"},  {"M-1", "7800"},    {"Home", "4700"},
  };
  for (const Case& c : cases) {
    tmux.SendKeys({c.pKey});
    EXPECT_TRUE(tmux.WaitForText(std::string("key ") + c.pWord, 3000)) << c.pKey << "\n" << tmux.Capture();
    tmux.SendKeys({"Space"});  // a separator, so a repeated word is seen anew
    ASSERT_TRUE(tmux.WaitForText("key 3920", 3000));
    tmux.SendText("\x1b[<0;80;25M\x1b[<0;80;25m");  // clears the lines
  }
  tmux.Click(5, 10);
  EXPECT_TRUE(tmux.WaitForText("mouse 5,10 buttons 1")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText("mouse 5,10 buttons 0")) << tmux.Capture();
  tmux.Click(7, 3, 2);
  EXPECT_TRUE(tmux.WaitForText("mouse 7,3 buttons 2")) << tmux.Capture();
}

TEST(TerminalDisplay, ScreenGlyphsColoursAndCursor) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux("exec " + Probe());
  ASSERT_TRUE(tmux.WaitForText("probe ready")) << tmux.Capture();
  EXPECT_EQ(tmux.Row(0), "╔" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╗");
  // The bottom-right cell is drawn and nothing scrolled.
  EXPECT_EQ(tmux.Row(24).substr(tmux.Row(24).size() - 1), "Z");
  EXPECT_EQ(tmux.Row(1).substr(0, 13), "  probe ready");
  std::string colours = tmux.Capture(true);
  EXPECT_NE(colours.find("\x1b[97m\x1b[44m╔"), std::string::npos) << colours.substr(0, 200);
  EXPECT_NE(colours.find("\x1b[93m\x1b[44mprobe ready"), std::string::npos);
  EXPECT_NE(colours.find("\x1b[30m\x1b[47mZ"), std::string::npos);
  EXPECT_EQ(tmux.Format("#{cursor_flag} #{cursor_x} #{cursor_y} #{alternate_on} #{mouse_sgr_flag}"), "1 14 1 1 1");
  // The bell (character 7 through the BIOS teletype) rings the terminal's.
  EXPECT_EQ(tmux.Format("#{window_bell_flag}"), "0");
  tmux.SendKeys({"b"});
  ASSERT_TRUE(tmux.WaitForText("key 3062"));
  EXPECT_EQ(tmux.Format("#{window_bell_flag}"), "1");
}

TEST(TerminalDisplay, MonochromeWithoutColours) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux("exec " + Probe() + " mono", {"NO_COLOR=1"});
  ASSERT_TRUE(tmux.WaitForText("probe ready")) << tmux.Capture();
  std::string screen = tmux.Capture(true);
  EXPECT_FALSE(std::regex_search(screen, std::regex("\x1b\\[([349][0-7])m"))) << screen.substr(0, 300);
  EXPECT_NE(screen.find("\x1b[7mZ"), std::string::npos);                     // 70h reverse video
}

TEST(TerminalDisplay, TerminalPutBackOnEveryEnd) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* pWhat;
    const char* pKey;  // typed into the probe; empty: a signal instead
    int iSignal;
    int iStatus;
  } cases[] = {
      {"normal end", "q", 0, 0},
      {"ProcessExit(1) from deep inside", "x", 0, 1},
      {"return from main", "r", 0, 5},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP},
      {"SIGSEGV", "s", 0, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pWhat);
    TmuxSession tmux(TmuxSession::RunThenShell(Probe()));
    ASSERT_TRUE(tmux.WaitForText("probe ready")) << tmux.Capture();
    if (c.iSignal != 0) {
      int pid = tmux.ShownPid();
      ASSERT_GT(pid, 0) << tmux.Capture();
      kill(pid, c.iSignal);
    } else {
      tmux.SendKeys({c.pKey});
    }
    tmux.ExpectTerminalPutBack(c.iStatus);
  }
}

TEST(TerminalDisplay, TooSmallTerminalGetsAMessageAndResizeRepaints) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux("exec " + Probe(), {}, 60, 20);
  ASSERT_TRUE(tmux.WaitForText("at least 80 x 25")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText("this one is 60 x 20"));
  // Nothing reaches the hidden screen: keys, clicks and a paste are dropped.
  tmux.SendKeys({"F1", "Enter"});
  tmux.Click(5, 10);
  tmux.SendText("\x1b[200~pasted\x1b[201~");
  usleep(300 * 1000);
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("probe ready")) << tmux.Capture();
  tmux.SendKeys({"z"});
  ASSERT_TRUE(tmux.WaitForText("key 2C7A")) << tmux.Capture();
  std::string screen = tmux.Capture();
  for (const char* dropped : {"key 3B00", "key 1C0D", "mouse", "key 1970"}) {
    EXPECT_EQ(screen.find(dropped), std::string::npos) << dropped << "\n" << screen;
  }
  tmux.Resize(100, 30);
  tmux.SendKeys({"a"});
  ASSERT_TRUE(tmux.WaitForText("key 1E61")) << tmux.Capture();
  EXPECT_EQ(tmux.Row(0).substr(0, 3), "╔");
}

TEST(TerminalDisplay, NoTerminalIsAClearError) {
  // setsid: no controlling terminal, so /dev/tty cannot be opened.
  std::string command = "setsid " + Probe() + " </dev/null >/dev/null 2>" + std::string(MOX4_BINARY_DIR) +
                        "/tests/no-terminal.err";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  FILE* f = std::fopen((std::string(MOX4_BINARY_DIR) + "/tests/no-terminal.err").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[400] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  EXPECT_NE(std::string(line).find("no terminal to show the screen on"), std::string::npos) << line;
}

TEST(TerminalDisplay, MenuAndChildShareTheScreen) {
  SKIP_WITHOUT_TMUX();
  TmuxSession tmux(TmuxSession::RunThenShell(std::string(MOX4_BINARY_DIR) + "/tests/display_handover"));
  // The child paints over what the menu drew, from the shared video memory.
  ASSERT_TRUE(tmux.WaitForText("child running")) << tmux.Capture();
  EXPECT_EQ(tmux.Row(0).substr(0, 15), "menu background");
  EXPECT_EQ(tmux.Format("#{alternate_on} #{mouse_sgr_flag}"), "1 1");
  tmux.SendKeys({"q"});
  // Back in the menu: what the child left stays, and the menu waits.
  ASSERT_TRUE(tmux.WaitForText("back in menu, status 0")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText("child left this"));
  EXPECT_EQ(tmux.Row(0).substr(0, 15), "menu background");
  EXPECT_EQ(tmux.Format("#{alternate_on} #{mouse_sgr_flag}"), "1 1");
  tmux.Click(3, 3);
  ASSERT_TRUE(tmux.WaitForText("menu done")) << tmux.Capture();
  tmux.ExpectTerminalPutBack(0);
}

TEST(TmuxHarness, ExitStatusOfTheWindowsCommand) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* pCommand;
    int iStatus;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const Case& c : cases) {
    TmuxSession tmux(std::string("sh -c '") + c.pCommand + "'");
    int status = -1;
    ASSERT_TRUE(tmux.WaitForExit(&status)) << c.pCommand;
    EXPECT_EQ(status, c.iStatus) << c.pCommand;
  }
}

TEST(TerminalDisplay, ATerminalThatGoesAwayEndsTheRun) {
  SKIP_WITHOUT_TMUX();
  // With hang-ups ignored the probe only learns of it by reading: it must end
  // with status 1 and a reason instead of spinning on a dead terminal.
  std::string base = testing::TempDir() + "lost_terminal_" + std::to_string(getpid());
  std::remove((base + ".err").c_str());
  std::remove((base + ".status").c_str());
  {
    // The shell that runs the probe is the window's first process (respawned
    // as the window's only command), so it leads the terminal's session, and
    // it ignores the hang-up: it outlives the probe. When a session leader
    // ends after a hang-up, the kernel continues (SIGCONT) the terminal's
    // last foreground group; the sanitizer build's leak check, which stops
    // the exiting probe to look at it, would lose that stop and hang for good.
    TmuxSession tmux("exec cat");
    ASSERT_TRUE(tmux.Started());
    tmux.Tmux({"respawn-pane", "-k", "-t", "test",
               "trap '' HUP; " + Probe() + " 2>" + base + ".err; echo $? >" + base + ".status"});
    ASSERT_TRUE(tmux.WaitForText("probe ready")) << tmux.Capture();
  }  // the server and the terminal go away here
  std::string status;
  for (int i = 0; i < TmuxSession::Scaled(750) && status.empty(); ++i) {
    usleep(20000);
    std::ifstream in(base + ".status");
    std::getline(in, status);
  }
  std::ifstream err(base + ".err");
  std::string error((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, "1") << error;
  EXPECT_NE(error.find("terminal: the terminal went away\n"), std::string::npos) << error;
  std::remove((base + ".err").c_str());
  std::remove((base + ".status").c_str());
}

// Shift-F1 as rxvt and the Linux console send it, read with their TERM.
TEST(TerminalDisplay, ShiftF1OfRxvtAndTheLinuxConsole) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* pTerm;
    const char* pBytes;
  } cases[] = {{"rxvt", "\x1b[23~"}, {"rxvt-unicode", "\x1b[23~"}, {"linux", "\x1b[25~"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pTerm);
    TmuxSession tmux("exec " + Probe(), {}, 80, 25, c.pTerm);
    ASSERT_TRUE(tmux.WaitForText("probe ready")) << tmux.Capture();
    tmux.SendText(c.pBytes);
    EXPECT_TRUE(tmux.WaitForText("key 5400", 3000)) << tmux.Capture();
  }
}
