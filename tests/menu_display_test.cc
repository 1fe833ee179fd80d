// The menu stand-in in a real terminal (tmux, 80 x 25): a terminal without
// colours gets a monochrome machine, so the module runs in mode 7 with the
// monochrome colour table.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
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
    bool ended = false;
    for (int i = 0; i < 50 && !ended; ++i) {
      tmux.SendKeys({"Enter"});
      ended = tmux.WaitForExit(&status, 200);
    }
    EXPECT_TRUE(ended) << tmux.Capture();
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
