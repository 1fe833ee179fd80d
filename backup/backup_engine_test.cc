// The backup run's refusals, messages and failures: empty data
// directories, the space check, the prompts, and every fatal end through
// the DOS fault switch.
#include <gtest/gtest.h>

#include "backup/engine_machine_test_support.h"
#include "backup/entry_header.h"
#include "backup/volume_header.h"

namespace {

class BackupRun : public EngineTest {
 protected:
  VolumeHeader HeaderOf(const fs::path& volume) {
    std::string bytes = ReadHost(volume);
    VolumeHeader h;
    EXPECT_GE(bytes.size(), static_cast<size_t>(VolumeHeaderSize));
    if (bytes.size() >= VolumeHeaderSize) ReadVolumeHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
    return h;
  }
  fs::path SavedSet() const { return root_ / "c" / "SAVE" / VolumeFileName; }
};

TEST_F(BackupRun, EmptyDataDirectory) {
  // Fixed target: message 530 before anything is written.
  RunEngine('b', "C:\\SAVE\\");
  EXPECT_TRUE(display_.SawBox("No files were found."));
  EXPECT_FALSE(fs::exists(SavedSet()));
  EXPECT_TRUE(display_.aPrompts.empty());

  // Diskette: erased, started, then message 530, leaving an empty set.
  display_.aBoxes.clear();
  WriteHost(DiskFolder(1) / "OLD.DAT", "old");
  RunEngine('b', "A:\\");
  ASSERT_EQ(display_.aBoxes.size(), 3u);
  EXPECT_NE(display_.aBoxes[0].find("The backup diskettes are erased"), std::string::npos);
  EXPECT_NE(display_.aBoxes[1].find("This diskette holds more than a backup set"), std::string::npos);
  EXPECT_NE(display_.aBoxes[2].find("No files were found."), std::string::npos);
  EXPECT_EQ(display_.aPrompts, std::vector<int>{1});
  EXPECT_FALSE(fs::exists(DiskFolder(1) / "OLD.DAT"));
  std::string set = ReadHost(DiskFolder(1) / VolumeFileName);
  ASSERT_EQ(set.size(), static_cast<size_t>(VolumeHeaderSize));
  VolumeHeader h = HeaderOf(DiskFolder(1) / VolumeFileName);
  EXPECT_EQ(h.iDiskNo, 1);
  EXPECT_EQ(h.lFirstEntry, 0);
  EXPECT_EQ(h.cLastDisk, 'Y');
}

TEST_F(BackupRun, SpaceCheckTakesTheSizesPlusTheMargin) {
  // 53600 bytes of data and 100000 of margin: 153600 free bytes are enough
  // (300 clusters of 512), one byte less of capacity is not.
  PutFile("MOX4A.DB", RandomBytes(50000, 1), 0x20, 2020, 1, 1, 0, 0, 0);
  PutFile("MOX4B.DB", RandomBytes(3600, 2), 0x20, 2020, 1, 1, 0, 0, 0);
  struct Case { int64_t capacity; bool passes; };
  for (const Case& c : {Case{153599, false}, Case{153600, true}}) {
    SCOPED_TRACE(c.capacity);
    dCapacity_ = c.capacity;
    InsertDisk(1);
    display_.aBoxes.clear();
    RunEngine('b', "D:\\");
    EXPECT_EQ(display_.SawBox("There is not enough free space"), !c.passes);
    EXPECT_EQ(fs::exists(root_ / "d" / VolumeFileName), c.passes);
  }
}

TEST_F(BackupRun, PromptRefusalsAndUnreadyDiskettes) {
  PutFile("MOX4A.DB", "data", 0x20, 2020, 1, 1, 0, 0, 0);
  WriteHost(DiskFolder(1) / "OLD.DAT", "old");

  // Esc at the first prompt: nothing erased, nothing written.
  display_.onPrompt = [](int) { return KeyWordEsc; };
  RunEngine('b', "A:\\");
  EXPECT_TRUE(fs::exists(DiskFolder(1) / "OLD.DAT"));
  EXPECT_FALSE(fs::exists(DiskFolder(1) / VolumeFileName));

  // No diskette in the drive at first: message 655 and the prompt again.
  int asked = 0;
  display_.aPrompts.clear();
  display_.onPrompt = [&](int disk) {
    InsertDisk(disk, ++asked > 1);  // the first answer finds no diskette
    return KeyWordEnter;
  };
  RunEngine('b', "A:\\");
  EXPECT_EQ(display_.CountBoxes("The diskette in this drive cannot be read."), 1);
  EXPECT_EQ(display_.aPrompts, (std::vector<int>{1, 1}));
  EXPECT_EQ(HeaderOf(DiskFolder(1) / VolumeFileName).cLastDisk, 'Y');
}

TEST_F(BackupRun, FileThatCannotBeOpenedIsLeftOut) {
  PutFile("MOX4A.DB", RandomBytes(1234567, 9), 0x20, 2020, 1, 1, 0, 0, 0);
  PutFile("MOX4B.DB", "second", 0x20, 2020, 1, 1, 0, 0, 0);
  DosFailNthCall(DosFaultCall::Open, 1);
  RunEngine('b', "C:\\SAVE\\");
  ASSERT_EQ(display_.aBoxes.size(), 1u);
  const std::string& box = display_.aBoxes[0];
  EXPECT_NE(box.find("Can Not Open C:\\DATA\\MOX4A.DB "), std::string::npos) << box;
  std::string set = ReadHost(SavedSet());
  EXPECT_EQ(set.size(), static_cast<size_t>(VolumeHeaderSize + 96 + 6 + 2));
  EXPECT_EQ(set.substr(VolumeHeaderSize, 8), "MOX4B.DB");
  // The file left out keeps its archive bit.
  uint16_t attrib = 0;
  DosGetAttributes("C:\\DATA\\MOX4A.DB", &attrib);
  EXPECT_EQ(attrib, 0x20);
}

// Another program changes a file's attributes after the listing, just
// before the copy opens it: the entry holds them as the file has them when
// it is opened.
void HideMox4bAtItsOpen(const char* call, const char* path, void*) {
  static bool done = false;
  if (std::string(call) != "status" || std::string(path).find("MOX4B.DB") == std::string::npos) return;
  if (done) return;
  done = true;
  DosSetAttributes(path, DosAttrHidden | DosAttrArchive);
}

TEST_F(BackupRun, AnEntryHoldsTheAttributesTheFileHasWhenOpened) {
  PutFile("MOX4A.DB", "first", 0x20, 2020, 1, 1, 0, 0, 0);
  PutFile("MOX4B.DB", "second", 0x20, 2020, 1, 1, 0, 0, 0);
  DosSetCallHook(&HideMox4bAtItsOpen, nullptr);
  RunEngine('b', "C:\\SAVE\\");
  DosSetCallHook(nullptr, nullptr);
  std::string set = ReadHost(SavedSet());
  ASSERT_EQ(set.size(), static_cast<size_t>(VolumeHeaderSize + 2 * (96 + 2) + 5 + 6));
  EntryHeader a, b;
  ReadEntryHeader(reinterpret_cast<const uint8_t*>(set.data()) + VolumeHeaderSize, &a);
  ReadEntryHeader(reinterpret_cast<const uint8_t*>(set.data()) + VolumeHeaderSize + 96 + 5 + 2, &b);
  EXPECT_STREQ(a.caName, "MOX4A.DB");
  EXPECT_EQ(a.iAttrib, 0x20);
  EXPECT_STREQ(b.caName, "MOX4B.DB");
  EXPECT_EQ(b.iAttrib, DosAttrHidden | DosAttrArchive);
}

// Two files whose names differ only in case (the host tells them apart):
// each is read as itself, and the second, which the set could only give
// back over the first, is left out as one that cannot be opened.
TEST_F(BackupRun, NamesThatDifferOnlyInCase) {
  WriteHost(Data() / "MOX4A.DB", "upper");  // both read as archive set
  WriteHost(Data() / "Mox4a.db", "mixed");
  RunEngine('b', "C:\\SAVE\\");
  std::string set = ReadHost(SavedSet());
  ASSERT_EQ(set.size(), static_cast<size_t>(VolumeHeaderSize + 96 + 5 + 2));
  EXPECT_EQ(set.substr(VolumeHeaderSize, 9), std::string("MOX4A.DB\0", 9));
  // The file whose bytes are in the set has its archive bit cleared; the
  // one left out keeps it.
  const std::string saved = set.substr(VolumeHeaderSize + 96, 5);
  ASSERT_TRUE(saved == "upper" || saved == "mixed") << saved;
  // The box names the file left out, as the host spells it.
  EXPECT_EQ(display_.CountBoxes(saved == "upper" ? "Can Not Open C:\\DATA\\Mox4a.db " : "Can Not Open C:\\DATA\\MOX4A.DB "), 1);
  for (const char* name : {"MOX4A.DB", "Mox4a.db"}) {
    SCOPED_TRACE(name);
    std::string host = ReadHost(Data() / name);
    uint16_t attrib = 0;
    std::string path = std::string("C:\\DATA\\") + name;
    ASSERT_EQ(DosGetAttributes(path.c_str(), &attrib), DosOk);
    EXPECT_EQ(attrib, host == saved ? 0x00 : 0x20);
  }
}

// A data file of 2 GiB or more does not fit the format's sizes: it is
// named in a box of its own and left out, the others are backed up, and the
// space check does not count it.
TEST_F(BackupRun, AFileTooLargeForASetIsLeftOutAndTheRunGoesOn) {
  PutFile("MOX4A.DB", "small", 0x20, 2020, 1, 1, 0, 0, 0);
  WriteHost(Data() / "MOX4HUGE.DB", "");
  fs::resize_file(Data() / "MOX4HUGE.DB", uintmax_t{1} << 31);  // sparse
  RunEngine('b', "C:\\SAVE\\");
  ASSERT_EQ(display_.aBoxes.size(), 1u);
  EXPECT_NE(display_.aBoxes[0].find(" C:\\DATA\\MOX4HUGE.DB is too large for a backup set "), std::string::npos)
      << display_.aBoxes[0];
  std::string set = ReadHost(SavedSet());
  ASSERT_EQ(set.size(), static_cast<size_t>(VolumeHeaderSize + 96 + 5 + 2));
  EXPECT_EQ(set.substr(VolumeHeaderSize, 8), "MOX4A.DB");
}

TEST_F(BackupRun, ProgressAndPromptTexts) {
  diskCapacity_ = 1000000;
  InsertDisk(1);
  PutFile("MOX4A.DB", RandomBytes(1234567, 9), 0x20, 2020, 1, 1, 0, 0, 0);
  RunEngine('b', "A:\\");
  ASSERT_EQ(display_.aPromptScreens.size(), 2u);
  const std::string& screen = display_.aPromptScreens[1];
  // "%-30s  %-10s": the 16-character path padded to 30, two blanks, the size.
  std::string line = "Backup: C:\\DATA\\MOX4A.DB" + std::string(14 + 2, ' ') + "1,234,567 ";
  EXPECT_NE(screen.find(line), std::string::npos) << screen;
  EXPECT_NE(screen.find("Insert backup disk number 2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Strike any key when ready..."), std::string::npos) << screen;
}

// Every fatal end: its text in the error box, exit status 1.
TEST_F(BackupRun, FatalFailures) {
  struct Case {
    const char* what;
    const char* faults;
    int64_t dataBytes;
    const char* drive;
    const char* text;
    bool setInPlace = false;  // the set is there, but its name may not be on the medium
  };
  const Case cases[] = {
      {"volume not created", "create:1:fail", 100, "C:\\SAVE\\", "Can Not Create C:.SAVE.KOP4BACK"},
      {"header write short", "write:1:short", 100, "C:\\SAVE\\", "Write error for file C:.SAVE.KOP4BACK"},
      {"fixed target full in the buffer", "write:2:short", 100000, "C:\\SAVE\\", "Write Error C:.SAVE.KOP4BACK"},
      {"fixed target full in the final flush", "write:2:short", 1000, "C:\\SAVE\\",
       "Write error C:.SAVE.KOP4BACK"},
      {"source read", "read:1:fail", 1000, "C:\\SAVE\\", "Read Error File C:.DATA.MOX4A.DB"},
      {"source close", "close:1:fail", 1000, "C:\\SAVE\\", "Error closing C:.DATA.MOX4A.DB"},
      {"header seek", "seek:1:fail", 1000, "C:\\SAVE\\", "Lseek error for file C:.SAVE.KOP4BACK"},
      {"flush to the medium", "commit:1:fail", 1000, "C:\\SAVE\\", "Write error for file C:.SAVE.KOP4BACK"},
      {"the set's new name not flushed", "commit:2:fail", 1000, "C:\\SAVE\\",
       "Write error for file C:.SAVE.KOP4BACK", true},
      {"volume close", "close:2:fail", 1000, "C:\\SAVE\\", "Error in closing C:.SAVE.KOP4BACK"},
      {"diskette volume not created", "create:1:fail", 1000, "A:\\", "Can Not Create A:.KOP4BACK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    PutFile("MOX4A.DB", RandomBytes(static_cast<size_t>(c.dataBytes), 3), 0x20, 2020, 1, 1, 0, 0, 0);
    display_.bEchoBoxes = true;
    EXPECT_EXIT(
        {
          std::string error;
          if (!DosSetFaults(c.faults, error)) std::_Exit(50);
          RunEngine('b', c.drive);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), c.text);
    // The source is never touched by a failed run, not even its archive
    // bit, and a directory target is left without a partial set.
    EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), RandomBytes(static_cast<size_t>(c.dataBytes), 3));
    uint16_t attrib = 0;
    EXPECT_EQ(DosGetAttributes("C:\\DATA\\MOX4A.DB", &attrib), DosOk);
    EXPECT_EQ(attrib, 0x20);
    if (c.drive[0] == 'C') {
      EXPECT_EQ(HostNames(root_ / "c" / "SAVE"),
                c.setInPlace ? std::vector<std::string>{VolumeFileName} : std::vector<std::string>{});
    }
  }
}

// A run into a directory that breaks off leaves the set of the run before
// as it was, and nothing else.
TEST_F(BackupRun, FixedTargetFullKeepsTheSetOfTheRunBefore) {
  PutFile("MOX4A.DB", "yesterday", 0x20, 2020, 1, 1, 0, 0, 0);
  RunEngine('b', "C:\\SAVE\\");
  const std::string before = ReadHost(SavedSet());
  ASSERT_EQ(HeaderOf(SavedSet()).cLastDisk, 'Y');
  PutFile("MOX4A.DB", RandomBytes(100000, 4), 0x20, 2020, 1, 1, 0, 0, 0);
  display_.bEchoBoxes = true;
  EXPECT_EXIT(
      {
        DosShortNthWrite(2, 5000);
        RunEngine('b', "C:\\SAVE\\");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "Write Error C:.SAVE.KOP4BACK");
  EXPECT_EQ(ReadHost(SavedSet()), before);
  EXPECT_EQ(HostNames(root_ / "c" / "SAVE"), std::vector<std::string>{VolumeFileName});
}

// A set before that is read-only, or a folder where the set goes, refuses
// the new set at its start and stays as it is.
TEST_F(BackupRun, SetThatCannotBeReplacedRefusesTheNewOne) {
  PutFile("MOX4A.DB", "data", 0x20, 2020, 1, 1, 0, 0, 0);
  display_.bEchoBoxes = true;
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "read-only set");
    fs::remove_all(root_ / "c" / "SAVE");
    if (folder) {
      fs::create_directories(SavedSet());
    } else {
      WriteHost(SavedSet(), "old set");
      ASSERT_EQ(DosSetAttributes("C:\\SAVE\\KOP4BACK.@@@", 0x01), DosOk);
    }
    EXPECT_EXIT(
        {
          RunEngine('b', "C:\\SAVE\\");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "Can Not Create C:.SAVE.KOP4BACK");
    EXPECT_EQ(HostNames(root_ / "c" / "SAVE"),
              std::vector<std::string>{std::string(VolumeFileName) + (folder ? "/" : "")});
    if (!folder) {
      EXPECT_EQ(ReadHost(SavedSet()), "old set");
    }
  }
}

// Esc for a later disk: the finished disk stays, no volume file is open,
// and the next write or seek ends the run with status 1 without touching
// any other file.
TEST_F(BackupRun, RefusedLaterDiskEndsTheRunCleanly) {
  diskCapacity_ = 40000;
  InsertDisk(1);
  PutFile("MOX4A.DB", RandomBytes(60000, 5), 0x20, 2020, 1, 1, 0, 0, 0);
  PutFile("MOX4B.DB", RandomBytes(60000, 6), 0x20, 2020, 1, 1, 0, 0, 0);
  display_.bEchoBoxes = true;
  display_.onPrompt = [this](int disk) {
    if (disk > 1) return KeyWordEsc;
    InsertDisk(disk);
    return KeyWordEnter;
  };
  EXPECT_EXIT(
      {
        RunEngine('b', "A:\\");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "(Write Error|Lseek error for file) A:.KOP4BACK");
  VolumeHeader h = HeaderOf(DiskFolder(1) / VolumeFileName);
  EXPECT_EQ(h.cLastDisk, 'N');
  EXPECT_EQ(h.lFirstEntry, 78);
  EXPECT_FALSE(fs::exists(DiskFolder(2) / VolumeFileName));
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), RandomBytes(60000, 5));
  EXPECT_EQ(ReadHost(Data() / "MOX4B.DB"), RandomBytes(60000, 6));
}

// At the prompts for disks 2 and 3 a disk of this set is still in the drive:
// it is named, kept, and the disk is asked for again. A disk 1 of an older
// set, and a disk whose number is no earlier one, are erased as before.
TEST_F(BackupRun, ADisketteOfTheSetBeingMadeIsNeverErased) {
  diskCapacity_ = 40000;
  InsertDisk(1);
  PutFile("MOX4A.DB", RandomBytes(100000, 7), 0x20, 2020, 1, 1, 0, 0, 0);
  // Disk 3 holds disk 1 of a set made earlier; disk 4 (not needed) nothing.
  uint8_t older[VolumeHeaderSize];
  WriteVolumeHeader(MakeProvisionalHeader(1, 1000, 'N'), older);
  WriteHost(DiskFolder(3) / VolumeFileName, std::string(reinterpret_cast<char*>(older), VolumeHeaderSize));
  std::vector<int> inserted;
  display_.onPrompt = [&](int disk) {
    // The first time disk 2 and disk 3 are asked for, the operator leaves
    // the disk before in the drive.
    bool stale = std::count(display_.aPrompts.begin(), display_.aPrompts.end(), disk) == 1 && disk > 1;
    inserted.push_back(stale ? disk - 1 : disk);
    InsertDisk(inserted.back());
    return KeyWordEnter;
  };
  RunEngine('b', "A:\\");
  EXPECT_EQ(inserted, (std::vector<int>{1, 1, 2, 2, 3}));
  EXPECT_EQ(display_.CountBoxes("This diskette is disk 1 of the backup being made."), 1);
  EXPECT_EQ(display_.CountBoxes("This diskette is disk 2 of the backup being made."), 1);
  EXPECT_TRUE(display_.SawBox("Insert disk 3."));
  for (int disk = 1; disk <= 3; ++disk) {
    VolumeHeader h = HeaderOf(DiskFolder(disk) / VolumeFileName);
    EXPECT_EQ(h.iDiskNo, disk);
    EXPECT_EQ(h.cLastDisk, disk == 3 ? 'Y' : 'N');
  }

  // The set reads back whole.
  ASSERT_EQ(DosDelete("C:\\DATA\\MOX4A.DB"), DosOk);
  display_.onPrompt = [this](int disk) {
    InsertDisk(disk);
    return KeyWordEnter;
  };
  RunEngine('r', "A:\\");
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), RandomBytes(100000, 7));
}

// A diskette whose volume file cannot be read at the prompt for disk 2 may
// be disk 1: it is called unreadable, kept, and the disk asked for again.
TEST_F(BackupRun, ADisketteThatCannotBeCheckedIsNotErased) {
  diskCapacity_ = 40000;
  InsertDisk(1);
  PutFile("MOX4A.DB", RandomBytes(60000, 9), 0x20, 2020, 1, 1, 0, 0, 0);
  std::vector<int> inserted;
  display_.onPrompt = [&](int disk) {
    bool stale = disk == 2 && std::count(display_.aPrompts.begin(), display_.aPrompts.end(), 2) == 1;
    inserted.push_back(stale ? 1 : disk);
    InsertDisk(inserted.back());
    // The check's read of the volume file is the next read.
    if (stale) DosFailNthCall(DosFaultCall::Read, 1);
    return KeyWordEnter;
  };
  RunEngine('b', "A:\\");
  EXPECT_EQ(inserted, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(display_.CountBoxes("The diskette in this drive cannot be read."), 1);
  for (int disk = 1; disk <= 2; ++disk) {
    VolumeHeader h = HeaderOf(DiskFolder(disk) / VolumeFileName);
    EXPECT_EQ(h.iDiskNo, disk);
    EXPECT_EQ(h.cLastDisk, disk == 2 ? 'Y' : 'N');
  }
}

}  // namespace
