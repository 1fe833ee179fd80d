// The pieces the engines and the form share: digit grouping, directory
// creation, diskette erasure and test, and the error box.
#include <gtest/gtest.h>

#include <cstring>

#include "backup/disk_ready.h"
#include "backup/engine_machine_test_support.h"
#include "backup/ensure_directory.h"
#include "backup/erase_disk.h"
#include "backup/error_box.h"
#include "backup/group_digits.h"

namespace {

TEST(GroupDigits, CommasBetweenGroupsOfThree) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"0", "0"},
      {"123", "123"},
      {"1234", "1,234"},
      {"1234567", "1,234,567"},
      {"123456", "123,456"},
      {"-1234", "-1,234"},
      {"2147483647", "2,147,483,647"},
      {"-2147483648", "-2,147,483,648"},
      {"  98765 bytes", "  98,765 bytes"},
      {"3.14159", "3.14159"},   // the first digits are an integer part
      {".12345", ".12345"},     // digits after a point are not grouped
      {"abc", "abc"},
      {"", ""},
      {"12345678901234", "12345678901234"},  // would pass 14 characters
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.in);
    GroupDigits(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

class DiskHelpers : public EngineTest {};

TEST_F(DiskHelpers, EnsureDirectoryCreatesLevelByLevel) {
  EXPECT_EQ(EnsureDirectory("C:\\SAVE\\NEW\\SUB"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "c" / "SAVE" / "NEW" / "SUB"));
  EXPECT_EQ(EnsureDirectory(" c:/save/new/sub/ "), 1);  // the path as passed, spaces and all, is not there
  EXPECT_EQ(EnsureDirectory("C:\\SAVE\\NEW\\SUB\\"), 0);
  EXPECT_EQ(EnsureDirectory("C:\\DATA"), 0);
  WriteHost(root_ / "c" / "PLAIN.TXT", "x");
  EXPECT_EQ(EnsureDirectory("C:\\PLAIN.TXT"), 0);         // exists, as a file
  EXPECT_EQ(EnsureDirectory("C:\\PLAIN.TXT\\UNDER"), 1);  // cannot be made
  EXPECT_EQ(EnsureDirectory("Q:\\NOWHERE"), 1);
}

TEST_F(DiskHelpers, EraseDiskLeavesHiddenSystemAndReadOnlyEntries) {
  fs::path a = DiskFolder(1);
  WriteHost(a / "PLAIN.DAT", "1");
  WriteHost(a / "ARCHIVE.DAT", "2");
  WriteHost(a / "HIDDEN.DAT", "3");
  WriteHost(a / "SYSTEM.DAT", "4");
  WriteHost(a / "LOCKED.DAT", "5");
  WriteHost(a / "DEEP" / "ER" / "FILE.DAT", "6");
  WriteHost(a / "KEEPS" / "SECRET.DAT", "7");
  ASSERT_EQ(DosSetAttributes("A:\\ARCHIVE.DAT", 0x20), DosOk);
  ASSERT_EQ(DosSetAttributes("A:\\HIDDEN.DAT", 0x02), DosOk);
  ASSERT_EQ(DosSetAttributes("A:\\SYSTEM.DAT", 0x04), DosOk);
  ASSERT_EQ(DosSetAttributes("A:\\LOCKED.DAT", 0x01), DosOk);
  ASSERT_EQ(DosSetAttributes("A:\\KEEPS\\SECRET.DAT", 0x02), DosOk);
  EraseDisk("A:");
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(a)) left.push_back(fs::relative(e.path(), a).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"HIDDEN.DAT", "KEEPS", "KEEPS/SECRET.DAT", "LOCKED.DAT",
                                            "SYSTEM.DAT"}));
}

// A symbolic link in the diskette's folder is taken away, never gone
// through: what it points at, outside the diskette, stays as it was.
TEST_F(DiskHelpers, EraseDiskNeverReachesThroughALinkOutOfTheDiskette) {
  fs::path a = DiskFolder(1);
  fs::path outside = root_ / "elsewhere";
  WriteHost(outside / "PRECIOUS.DAT", "keep");
  WriteHost(outside / "SUB" / "DEEP.DAT", "keep too");
  WriteHost(a / "OLD.DAT", "old");
  fs::create_directory_symlink(outside, a / "LINKDIR");
  fs::create_symlink(outside / "PRECIOUS.DAT", a / "LINK.DAT");
  EraseDisk("A:");
  EXPECT_EQ(ReadHost(outside / "PRECIOUS.DAT"), "keep");
  EXPECT_EQ(ReadHost(outside / "SUB" / "DEEP.DAT"), "keep too");
  EXPECT_FALSE(fs::exists(a / "OLD.DAT"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(a / "LINK.DAT")));
  int handle = -1;
  EXPECT_NE(DosOpen("A:\\LINKDIR\\PRECIOUS.DAT", DosAccessRead, &handle), DosOk);
}

TEST_F(DiskHelpers, DiskReadyWhenTheDisketteCanBeRead) {
  EXPECT_TRUE(DiskReady('A'));
  EXPECT_TRUE(DiskReady('a'));
  EXPECT_FALSE(DiskReady('B'));  // no drive B: in the table
  EXPECT_FALSE(DiskReady('C'));  // not a diskette drive
  InsertDisk(1, false);
  EXPECT_FALSE(DiskReady('A'));
}

TEST_F(DiskHelpers, ErrorBoxIsCentredAndReturnsTheKey) {
  const char* text = "Write error for file C:\\SAVE\\KOP4BACK.@@@";  // 41 characters
  const char* lines[] = {text, PressAnyKeyLine, ""};
  PaintPattern();
  std::string before = ScreenDumpText();
  EXPECT_EQ(ErrorBox(lines), 13);
  ASSERT_EQ(display_.aBoxCells.size(), 1u);
  const std::string& cells = display_.aBoxCells[0];
  auto ch = [&](int r, int c) { return static_cast<uint8_t>(cells[(r * 80 + c) * 2]); };
  auto at = [&](int r, int c) { return static_cast<uint8_t>(cells[(r * 80 + c) * 2 + 1]); };
  // n = 2, w = 41: rows 10 to 16, columns 17 to 62, single frame.
  EXPECT_EQ(ch(10, 17), 0xDA);
  EXPECT_EQ(ch(10, 62), 0xBF);
  EXPECT_EQ(ch(16, 17), 0xC0);
  EXPECT_EQ(ch(16, 62), 0xD9);
  for (int i = 0; text[i]; ++i) EXPECT_EQ(ch(12, 19 + i), static_cast<uint8_t>(text[i]));
  EXPECT_EQ(ch(13, 19), 'P');
  EXPECT_EQ(at(12, 19), gRunSettings.caColourTable[9]);
  EXPECT_EQ(at(13, 19), gRunSettings.caColourTable[9]);
  // Gone afterwards, with the screen under it back.
  EXPECT_EQ(ScreenDumpText(), before);
}

// Allocation 1 is the box's window, 2 the buffer that shows it: either one
// failing leaves the screen as it was and no wait for a key.
TEST_F(DiskHelpers, ErrorBoxWithoutMemoryDoesNotWait) {
  const char* lines[] = {"Read error A:\\KOP4BACK.@@@", PressAnyKeyLine, nullptr};
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    PaintPattern();
    std::string before = ScreenDumpText();
    uint32_t free = LargestFreeBlockBytes();
    SetAllocationFailure(nth);
    EXPECT_EQ(ErrorBox(lines), 0);
    SetAllocationFailure(0);
    EXPECT_EQ(display_.iUnexpected, 0) << "no key was waited for";
    EXPECT_TRUE(display_.aBoxes.empty());
    EXPECT_EQ(ScreenDumpText(), before);
    EXPECT_EQ(LargestFreeBlockBytes(), free);
  }
}

}  // namespace
