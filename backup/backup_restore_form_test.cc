#include "backup/backup_restore_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/display/screen_dump.h"
#include "screen/resource_file.h"
#include "screen/screen_machine_test_support.h"
#include "tests/scripted_display.h"

// The form as it stands on the screen: its window, labels, fields and bar
// in the colours of the colour table (byte n is 0x10 + n here), and the
// field it left behind in the body colour. Esc on the drive field ends it
// without touching a drive.
TEST(BackupRestoreForm, LayoutAndColours) {
  StartScreenMachine();
  ASSERT_EQ(OpenResourceFile(MOX4_PROGRAM_DIR "/Mox4Scr.dat"), 0);
  std::strcpy(gRunSettings.caProgramDirectory, MOX4_PROGRAM_DIR);
  std::strcpy(gRunSettings.caDataDirectory, "  C:\\COMPANY\\ ");
  const std::string before = ScreenDumpText();
  ScriptedDisplay display({ScriptedDisplay::Key(WordEnter), ScriptedDisplay::Key(WordEsc)});
  EXPECT_EQ(BackupRestoreForm(0), 27);
  CloseResourceFile();
  EXPECT_FALSE(display.bRanOut);
  ASSERT_GE(display.aScreens.size(), 2u);

  const size_t onDirectory = 0;
  const size_t onDrive = display.aScreens.size() - 1;
  const uint8_t body = 0x10, frame = 0x11, input = 0x1C;
  // The bar: F1 and the index from resource 297 active, F2 disabled.
  const std::string bar = display.RowIn(onDirectory, 0);
  EXPECT_EQ(bar.substr(1, 2) + bar.substr(4, 4) + bar.substr(9, 2) + bar.substr(12, 7), "F1HelpF2Options");
  EXPECT_EQ(display.AttrIn(onDirectory, 0, 1), 0x13);
  EXPECT_EQ(display.AttrIn(onDirectory, 0, 9), 0x12);
  // Window rows 5 to 9, columns 4 to 75: the frame from column 5 to row 8,
  // the shadow in column 4 and row 9.
  EXPECT_EQ(display.CharIn(onDirectory, 5, 5), 218);
  EXPECT_EQ(display.CharIn(onDirectory, 5, 75), 191);
  EXPECT_EQ(display.CharIn(onDirectory, 8, 5), 192);
  EXPECT_EQ(display.CharIn(onDirectory, 8, 75), 217);
  EXPECT_EQ(display.AttrIn(onDirectory, 6, 4), 8);
  EXPECT_EQ(display.AttrIn(onDirectory, 9, 74), 8);
  EXPECT_NE(display.RowIn(onDirectory, 5).find(" File Restore "), std::string::npos);
  struct Label {
    int row;
    const char* text;
  };
  for (const Label& l : {Label{6, "Data Directory.:"}, Label{7, "Restore Disk...:"}}) {
    EXPECT_EQ(display.RowIn(onDirectory, l.row).substr(6, 16), l.text);
    for (int c = 6; c < 22; ++c) EXPECT_EQ(display.AttrIn(onDirectory, l.row, c), frame) << l.row << "," << c;
  }
  // The directory without its outer blanks and its backslash, edited in the
  // input colour; the drive field still as first printed.
  EXPECT_EQ(display.RowIn(onDirectory, 6).substr(23, 11), "C:\\COMPANY ");
  EXPECT_EQ(display.AttrIn(onDirectory, 6, 23), input);
  EXPECT_EQ(display.RowIn(onDirectory, 7).substr(23, 4), "A:\\ ");
  EXPECT_EQ(display.AttrIn(onDirectory, 7, 23), frame);
  // On the drive field the directory stands in the body colour.
  EXPECT_EQ(display.RowIn(onDrive, 6).substr(23, 11), "C:\\COMPANY ");
  for (int c = 23; c < 63; ++c) EXPECT_EQ(display.AttrIn(onDrive, 6, c), body) << c;
  EXPECT_EQ(display.AttrIn(onDrive, 7, 23), input);
  // Gone again: the bar and the window put back what lay beneath.
  EXPECT_EQ(ScreenDumpText(), before);
}
