// The menu stand-in in a real terminal (tmux, 80 x 25): a terminal without
// colours gets a monochrome machine, so the module runs in mode 7 with the
// monochrome colour table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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
