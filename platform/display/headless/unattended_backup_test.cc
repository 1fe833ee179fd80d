#include "platform/display/headless/unattended_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/shown_boxes.h"
#include "platform/display/display.h"
#include "platform/display/key_words.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"

namespace {

// A screen with the backup form's title on its frame row, or without, and
// the cursor on a row.
void ShowScreen(bool form, int cursorRow) {
  std::string row(80, ' ');
  if (form) row.replace(30, 13, " File Backup ");
  for (int c = 0; c < 80; ++c) {
    char ch = row[static_cast<size_t>(c)];
    PokeByte(LinearAddress(ColourVideoSegment, static_cast<uint16_t>((5 * 80 + c) * 2)), static_cast<uint8_t>(ch));
  }
  PokeByte(BdaCursorPositions + 1, static_cast<uint8_t>(cursorRow));
}

// What the operator answers to one wait, as text: characters as they are,
// Enter as <Enter>, Esc as <Esc>.
std::string AnswerToWait() {
  Display().Wait();
  std::string keys;
  InputEvent e;
  while (InputFront(e)) {
    InputPopFront();
    if (e.iKeyWord == NamedKeyWord(NamedKey::Enter, 0)) keys += "<Enter>";
    else if (e.iKeyWord == NamedKeyWord(NamedKey::Escape, 0)) keys += "<Esc>";
    else keys += static_cast<char>(e.iKeyWord & 0xFF);
  }
  return keys;
}

std::string ReportOf(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

class UnattendedOperator : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivatePcImage();
    InitialisePcMachine(PcMachineSetup{});
    InputClear();
    ASSERT_EQ(pipe2(report_, O_NONBLOCK | O_CLOEXEC), 0);
    StartUnattendedBackupOperator("E:\\20261231\\", report_[1]);
  }
  void TearDown() override {
    SetShownBoxListener(nullptr);
    SetDisplayBackEnd(nullptr);
    close(report_[0]);
    close(report_[1]);
  }
  int report_[2] = {-1, -1};
};

}  // namespace

// The form gets its two answers, each box its default after its text is
// written down; the form asking for the target again means it was refused:
// Esc, then the run ends at the next wait.
TEST_F(UnattendedOperator, FillsTheFormAnswersBoxesAndLeavesWhereTheFormRefuses) {
  ShowScreen(true, 6);
  EXPECT_EQ(AnswerToWait(), "<Enter>");
  ShowScreen(true, 7);
  EXPECT_EQ(AnswerToWait(), "E:\\20261231\\<Enter>");
  NoteShownBox(662, "Another program kept the data file C:\\MOX4CUST.DB busy", true);
  NoteShownBox(0, "Can Not Open C:\\MOX4X.DB", true);
  NoteShownBox(28, "shown only", false);
  EXPECT_EQ(AnswerToWait(), "<Enter>");
  EXPECT_EQ(AnswerToWait(), "<Enter>");
  ShowScreen(true, 7);
  EXPECT_EQ(AnswerToWait(), "<Esc>");
  EXPECT_EQ(ReportOf(report_[0]),
            "box 662 Another program kept the data file C:\\MOX4CUST.DB busy\n"
            "box 0 Can Not Open C:\\MOX4X.DB\n"
            "box 28 shown only\n"
            "gave-up the form did not take the target E:\\20261231\\\n");
  EXPECT_EXIT(Display().Wait(), ::testing::ExitedWithCode(3), "unattended: the module kept waiting after it was left");
}

// A wait on a screen it does not know (a diskette prompt, say) gets Esc,
// and says what the screen showed.
TEST_F(UnattendedOperator, LeavesAWaitItDoesNotKnow) {
  ShowScreen(false, 13);
  EXPECT_EQ(AnswerToWait(), "<Esc>");
  EXPECT_EQ(ReportOf(report_[0]).rfind("gave-up the module waited where no answer is known: ", 0), 0u);
}
