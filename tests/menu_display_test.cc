// The menu stand-in in a real terminal (tmux, 80 x 25): a terminal without
// colours gets a monochrome machine, so the module runs in mode 7 with the
// monochrome colour table.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/tmux_session.h"

TEST(MenuDisplay, TerminalWithoutColoursRunsTheModuleInMonochrome) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string work = testing::TempDir() + "menu_display_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + work + "/a'").c_str()), 0);
  const std::string result = work + "/result.txt";
  auto run = [&](const std::vector<std::string>& environment) {
    const std::string menu = std::string(MOX4_BINARY_DIR) + "/mox4menu --data " + MOX4_DEMO_DATA_DIR +
                             " --program " + MOX4_PROGRAM_DIR + " --drive A=" + work + "/a,size=1457664" +
                             " backup > " + result;
    TmuxSession tmux("exec " + menu, environment);
    EXPECT_TRUE(tmux.Started());
    EXPECT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    // The form closes and the company header with the banner is left on the
    // screen; once the module has ended, the menu program waits for a key.
    EXPECT_TRUE(tmux.WaitForText("Data Backup and Restore")) << tmux.Capture();
    int status = -1;
    EXPECT_TRUE(tmux.KeyUntilExit("Enter", &status)) << tmux.Capture();
    std::ifstream in(result);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::string colour = run({});
  std::string mono = run({"NO_COLOR=1"});
  ASSERT_NE(colour.find("ColourTable: "), std::string::npos) << colour;
  ASSERT_NE(mono.find("ColourTable: "), std::string::npos) << mono;
  // The monochrome table is another palette than the colour one.
  EXPECT_NE(colour.substr(colour.find("ColourTable: "), 43), mono.substr(mono.find("ColourTable: "), 43));
  EXPECT_NE(mono.find("exit status: 0"), std::string::npos) << mono;
  std::system(("rm -rf '" + work + "'").c_str());
}

// A menu program ended by a signal while its module runs (its terminal
// closed, a kill) ends the module too, removes its PC image and puts the
// terminal back.
TEST(MenuDisplay, ASignalEndsMenuAndModuleAndRemovesTheImage) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string menu = std::string(MOX4_BINARY_DIR) + "/mox4menu --data " + MOX4_DEMO_DATA_DIR +
                           " --program " + MOX4_PROGRAM_DIR + " backup";
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TmuxSession tmux(TmuxSession::RunThenShell(menu + " > /dev/null"));
    ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
    int pid = tmux.ShownPid();
    ASSERT_GT(pid, 0);
    const std::string image = "/dev/shm/mox4-pc-" + std::to_string(pid);
    ASSERT_EQ(access(image.c_str(), F_OK), 0) << image;
    int module = 0;
    std::ifstream("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children") >> module;
    ASSERT_GT(module, 0);
    kill(pid, signal);
    tmux.ExpectTerminalPutBack(128 + signal);
    EXPECT_NE(access(image.c_str(), F_OK), 0) << image << " was left behind";
    // The module is gone (or a zombie waiting to be reaped), not running on.
    bool running = true;
    for (int i = 0; i < 100 && running; ++i) {
      std::ifstream stat("/proc/" + std::to_string(module) + "/stat");
      std::string pidText, name, state;
      running = static_cast<bool>(stat >> pidText >> name >> state) && state != "Z";
      if (running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(running) << "the module " << module << " still runs";
  }
}

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first child of a process, 0 when it has none (yet).
int ChildOf(int pid) {
  int child = 0;
  for (int i = 0; i < 100 && child == 0; ++i) {
    std::ifstream("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children") >> child;
    if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return child;
}

// A scratch folder with a copy of the demo company and an empty diskette.
class MenuTerminal : public testing::Test {
 protected:
  void SetUp() override {
    sWork = testing::TempDir() + "menu_terminal_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + sWork + "' && mkdir -p '" + sWork + "/a' && cp -r '" + MOX4_DEMO_DATA_DIR +
                           "' '" + sWork + "/company'").c_str()),
              0);
  }
  void TearDown() override { std::system(("rm -rf '" + sWork + "'").c_str()); }

  std::string Menu(const std::string& options = "") const {
    return std::string(MOX4_BINARY_DIR) + "/mox4menu --data " + sWork + "/company --program " + MOX4_PROGRAM_DIR +
           " --drive A=" + sWork + "/a,size=1457664 " + options + " backup > " + sWork + "/result.txt";
  }

  // Leaves the form with Esc and the held screen with keys until the menu
  // program has ended; its result lines.
  std::string Finish(TmuxSession& tmux) {
    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(tmux.WaitForText("Data Backup and Restore")) << tmux.Capture();
    for (int i = 0; i < 50 && ReadFile(sWork + "/result.txt").find("CallerBlock") == std::string::npos; ++i) {
      tmux.SendKeys({"Enter"});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ReadFile(sWork + "/result.txt");
  }

  std::string sWork;
};

}  // namespace

// Stopped (the menu program, the module alone, or the whole job) and
// continued from an interactive shell: while stopped the shell has an
// ordinary terminal, a line typed there is the shell's; after fg the form is
// back, whole, and takes keys again.
TEST_F(MenuTerminal, StopAndContinueGiveTheTerminalToTheShellAndBack) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* whom : {"menu", "module", "group"}) {
    SCOPED_TRACE(whom);
    TmuxSession tmux("exec bash --norc --noprofile -i");
    ASSERT_TRUE(tmux.WaitForText("bash")) << tmux.Capture();  // its prompt
    tmux.SendText(Menu() + "\r");
    ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
    int bash = ChildOf(tmux.PanePid());
    int menu = ChildOf(bash);
    int module = ChildOf(menu);
    ASSERT_GT(module, 0);
    std::string target = whom;
    if (target == "menu") kill(menu, SIGTSTP);
    if (target == "module") kill(module, SIGTSTP);
    if (target == "group") kill(-menu, SIGTSTP);
    ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Capture();
    // The shell may report the stop before the module has given the
    // terminal back: it does so while stopping.
    EXPECT_TRUE(tmux.WaitForFormat("#{alternate_on} #{mouse_any_flag} #{cursor_flag}", "0 0 1"))
        << tmux.Format("#{alternate_on} #{mouse_any_flag} #{cursor_flag}");
    tmux.SendText("echo typed-meanwhile\r");
    ASSERT_TRUE(tmux.WaitForText("\ntyped-meanwhile")) << tmux.Capture();
    tmux.SendText("fg\r");
    // The alternate screen and the modes are back (the menu program and the
    // module each set theirs up), then the form is painted there again.
    EXPECT_TRUE(tmux.WaitForFormat("#{alternate_on} #{mouse_any_flag}", "1 1"))
        << tmux.Format("#{alternate_on} #{mouse_any_flag}");
    ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture() << "alternate screen, mouse: "
                                                    << tmux.Format("#{alternate_on} #{mouse_any_flag}");
    ASSERT_TRUE(tmux.WaitForText("Running the backup module")) << tmux.Capture();  // the menu's screen below
    std::string form = tmux.Capture();
    EXPECT_EQ(form.find("ECHO"), std::string::npos) << form;
    EXPECT_EQ(form.find("typed-meanwhile"), std::string::npos) << form;
    std::string result = Finish(tmux);
    EXPECT_NE(result.find("exit status: 0"), std::string::npos) << result;
  }
}

// Under ./scripts/demo-backup as well: the script stops with mox4menu, so
// the shell that started it has the terminal; fg continues the script and
// the script continues mox4menu. The demo runs from a folder of its own:
// the script, a build step with nothing to do, and this build's programs
// and shipped files.
TEST_F(MenuTerminal, TheDemoScriptStopsAndContinuesWithTheMenu) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string top = sWork + "/top";
  const std::string bin = MOX4_BINARY_DIR;
  ASSERT_EQ(std::system(("mkdir -p '" + top + "/scripts' '" + top + "/build' && cp '" + MOX4_SOURCE_DIR +
                         "/scripts/demo-backup' '" + top + "/scripts/' && printf '#!/bin/sh\\nexit 0\\n' > '" + top +
                         "/scripts/build' && chmod +x '" + top + "/scripts/build' && ln -s '" + bin + "/mox4menu' '" + bin +
                         "/stage' '" + top + "/build/'")
                            .c_str()),
            0);
  TmuxSession tmux("exec bash --norc --noprofile -i");
  ASSERT_TRUE(tmux.WaitForText("bash")) << tmux.Capture();
  tmux.SendText(top + "/scripts/demo-backup\r");
  ASSERT_TRUE(tmux.WaitForText("Press any key to begin.")) << tmux.Capture();
  tmux.SendKeys({"Space"});
  ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
  int bash = ChildOf(tmux.PanePid());
  int script = ChildOf(bash);
  int menu = ChildOf(script);
  int module = ChildOf(menu);
  ASSERT_GT(module, 0);
  kill(menu, SIGTSTP);
  ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Capture();
  // The module stops a moment after the menu program; fg before that would
  // find it still on its way.
  auto stopped = [](int pid) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
  };
  for (int i = 0; i < 250 && !stopped(module); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(stopped(module));
  tmux.SendText("echo typed-meanwhile\r");
  ASSERT_TRUE(tmux.WaitForText("\ntyped-meanwhile")) << tmux.Capture();
  tmux.SendText("fg\r");
  ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  // The form closes (a key right after a lone Esc would make it Alt).
  for (int i = 0; i < 250 && tmux.Capture().find(" File Backup ") != std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (int i = 0; i < 20 && tmux.Capture().find("The backup module ended.") == std::string::npos; ++i) {
    tmux.SendKeys({"Space"});
    tmux.WaitForText("The backup module ended.", 500);
  }
  EXPECT_NE(tmux.Capture().find("The backup module ended."), std::string::npos) << tmux.Capture();
}

// The menu program's last words about its module come after the terminal is
// back, where they stay.
TEST_F(MenuTerminal, LastWordsAreSaidOnTheRestoredTerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux(TmuxSession::RunThenShell(Menu()));
  ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
  int module = ChildOf(tmux.ShownPid());
  ASSERT_GT(module, 0);
  kill(module, SIGTERM);
  for (int i = 0; i < 50 && !tmux.WaitForText("ended", 100); ++i) tmux.SendKeys({"Enter"});
  tmux.ExpectTerminalPutBack(128 + SIGTERM);
  EXPECT_TRUE(tmux.WaitForText("mox4menu: the module was ended by signal 15")) << tmux.Capture();
}

// What the terminal is asked to do follows --no-mouse, the locale and the
// terminal type; the program's output is recorded from the start.
TEST_F(MenuTerminal, ModesFollowTheMouseTheLocaleAndTheTerminalType) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* pWhat;
    const char* pOptions;
    std::vector<std::string> vEnvironment;
    const char* pTerm;
    const char* pModes;  // alternate screen, mouse reports
    bool bUtf8;
  } cases[] = {
      {"xterm", "", {}, "xterm-256color", "1 1", true},
      {"--no-mouse", "--no-mouse", {}, "xterm-256color", "1 0", true},
      {"no UTF-8", "", {"LC_ALL=C"}, "xterm-256color", "1 1", false},
      {"vt100", "", {}, "vt100", "0 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pWhat);
    const std::string bytes = sWork + "/bytes";
    std::remove(bytes.c_str());
    TmuxSession tmux("read go; exec " + Menu(c.pOptions), c.vEnvironment, 80, 25, c.pTerm);
    tmux.Tmux({"pipe-pane", "-o", "-t", "test", "cat >> '" + bytes + "'"});
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
    EXPECT_EQ(tmux.Format("#{alternate_on} #{mouse_any_flag}"), c.pModes);
    std::string result = Finish(tmux);
    EXPECT_NE(result.find("exit status: 0"), std::string::npos) << result;
    std::string sent = ReadFile(bytes);
    bool high = false;
    for (unsigned char b : sent) high = high || b >= 0x80;
    EXPECT_EQ(high, c.bUtf8);
    if (!c.bUtf8) {
      EXPECT_NE(sent.find("\x1b(0"), std::string::npos);  // frames in the line-drawing set
    }
    if (std::string(c.pTerm) == "vt100") {
      EXPECT_EQ(sent.find("\x1b[?1049h"), std::string::npos);
      EXPECT_EQ(sent.find("\x1b[?1000h"), std::string::npos);
      EXPECT_EQ(sent.find("\x1b[?2004h"), std::string::npos);
    }
  }
}

// A terminal that cannot place its cursor is refused with one line and 2.
TEST_F(MenuTerminal, ATerminalWithoutCursorAddressingIsRefused) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string err = sWork + "/err.txt";
  TmuxSession tmux("exec " + Menu() + " 2> " + err, {}, 80, 25, "dumb");
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Capture();
  EXPECT_EQ(status, 2);
  std::string line = ReadFile(err);
  EXPECT_NE(line.find("cannot place the cursor"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}
