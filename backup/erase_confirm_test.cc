// The erase before a diskette backup: a diskette that holds more than a
// set of this program (any other file, any folder) is erased only after the
// operator says so in a box that counts what it holds; Esc keeps every
// file and asks for another diskette. An empty one, or one with only a set,
// is erased at once.
#include "backup/erase_confirm.h"

#include "backup/engine_machine_test_support.h"

namespace {

class EraseConfirm : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    PutFile("MOX4GNRL.DB", "books", AttribArchive, 2024, 1, 2, 3, 4, 6);
  }
  void PutOfficeFiles() {
    WriteHost(DiskFolder(1) / "letter.txt", "Dear Sir");
    WriteHost(DiskFolder(1) / "Documents" / "sub" / "deep.txt", "deep");
  }
  int EraseBoxes() const { return display_.CountBoxes("This diskette holds more than a backup set"); }
};

TEST_F(EraseConfirm, EscKeepsEveryFileAndAsksForAnotherDiskette) {
  PutOfficeFiles();
  display_.onEraseBox = [] { return KeyWordEsc; };
  int prompts = 0;
  display_.onPrompt = [&](int disk) { return ++prompts == 1 ? KeyWordEnter : KeyWordEsc; };
  RunEngine('b', "A:\\");
  ASSERT_EQ(EraseBoxes(), 1);
  EXPECT_TRUE(display_.SawBox("2 files and 2 folders."));
  EXPECT_TRUE(display_.SawBox("They will all be erased before the backup is written."));
  EXPECT_EQ(display_.aPrompts, (std::vector<int>{1, 1}));
  EXPECT_EQ(ReadHost(DiskFolder(1) / "letter.txt"), "Dear Sir");
  EXPECT_EQ(ReadHost(DiskFolder(1) / "Documents" / "sub" / "deep.txt"), "deep");
  EXPECT_FALSE(fs::exists(DiskFolder(1) / VolumeFileName));
}

TEST_F(EraseConfirm, EnterErasesThem) {
  PutOfficeFiles();
  RunEngine('b', "A:\\");
  EXPECT_EQ(EraseBoxes(), 1);
  EXPECT_EQ(HostNames(DiskFolder(1)), (std::vector<std::string>{VolumeFileName}));
}

TEST_F(EraseConfirm, AnEmptyDisketteOrOneWithOnlyASetGetsNoBox) {
  RunEngine('b', "A:\\");  // empty
  ASSERT_TRUE(fs::exists(DiskFolder(1) / VolumeFileName));
  RunEngine('b', "A:\\");  // the set just made
  EXPECT_EQ(EraseBoxes(), 0);
  EXPECT_EQ(HostNames(DiskFolder(1)), (std::vector<std::string>{VolumeFileName}));
  // A file of the set's name that holds no set is a file like any other.
  WriteHost(DiskFolder(1) / VolumeFileName, "not a set");
  RunEngine('b', "A:\\");
  EXPECT_TRUE(display_.SawBox("1 file and 0 folders."));
}

}  // namespace
