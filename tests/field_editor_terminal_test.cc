// The field editor in a real terminal (tmux, 80 x 25): one "%-40sC" field,
// typed and edited as a person does.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/tmux_session.h"

namespace {

std::string Fixture() { return std::string(MOX4_BINARY_DIR) + "/tests/field_fixture"; }

// The screen column of the terminal's cursor, once it stands at `column`.
bool WaitForCursorColumn(TmuxSession& tmux, int column, int timeoutMs = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TmuxSession::Scaled(timeoutMs));
  while (std::chrono::steady_clock::now() < until) {
    if (tmux.Format("#{cursor_x}") == std::to_string(column)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(FieldEditorTerminal, UpperCaseFieldTypedMovedAndDeleted) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string result = testing::TempDir() + "field_result_" + std::to_string(getpid());
  std::remove(result.c_str());
  TmuxSession tmux("exec " + Fixture() + " " + result, {"MOX4_DISPLAY=terminal"});
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("field fixture ready")) << tmux.Capture();
  const int field = 10;  // the field's first screen column
  ASSERT_TRUE(WaitForCursorColumn(tmux, field)) << tmux.Format("#{cursor_x}");

  // lower case is shown in upper case; the cursor follows
  tmux.SendText("c:\\data");
  ASSERT_TRUE(tmux.WaitForText("  Field:  C:\\DATA ")) << tmux.Capture();
  EXPECT_TRUE(WaitForCursorColumn(tmux, field + 7));

  // Left twice stands on the T; Backspace deletes the A before it
  tmux.SendKeys({"Left", "Left"});
  EXPECT_TRUE(WaitForCursorColumn(tmux, field + 5));
  tmux.SendKeys({"BSpace"});
  ASSERT_TRUE(tmux.WaitForText("  Field:  C:\\DTA ")) << tmux.Capture();
  EXPECT_TRUE(WaitForCursorColumn(tmux, field + 4));

  // Right one column, Ctrl-End to just after the text
  tmux.SendKeys({"Right"});
  EXPECT_TRUE(WaitForCursorColumn(tmux, field + 5));
  tmux.SendKeys({"C-End"});
  EXPECT_TRUE(WaitForCursorColumn(tmux, field + 6));
  tmux.SendText("\\sub");
  ASSERT_TRUE(tmux.WaitForText("  Field:  C:\\DTA\\SUB ")) << tmux.Capture();

  // Enter returns the stored text: the field's 40 columns
  tmux.SendKeys({"Enter"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Capture();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(result), "key 13\nvalue [C:\\DTA\\SUB" + std::string(30, ' ') + "]\n");
  std::remove(result.c_str());
}
