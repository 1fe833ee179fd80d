// Help in a real terminal (tmux, 80 x 25): the backup form started as the
// menu starts it, the shipped help index opened with Shift-F1, paged with
// PgDn and the mouse on its scroll bar, a topic opened with Enter and closed
// with Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/tmux_session.h"

namespace {

// Waits until a screen row holds the text.
bool WaitForRow(TmuxSession& tmux, int row, const std::string& text, int timeoutMs = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TmuxSession::Scaled(timeoutMs));
  while (std::chrono::steady_clock::now() < until) {
    if (tmux.Row(row).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitUntilGone(TmuxSession& tmux, const std::string& text, int timeoutMs = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TmuxSession::Scaled(timeoutMs));
  while (std::chrono::steady_clock::now() < until) {
    if (tmux.Capture().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(HelpTerminal, IndexScrollsOpensATopicAndCloses) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string diskette = testing::TempDir() + "help_diskette_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + diskette + "'").c_str()), 0);
  const std::string menu = std::string(MOX4_BINARY_DIR) + "/mox4menu --data " + MOX4_DEMO_DATA_DIR +
                           " --program " + MOX4_PROGRAM_DIR + " --drive A=" + diskette + ",size=1457664 backup";
  TmuxSession tmux("exec " + menu);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();

  // The index: window rows 3 to 14, ten titles, the bar in column 58.
  tmux.SendKeys({"S-F1"});
  ASSERT_TRUE(WaitForRow(tmux, 3, " Help Index ")) << tmux.Capture();
  EXPECT_TRUE(WaitForRow(tmux, 4, "Making a backup"));
  EXPECT_TRUE(WaitForRow(tmux, 13, "Read-only and hidden files"));

  // PgDn shows the last page.
  tmux.SendKeys({"NPage"});
  ASSERT_TRUE(WaitForRow(tmux, 13, "Using help")) << tmux.Capture();
  EXPECT_TRUE(WaitForRow(tmux, 4, "Backing up to a directory"));

  // A click on the bar's track above the thumb pages back up.
  tmux.Click(6, 58);
  ASSERT_TRUE(WaitForRow(tmux, 4, "Making a backup")) << tmux.Capture();

  // PgDn left the highlight on entry 11; paging back up moved it ten entries
  // to the first one. Enter opens its topic.
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("To make a backup of the company's files:")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText(" Help "));

  // Esc closes the topic and the index comes back; Esc closes the index and
  // the form is there again.
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitUntilGone(tmux, "To make a backup of the company's files:")) << tmux.Capture();
  EXPECT_TRUE(WaitForRow(tmux, 5, "Restoring from a backup")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitUntilGone(tmux, "Help Index")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText(" File Backup "));

  // Esc leaves the form; the menu program waits for a key, then ends. The
  // form is gone before the menu program has the terminal back, and what
  // was typed until then is dropped: Enter again until it has ended.
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(WaitUntilGone(tmux, " File Backup ")) << tmux.Capture();
  int status = -1;
  EXPECT_TRUE(tmux.KeyUntilExit("Enter", &status)) << tmux.Capture();
  EXPECT_EQ(status, 0);
  std::system(("rm -rf '" + diskette + "'").c_str());
}
