#include "shell/company_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/allocator.h"
#include "platform/display/screen_dump.h"
#include "platform/pc/bios.h"
#include "screen/resource_file.h"
#include "screen/screen_machine_test_support.h"
#include "tests/scripted_display.h"

namespace {

void UseDataDirectory(const char* directory) {
  std::strncpy(gRunSettings.caDataDirectory, directory, sizeof gRunSettings.caDataDirectory - 1);
}

}  // namespace

// The demo company's record: the window's lines, the working date and the
// time in the colours the header takes from the colour table.
TEST(CompanyHeader, DrawsTheDemoCompany) {
  StartScreenMachine();
  UseDataDirectory(MOX4_DEMO_DATA_DIR);
  gRunSettings.lWorkingDate = 20240229;
  SetTickOverride(true, (14 * 3600 + 5 * 60 + 30) * 1193180ull / 65536);  // 14:05:30
  CompanyHeader();
  SetTickOverride(false, 0);
  EXPECT_EQ(RowChars(24), BannerLine());
  EXPECT_EQ(std::strlen(BannerLine()), 80u);
  EXPECT_EQ(ScreenAttrAt(24, 0), 0x12);  // byte 2
  EXPECT_EQ(RowChars(8).substr(25, 8), "02/29/24");
  EXPECT_EQ(RowChars(8).substr(47, 8), "02:05 PM");
  EXPECT_EQ(ScreenAttrAt(8, 47), 0x11);  // byte 1
  // 24 characters get (31 - 24) / 2 = 3 blanks before them, 17 get 7.
  EXPECT_EQ(RowChars(10).substr(25, 30), "   Harbour Lane Trading Co.   ");
  EXPECT_EQ(RowChars(13).substr(25, 30), "       Tel 0142 555 0199      ");
  EXPECT_EQ(ScreenCharAt(7, 23), 218);   // frame from column 23; column 22 is the shadow
  EXPECT_EQ(ScreenCharAt(14, 56), 217);
}

// No memory for the record file: the message, and only the banner stays.
TEST(CompanyHeader, NoMemoryStopsAfterTheBanner) {
  StartScreenMachine();
  ASSERT_EQ(OpenResourceFile(MOX4_PROGRAM_DIR "/Mox4Scr.dat"), 0);
  UseDataDirectory(MOX4_DEMO_DATA_DIR);
  ScriptedDisplay display({ScriptedDisplay::Key(WordEnter)});
  SetAllocationFailure(1);
  CompanyHeader();
  SetAllocationFailure(0);
  CloseResourceFile();
  EXPECT_TRUE(display.Showed("There is not enough memory to open a data file."));
  EXPECT_FALSE(display.bRanOut);
  EXPECT_EQ(RowChars(24), BannerLine());
  for (int row = 7; row <= 15; ++row) EXPECT_EQ(RowChars(row), std::string(80, ' ')) << row;
}
