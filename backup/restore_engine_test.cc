// The restore run's checks and failures: missing sets, wrong disks, other
// versions, streams that end early, checksum errors, names from the disk
// that are not plain file names, and every fatal end, with the file being
// replaced kept whole.
#include <gtest/gtest.h>

#include "backup/engine_machine_test_support.h"
#include "backup/entry_header.h"
#include "backup/set_checksum.h"
#include "backup/stream_entry_for_tests.h"
#include "backup/volume_header.h"

namespace {

struct CraftedEntry {
  std::string sName;
  std::string sBytes;
  uint16_t iAttrib = 0x20;
  bool bDirectory = false;
};

// A set written straight from the format, for names and damage the backup
// engine never writes.
std::string CraftStream(const std::vector<CraftedEntry>& entries) {
  std::string stream;
  for (const CraftedEntry& c : entries) {
    EntryHeader e;
    std::memset(e.caName, 0, sizeof e.caName);
    std::memcpy(e.caName, c.sName.data(), std::min<size_t>(c.sName.size(), EntryNameSize));
    e.iAttrib = c.iAttrib;
    uint16_t kind = c.bDirectory ? ModeDirectory : ModeRegular;
    e.sStatus = MakeFileStatus(2, ModeFromAttributes(kind, c.iAttrib, e.caName),
                               static_cast<int32_t>(c.sBytes.size()), 1600000000);
    e.lStoredLen = static_cast<int32_t>(c.sBytes.size());
    AppendStreamEntry(stream, e, c.sBytes, c.bDirectory);
  }
  return stream;
}

std::string VolumeBytes(int disk, char last, const std::string& slice, int16_t version = 2) {
  VolumeHeader h = MakeProvisionalHeader(disk, 1600000000, last);
  h.iVersion = version;
  h.lFirstEntry = slice.empty() ? 0 : VolumeHeaderSize;
  uint8_t b[VolumeHeaderSize];
  WriteVolumeHeader(h, b);
  return std::string(reinterpret_cast<char*>(b), VolumeHeaderSize) + slice;
}

class RestoreRun : public EngineTest {
 protected:
  fs::path Saved() const { return root_ / "c" / "SAVE" / VolumeFileName; }
  void WriteSaved(const std::string& bytes) { WriteHost(Saved(), bytes); }

  // Two files, backed up to C:\SAVE\ by the engine itself.
  void BackUpTwoFiles() {
    PutFile("MOX4A.DB", RandomBytes(5000, 1), 0x20, 2020, 1, 1, 10, 0, 0);
    PutFile("MOX4B.DB", RandomBytes(7000, 2), 0x20, 2020, 1, 1, 10, 0, 0);
    RunEngine('b', "C:\\SAVE\\");
    display_.aBoxes.clear();
  }
  // Two files on two diskettes of 40000 bytes.
  void BackUpOntoTwoDiskettes() {
    diskCapacity_ = 40000;
    InsertDisk(1);
    PutFile("MOX4A.DB", RandomBytes(30000, 1), 0x20, 2020, 1, 1, 10, 0, 0);
    PutFile("MOX4B.DB", RandomBytes(20000, 2), 0x20, 2020, 1, 1, 10, 0, 0);
    RunEngine('b', "A:\\");
    ASSERT_TRUE(fs::exists(DiskFolder(2) / VolumeFileName));
    ASSERT_FALSE(fs::exists(DiskFolder(3) / VolumeFileName));
    display_.aBoxes.clear();
    display_.aPrompts.clear();
  }
  void EmptyData() {
    for (const auto& e : fs::directory_iterator(Data())) fs::remove_all(e.path());
  }
  // The file that a failed restore must leave as it was.
  void PutOldFile() {
    EmptyData();
    PutFile("MOX4A.DB", "the old contents", 0x01, 2019, 5, 5, 5, 5, 4);
  }
  // A restore from C:\SAVE\ with these fault rules ends with status 1 and
  // a box matching the text.
  void ExpectFatalRestore(const char* faults, const char* text) {
    display_.bEchoBoxes = true;
    EXPECT_EXIT(
        {
          std::string error;
          if (!DosSetFaults(faults, error)) std::_Exit(50);
          RunEngine('r', "C:\\SAVE\\");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), text);
  }
  void ExpectOldFileKept() {
    EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "the old contents");
    EXPECT_FALSE(fs::exists(Data() / "KOP4REST.$$$"));
    // Nothing else is left behind, no temporary file under any name.
    EXPECT_EQ(HostNames(Data()), std::vector<std::string>{"MOX4A.DB"});
  }
};

TEST_F(RestoreRun, NoSetGivesMessage530WithoutAPrompt) {
  for (const char* drive : {"C:\\SAVE\\", "A:\\"}) {
    SCOPED_TRACE(drive);
    display_.aBoxes.clear();
    RunEngine('r', drive);
    EXPECT_TRUE(display_.SawBox("No files were found."));
    EXPECT_TRUE(display_.aPrompts.empty());
  }
}

TEST_F(RestoreRun, WrongDiskIsAskedForAgain) {
  BackUpOntoTwoDiskettes();
  EmptyData();
  int asked = 0;
  display_.onPrompt = [&](int disk) {
    InsertDisk(++asked == 1 ? 2 : disk);  // disk 2 in the drive when disk 1 is asked for
    return KeyWordEnter;
  };
  RunEngine('r', "A:\\");
  EXPECT_EQ(display_.CountBoxes(" This is NOT disk number 1 its 2 "), 1);
  EXPECT_EQ(display_.aPrompts, (std::vector<int>{1, 1, 2}));
  const std::string& screen = display_.aPromptScreens.back();
  std::string line = "Restoring: C:\\DATA\\MOX4A.DB" + std::string(14 + 2, ' ') + "30,000 ";
  EXPECT_NE(screen.find(line), std::string::npos) << screen;
  EXPECT_NE(screen.find("Insert Restore backup disk 2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Strike any key when ready..."), std::string::npos) << screen;
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), RandomBytes(30000, 1));
  EXPECT_EQ(ReadHost(Data() / "MOX4B.DB"), RandomBytes(20000, 2));
}

TEST_F(RestoreRun, UnopenableDisketteShowsMessage27AndAsksAgain) {
  BackUpOntoTwoDiskettes();
  EmptyData();
  DosFailNthCall(DosFaultCall::Open, 1);
  RunEngine('r', "A:\\");
  EXPECT_EQ(display_.CountBoxes("The backup file on this disk cannot be opened."), 1);
  EXPECT_EQ(display_.aPrompts, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(ReadHost(Data() / "MOX4B.DB"), RandomBytes(20000, 2));
}

// The operator strikes a key with the drive empty; the box that says so
// cannot be shown when the memory for its window (allocation 2 of the box)
// or for showing it (3) runs out. The prompt is then what the screen shows
// and what answers: Esc there refuses the disk. A box nobody could see
// would take the Esc and wait on for Enter.
TEST_F(RestoreRun, AnUnreadableDiskBoxWithoutMemoryLeavesThePromptAnswerable) {
  BackUpOntoTwoDiskettes();
  for (int nth : {0, 2, 3}) {
    SCOPED_TRACE(nth);
    EmptyData();
    display_.aBoxes.clear();
    InsertDisk(1);
    int asked = 0;
    display_.onPrompt = [&](int disk) {
      if (++asked == 1) {
        InsertDisk(disk, false);
        SetAllocationFailure(nth);
        return KeyWordEnter;
      }
      if (asked == 2) return KeyWordEsc;
      InsertDisk(disk);
      return KeyWordEnter;
    };
    RunEngine('r', "A:\\");
    SetAllocationFailure(0);
    EXPECT_EQ(asked, 2) << "Esc at the second prompt ended the run";
    EXPECT_EQ(display_.CountBoxes("cannot be read"), nth == 0 ? 1 : 0);
    EXPECT_TRUE(HostNames(Data()).empty());
  }
}

TEST_F(RestoreRun, FixedSourceThatCannotBeOpenedIsRetriedThenMessage27) {
  BackUpTwoFiles();
  EmptyData();
  // One failure: retried at once, the restore goes through without a word.
  DosFailNthCall(DosFaultCall::Open, 1);
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_TRUE(display_.aBoxes.empty());
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), RandomBytes(5000, 1));

  // It never opens: message 27 once, and the run ends.
  EmptyData();
  std::string error;
  ASSERT_TRUE(DosSetFaults("open:1:fail;open:2:fail;open:3:fail", error)) << error;
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_EQ(display_.CountBoxes("The backup file on this disk cannot be opened."), 1);
  EXPECT_EQ(display_.aBoxes.size(), 1u);
  EXPECT_FALSE(fs::exists(Data() / "MOX4A.DB"));
}

// Damage on disk 1 stops the restore with a box; the program goes on.
TEST_F(RestoreRun, DamagedSetsStopTheRun) {
  const std::string stream =
      CraftStream({{"MOX4A.DB", RandomBytes(3000, 7)}, {"MOX4B.DB", RandomBytes(4000, 8)}});
  const size_t second = EntryHeaderSize + 3000 + 2;
  struct Case {
    const char* what;
    std::string volume;
    const char* text;
    bool firstRestored;
  };
  const Case cases[] = {
      {"version 3", VolumeBytes(1, 'Y', stream, 3), "This disk was backed with version 3", false},
      {"short header", VolumeBytes(1, 'Y', stream).substr(0, 50), "Read error for file C:\\SAVE\\KOP4BACK.@@@",
       false},
      {"disk 2 in a directory", VolumeBytes(2, 'Y', stream), " This is NOT disk number 1 its 2 ", false},
      {"ending 50 bytes into a header", VolumeBytes(1, 'Y', stream.substr(0, second + 50)),
       " Unexpected EOF in C:\\SAVE\\KOP4BACK.@@@ ", true},
      {"ending before a checksum", VolumeBytes(1, 'Y', stream.substr(0, stream.size() - 2)),
       " Unexpected EOF in C:\\SAVE\\KOP4BACK.@@@", true},
      // No count of data bytes is negative: the rest of the stream cannot be
      // placed, and taking no data would restore an empty file as if sound.
      {"a negative data length", VolumeBytes(1, 'Y', stream.substr(0, second + 91) + "\xFF\xFF\xFF\xFF"
                                                     + stream.substr(second + 95)),
       " Damaged entry header in C:\\SAVE\\KOP4BACK.@@@ ", true},
      {"the lowest data length", VolumeBytes(1, 'Y', stream.substr(0, second + 91) + std::string("\0\0\0\x80", 4)
                                                     + stream.substr(second + 95)),
       " Damaged entry header in C:\\SAVE\\KOP4BACK.@@@ ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyData();
    display_.aBoxes.clear();
    WriteSaved(c.volume);
    RunEngine('r', "C:\\SAVE\\");
    // A run that put files in place and did not finish says where the
    // books before it are kept.
    ASSERT_EQ(display_.aBoxes.size(), c.firstRestored ? 2u : 1u);
    EXPECT_NE(display_.aBoxes[0].find(c.text), std::string::npos) << display_.aBoxes[0];
    if (c.firstRestored) {
      EXPECT_NE(display_.aBoxes[1].find(OperatorDisplay::BooksKeptText), std::string::npos) << display_.aBoxes[1];
    }
    EXPECT_EQ(fs::exists(Data() / "MOX4A.DB"), c.firstRestored);
    EXPECT_FALSE(fs::exists(Data() / "MOX4B.DB"));
    EXPECT_FALSE(fs::exists(Data() / "KOP4REST.$$$"));
  }
}

TEST_F(RestoreRun, ChecksumErrorIsReportedAndTheRunGoesOn) {
  BackUpTwoFiles();
  std::string set = ReadHost(Saved());
  set[VolumeHeaderSize + EntryHeaderSize + 1234] ^= 0x40;
  WriteSaved(set);
  EmptyData();
  RunEngine('r', "C:\\SAVE\\");
  ASSERT_EQ(display_.aBoxes.size(), 1u);
  EXPECT_NE(display_.aBoxes[0].find("CHECKSUM ERROR for file C:\\DATA\\MOX4A.DB"), std::string::npos);
  std::string damaged = RandomBytes(5000, 1);
  damaged[1234] ^= 0x40;
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), damaged);  // stays as written
  EXPECT_EQ(ReadHost(Data() / "MOX4B.DB"), RandomBytes(7000, 2));
}

// A damaged file never takes the place of a good one: the file there stays
// as it was (bytes, date, attributes) and the damaged copy goes beside it
// under a name no company file pattern matches; the box says where. With no
// file there, or none that can be kept beside, the copy is restored or
// dropped as the case needs.
TEST_F(RestoreRun, DamagedFileNeverReplacesAGoodOne) {
  struct Case {
    const char* what;
    const char* name;          // of the damaged entry
    bool existing;             // a good file of that name is there
    bool copyPlaceIsAFolder;   // a folder where the damaged copy would go
    const char* copyName;      // where the damaged copy ends up, or null
  };
  const Case cases[] = {
      {"over a good file", "MOX4VEND.DB", true, false, "MOX4VEND.BAD"},
      {"no file there", "MOX4VEND.DB", false, false, "MOX4VEND.DB"},
      {"a name without an extension", "MOX4VEND", true, false, "MOX4VEND.BAD"},
      {"a name that ends in .BAD", "MOX4VEND.BAD", true, false, "MOX4VEND.BAD.BAD"},
      {"no place beside it", "MOX4VEND.DB", true, true, nullptr},
  };
  const std::string good = RandomBytes(6000, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyData();
    display_.aBoxes.clear();
    std::string damaged = RandomBytes(6000, 12);
    std::string stream = CraftStream({{c.name, damaged}, {"MOX4NEXT.DB", "after"}});
    stream[EntryHeaderSize + 5000] ^= 0x10;
    damaged[5000] ^= 0x10;
    WriteSaved(VolumeBytes(1, 'Y', stream));
    if (c.existing) PutFile(c.name, good, 0x21, 2019, 3, 4, 5, 6, 8);
    std::map<std::string, FileImage> before = Snapshot("C:\\DATA");
    if (c.copyPlaceIsAFolder) fs::create_directories(Data() / "MOX4VEND.BAD");
    RunEngine('r', "C:\\SAVE\\");

    ASSERT_EQ(display_.aBoxes.size(), 1u);
    const std::string& box = display_.aBoxes[0];
    EXPECT_NE(box.find(std::string("CHECKSUM ERROR for file C:\\DATA\\") + c.name), std::string::npos) << box;
    if (c.existing) {
      EXPECT_NE(box.find("The file there is kept as it was."), std::string::npos) << box;
      std::map<std::string, FileImage> after = Snapshot("C:\\DATA");
      const FileImage& was = before[c.name];
      const FileImage& now = after[c.name];
      EXPECT_EQ(now.sBytes, good);
      EXPECT_EQ(now.iAttrib, was.iAttrib);
      EXPECT_EQ(now.iDate, was.iDate);
      EXPECT_EQ(now.iTime, was.iTime);
    }
    if (c.copyName != nullptr) {
      EXPECT_EQ(ReadHost(Data() / c.copyName), damaged);
      if (c.existing) {
        EXPECT_NE(box.find(std::string("Damaged copy: C:\\DATA\\") + c.copyName), std::string::npos) << box;
      }
    } else {
      EXPECT_EQ(box.find("Damaged copy"), std::string::npos) << box;
      EXPECT_TRUE(fs::is_directory(Data() / "MOX4VEND.BAD"));
    }
    // The run goes on, and leaves no temporary file.
    EXPECT_EQ(ReadHost(Data() / "MOX4NEXT.DB"), "after");
    for (const std::string& name : HostNames(Data())) EXPECT_EQ(name.find("$$"), std::string::npos) << name;
  }
}

// A directory entry named like a file that is there: the file is left as
// it was, attributes included, and the entry gets " Can't create %s ".
TEST_F(RestoreRun, DirectoryEntryNamedLikeAFileLeavesTheFileAlone) {
  WriteSaved(VolumeBytes(1, 'Y', CraftStream({{"MOX4A.DB", "", 0x17, true}, {"MOX4B.DB", "after"}})));
  PutFile("MOX4A.DB", "a file", 0x20, 2019, 1, 2, 3, 4, 6);
  RunEngine('r', "C:\\SAVE\\");
  ASSERT_EQ(display_.aBoxes.size(), 1u);
  EXPECT_NE(display_.aBoxes[0].find(" Can't create C:\\DATA\\MOX4A.DB "), std::string::npos) << display_.aBoxes[0];
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "a file");
  uint16_t attrib = 0;
  EXPECT_EQ(DosGetAttributes("C:\\DATA\\MOX4A.DB", &attrib), DosOk);
  EXPECT_EQ(attrib, 0x20);
  EXPECT_EQ(ReadHost(Data() / "MOX4B.DB"), "after");
}

// Names on the disk are outside input: anything but a plain file name is
// a file that cannot be created, and nothing appears outside the data
// directory.
TEST_F(RestoreRun, NamesThatAreNotPlainFileNamesAreRefused) {
  fs::create_directories(root_ / "c" / "DATA" / "SUB");
  const std::vector<CraftedEntry> bad = {
      {"..\\EVIL.DB", "evil1"},
      {"../EVIL.DB", "evil2"},
      {"SUB\\X.DB", "evil3"},
      {"SUB/X.DB", "evil4"},
      {"C:EVIL.DB", "evil5"},
      {"", "evil6"},
      {"..", "evil7"},
      {".", "evil8"},
      {"A\x01" "B.DB", "evil9"},
      {"MOX4*.DB", "evil10"},
      {std::string(47, 'N') + ".DB", "too long for the data directory"},
      {"..", "", 0x10, true},
      // Where the books before a restore are kept.
      {"KOP4UNDO.$$$", "a list of its own"},
      {"kop4undo", "", 0x10, true},
      {"KOP4UNDP", "evil11"},
      {"MOX4GOOD.DB", "good"},
  };
  WriteSaved(VolumeBytes(1, 'Y', CraftStream(bad)));
  PutFile("MOX4KEEP.DB", "keep", 0x20, 2020, 1, 1, 0, 0, 0);
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_EQ(display_.CountBoxes(" Can't create "), static_cast<int>(bad.size()) - 1);
  EXPECT_EQ(ReadHost(Data() / "MOX4GOOD.DB"), "good");
  EXPECT_EQ(ReadHost(Data() / "MOX4KEEP.DB"), "keep");
  // Nothing else anywhere in the tree.
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root_).string());
  }
  std::sort(files.begin(), files.end());
  // The list of the kept books names MOX4GOOD.DB as new.
  EXPECT_EQ(files, (std::vector<std::string>{"c/DATA/KOP4UNDO/KOP4UNDO.$$$", "c/DATA/MOX4GOOD.DB",
                                             "c/DATA/MOX4KEEP.DB", "c/SAVE/KOP4BACK.@@@"}));
}

// The old file stays where it is until the restored one takes its place in
// one step. A second spelling of the name beside it (the host tells case
// apart) is neither taken for it nor lost.
TEST_F(RestoreRun, ReplacingTakesTheExactNameAndKeepsTheOtherSpelling) {
  WriteSaved(VolumeBytes(1, 'Y', CraftStream({{"MOX4A.DB", "restored"}})));
  WriteHost(Data() / "MOX4A.DB", "old upper");
  WriteHost(Data() / "Mox4a.db", "old mixed");
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_TRUE(display_.aBoxes.empty());
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "restored");
  EXPECT_EQ(ReadHost(Data() / "Mox4a.db"), "old mixed");
  EXPECT_EQ(HostNames(Data()), (std::vector<std::string>{"MOX4A.DB", "Mox4a.db"}));
}

// Every end that is not fatal: the files of the set that could be put in
// place are there, the others in the data directory are untouched, and no
// temporary file is left.
TEST_F(RestoreRun, NoTemporaryFileIsLeftOnAnyEnd) {
  const std::string stream = CraftStream({{"MOX4A.DB", RandomBytes(3000, 7)},
                                          {"KOP4REST.$$1", "named like a temporary file"},
                                          {"MOX4B.DB", RandomBytes(4000, 8)}});
  const size_t last = stream.size() - (EntryHeaderSize + 4000 + 2);
  std::string damaged = stream;
  damaged[last + EntryHeaderSize + 10] ^= 0x01;
  const std::vector<std::string> all = {"KOP4REST.$$1", "MOX4A.DB", "MOX4B.DB", "NOTES.TXT"};
  const std::vector<std::string> allButB = {"KOP4REST.$$1", "MOX4A.DB", "NOTES.TXT"};
  struct Case {
    const char* what;
    std::string volume;
    bool directoryInTheWay;  // a directory MOX4B.DB where the last file goes
    const char* box;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"complete", VolumeBytes(1, 'Y', stream), false, nullptr, all},
      {"checksum error", VolumeBytes(1, 'Y', damaged), false, "CHECKSUM ERROR for file C:\\DATA\\MOX4B.DB", all},
      {"ending inside the last header", VolumeBytes(1, 'Y', stream.substr(0, last + 50)), false,
       " Unexpected EOF in ", allButB},
      {"ending before the last checksum", VolumeBytes(1, 'Y', stream.substr(0, stream.size() - 2)), false,
       " Unexpected EOF in ", allButB},
      {"ending between the last checksum bytes", VolumeBytes(1, 'Y', stream.substr(0, stream.size() - 1)),
       false, " Unexpected EOF in ", allButB},
      {"a directory in the way", VolumeBytes(1, 'Y', stream), true, " Can't create C:\\DATA\\MOX4B.DB ",
       {"KOP4REST.$$1", "MOX4A.DB", "MOX4B.DB/", "NOTES.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyData();
    display_.aBoxes.clear();
    PutFile("NOTES.TXT", "not in the set", 0x21, 2019, 1, 2, 3, 4, 6);
    if (c.directoryInTheWay) fs::create_directories(Data() / "MOX4B.DB");
    WriteSaved(c.volume);
    RunEngine('r', "C:\\SAVE\\");
    if (c.box == nullptr) {
      EXPECT_TRUE(display_.aBoxes.empty());
    } else {
      bool finished = c.names != allButB;
      ASSERT_EQ(display_.aBoxes.size(), finished ? 1u : 2u);
      EXPECT_NE(display_.aBoxes[0].find(c.box), std::string::npos) << display_.aBoxes[0];
      if (!finished) {
        EXPECT_NE(display_.aBoxes[1].find(OperatorDisplay::BooksKeptText), std::string::npos) << display_.aBoxes[1];
      }
    }
    EXPECT_EQ(HostNames(Data()), c.names);
    EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), RandomBytes(3000, 7));
    EXPECT_EQ(ReadHost(Data() / "KOP4REST.$$1"), "named like a temporary file");
    EXPECT_EQ(ReadHost(Data() / "NOTES.TXT"), "not in the set");
    uint16_t attrib = 0;
    EXPECT_EQ(DosGetAttributes("C:\\DATA\\NOTES.TXT", &attrib), DosOk);
    EXPECT_EQ(attrib, 0x21);
  }
}

TEST_F(RestoreRun, DirectoryEntriesAreMade) {
  WriteSaved(VolumeBytes(1, 'Y', CraftStream({{"SUBDIR", "", 0x10, true}, {"MOX4A.DB", "after"}})));
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_TRUE(display_.aBoxes.empty());
  EXPECT_TRUE(fs::is_directory(Data() / "SUBDIR"));
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "after");
}

// The run's own names (its lock file's and both temporary series', in
// either case) as entries of the set: each is refused with its box and its
// bytes are skipped; the files on either side of it are restored and
// nothing else changes. A directory entry into a data directory not there
// yet makes it.
TEST_F(RestoreRun, TheRunsOwnNamesAreRefusedAndAMissingDataDirectoryIsMade) {
  const CraftedEntry own[] = {
      {"KOP4LOCK.$$$", "lock"},       {"kop4lock.$$$", "lock, small letters"}, {"KOP4REST.$$$", "rest"},
      {"KOP4R001.$$$", "one"},        {"kop4r002.$$$", "two"},                 {"KOP4R1234.$$$", "past 999"},
      {"KOP4BACK.$$$", "a set"},      {"KOP4B007.$$$", "set seven"},           {"KOP4R003.$$$", "", 0x10, true},
  };
  for (const CraftedEntry& entry : own) {
    SCOPED_TRACE(entry.sName);
    EmptyData();
    display_.aBoxes.clear();
    PutFile("MOX4A.DB", "old a", 0x20, 2019, 5, 5, 5, 5, 4);
    PutFile("NOTES.TXT", "not in the set", 0x20, 2019, 5, 5, 5, 5, 4);
    WriteSaved(VolumeBytes(1, 'Y', CraftStream({{"MOX4A.DB", "a"}, entry, {"MOX4B.DB", "b"}})));
    RunEngine('r', "C:\\SAVE\\");
    ASSERT_EQ(display_.aBoxes.size(), 1u);
    std::string upper = entry.sName;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(display_.aBoxes[0].find(" Can't create C:\\DATA\\" + upper + " "), std::string::npos)
        << display_.aBoxes[0];
    EXPECT_EQ(HostNames(Data()), (std::vector<std::string>{"MOX4A.DB", "MOX4B.DB", "NOTES.TXT"}));
    EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "a");
    EXPECT_EQ(ReadHost(Data() / "MOX4B.DB"), "b");
    EXPECT_EQ(ReadHost(Data() / "NOTES.TXT"), "not in the set");
  }

  fs::remove_all(Data());
  display_.aBoxes.clear();
  WriteSaved(VolumeBytes(1, 'Y', CraftStream({{"SUBDIR", "", 0x10, true}, {"MOX4A.DB", "after"}})));
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_TRUE(display_.aBoxes.empty());
  EXPECT_TRUE(fs::is_directory(Data() / "SUBDIR"));
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "after");
}

// Every fatal end: its box, status 1, and the file being replaced intact.
TEST_F(RestoreRun, FatalFailuresKeepTheOldFile) {
  BackUpTwoFiles();
  const std::string good = ReadHost(Saved());
  struct Case {
    const char* what;
    const char* faults;
    std::string volume;
    const char* text;
  };
  const Case cases[] = {
      {"stream ends inside data", "", good.substr(0, VolumeHeaderSize + EntryHeaderSize + 100),
       "Unexpected EOF in C:.SAVE.KOP4BACK"},
      {"restored data not written", "write:1:fail", good, "Write error for file C:.DATA.MOX4A.DB"},
      {"restored data written short", "write:1:short", good, "Write error for file C:.DATA.MOX4A.DB"},
      {"restored file not flushed", "commit:1:fail", good, "Write error for file C:.DATA.MOX4A.DB"},
      {"volume read fails", "read:2:fail", good, "Read error C:.SAVE.KOP4BACK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutOldFile();
    WriteSaved(c.volume);
    ExpectFatalRestore(c.faults, c.text);
    ExpectOldFileKept();
  }
}

// Finished files are put in place in batches; a fatal end still leaves
// every file before the failure new and every one from it on old, with no
// temporary file left, whether the failure lies inside a batch or ends one.
TEST_F(RestoreRun, FilesPutInPlaceInBatchesStopWhereTheRunFailed) {
  constexpr int Files = 40;
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "MOX4%02d.DB", i);
    return std::string(text);
  };
  for (int i = 0; i < Files; ++i) PutFile(name(i), RandomBytes(100 + 50 * i, i), 0x20, 2020, 1, 1, 10, 0, 0);
  RunEngine('b', "C:\\SAVE\\");
  struct Case {
    const char* faults;
    int firstOld;  // the first file that keeps its old contents
    const char* text;
  };
  const Case cases[] = {
      {"write:30:fail", 29, "Write error for file C:.DATA.MOX429.DB"},
      {"commit:5:fail", 4, "Write error for file C:.DATA.MOX404.DB"},
      {"commit:17:fail", 16, "Write error for file C:.DATA.MOX416.DB"},
      {"close:20:fail", 19, ""},  // the line goes to the screen
  };
  display_.bEchoBoxes = true;
  // The calls counted are the restore's own.
  SetBooksKeeping(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    EmptyData();
    for (int i = 0; i < Files; ++i) PutFile(name(i), "old " + name(i), 0x20, 2019, 5, 5, 5, 5, 4);
    EXPECT_EXIT(
        {
          std::string error;
          if (!DosSetFaults(c.faults, error)) std::_Exit(50);
          RunEngine('r', "C:\\SAVE\\");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), c.text);
    for (int i = 0; i < Files; ++i) {
      std::string expected = i < c.firstOld ? RandomBytes(100 + 50 * i, i) : "old " + name(i);
      EXPECT_EQ(ReadHost(Data() / name(i)), expected) << name(i);
    }
    EXPECT_EQ(HostNames(Data()).size(), static_cast<size_t>(Files));
  }
}

// A file of the data directory that bears the temporary file's name is not
// taken for it, and a fatal end removes the one that was used.
TEST_F(RestoreRun, FatalEndBesideAFileNamedLikeTheTemporaryOne) {
  BackUpTwoFiles();
  PutOldFile();
  PutFile("KOP4REST.$$$", "mine", 0x20, 2019, 5, 5, 5, 5, 4);
  ExpectFatalRestore("write:1:fail", "Write error for file C:.DATA.MOX4A.DB");
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "the old contents");
  EXPECT_EQ(ReadHost(Data() / "KOP4REST.$$$"), "mine");
  EXPECT_EQ(HostNames(Data()), (std::vector<std::string>{"KOP4REST.$$$", "MOX4A.DB"}));
}

// The files are in place, but their new names may not have reached the
// medium: the run is not reported as a good one.
TEST_F(RestoreRun, FailedFlushOfTheDataDirectoryEndsWithStatus1) {
  BackUpTwoFiles();
  EmptyData();
  // Flushes: each restored file, then the data directory (the restore's
  // own, without those of the books it keeps).
  SetBooksKeeping(false);
  ExpectFatalRestore("commit:3:fail", "Write error for file C:.DATA ");
}

TEST_F(RestoreRun, FailedCloseOfARestoredFileEndsWithStatus1) {
  BackUpTwoFiles();
  PutOldFile();
  // Closes: none before the first restored file is finished.
  ExpectFatalRestore("close:1:fail", "");
  ExpectOldFileKept();
}

TEST_F(RestoreRun, LaterDiskFailuresEndWithStatus1) {
  BackUpOntoTwoDiskettes();
  std::string disk2 = ReadHost(DiskFolder(2) / VolumeFileName);
  struct Case {
    const char* what;
    bool refuse;
    std::string volume2;
    const char* text;
  };
  std::string version3 = disk2;
  version3[0] = 3;
  const Case cases[] = {
      {"Esc for disk 2", true, disk2, "Read error A:.KOP4BACK"},
      {"disk 2 of another version", false, version3, "This disk was backed with version 3"},
      {"disk 2 with a short header", false, disk2.substr(0, 20), "Read error for file A:.KOP4BACK"},
  };
  display_.bEchoBoxes = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutOldFile();
    WriteHost(DiskFolder(2) / VolumeFileName, c.volume2);
    display_.onPrompt = [&](int disk) {
      if (disk == 2 && c.refuse) return KeyWordEsc;
      InsertDisk(disk);
      return KeyWordEnter;
    };
    EXPECT_EXIT(
        {
          RunEngine('r', "A:\\");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), c.text);
    // MOX4A.DB runs over onto disk 2: it was being written and is kept.
    ExpectOldFileKept();
  }
}

}  // namespace

namespace {

// The DOS calls of a run that set attributes, flush a file or put one in
// place, in order.
void NoteOrder(const char* call, const char*, void* context) {
  std::string name = call;
  if (name == "setattr" || name == "commit" || name == "replace") static_cast<std::vector<std::string>*>(context)->push_back(name);
}

// A restored file has its attributes (read-only, hidden) before its bytes
// are flushed, so that both reach the medium before it takes its name;
// only the data directory is flushed after the names.
TEST_F(RestoreRun, AttributesAreGivenBeforeTheFlush) {
  PutFile("MOX4A.DB", RandomBytes(5000, 1), 0x21, 2020, 1, 1, 10, 0, 0);
  PutFile("MOX4B.DB", RandomBytes(7000, 2), 0x22, 2020, 1, 1, 10, 0, 0);
  RunEngine('b', "C:\\SAVE\\");
  display_.aBoxes.clear();
  EmptyData();
  std::vector<std::string> order;
  SetBooksKeeping(false);  // the restore's own calls, without those of the books it keeps
  DosSetCallHook(&NoteOrder, &order);
  RunEngine('r', "C:\\SAVE\\");
  DosSetCallHook(nullptr, nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"setattr", "setattr", "commit", "commit", "replace", "replace", "commit"}));
  uint16_t a = 0, b = 0;
  ASSERT_EQ(DosGetAttributes("C:\\DATA\\MOX4A.DB", &a), DosOk);
  ASSERT_EQ(DosGetAttributes("C:\\DATA\\MOX4B.DB", &b), DosOk);
  EXPECT_EQ(a, DosAttrReadOnly);
  EXPECT_EQ(b, DosAttrHidden);
}

// A run that ends after a read-only file got its attributes leaves its
// temporary file behind no more than any other.
TEST_F(RestoreRun, AReadOnlyFileThatIsNotFlushedLeavesNothing) {
  PutFile("MOX4A.DB", RandomBytes(5000, 1), 0x21, 2020, 1, 1, 10, 0, 0);
  RunEngine('b', "C:\\SAVE\\");
  PutOldFile();
  ExpectFatalRestore("commit:1:fail", "Write error for file C:.DATA.MOX4A.DB");
  ExpectOldFileKept();
}

// A data directory that fills up ends the run with the write error and,
// below it, why.
TEST_F(RestoreRun, AFullDataDirectorySaysTheDiskIsFull) {
  BackUpTwoFiles();
  for (const char* faults : {"full:C:1000", "full:C:0", "write:1:fail=39"}) {
    SCOPED_TRACE(faults);
    PutOldFile();
    ExpectFatalRestore(faults, "Write error for file C:.DATA.MOX4A.DB(.|\n)*The disk is full[.]");
    ExpectOldFileKept();
  }
}

}  // namespace
