// Backups onto emulated diskettes of several sizes and into a directory,
// checked byte for byte on the disks, then restored into an empty data
// directory and over read-only files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <iterator>
#include <random>

#include "backup/engine_machine_test_support.h"
#include "backup/entry_header.h"
#include "backup/set_checksum.h"
#include "backup/volume_header.h"
#include "common/little_endian.h"

namespace {

struct SourceFile {
  const char* name;
  int64_t size;  // negative: relative to the disk's stream share, see below
  uint16_t attrib;
  int year, month, day, hour, minute, second;
};

// What the disks hold, read back independently of the engines.
struct SetLayout {
  int iDisks = 0;
  bool bHeaderCut = false;    // an entry header begins on one disk, ends on the next
  bool bChecksumCut = false;  // the two checksum bytes lie on different disks
  bool bMiddleWithoutEntry = false;
  std::vector<std::string> aNames;
};

class RoundTrip : public EngineTest {
 protected:
  // The files, in the order the directory search gives them. With a
  // diskette of capacity C every disk takes C - 78 stream bytes, so the
  // sizes here put the second entry's header across the first cut and its
  // checksum across the sixth.
  // On disk 1 hidden files that survived the erasure take their room.
  std::vector<SourceFile> Files(int64_t capacity, int64_t survivors = 0) {
    int64_t d = capacity - VolumeHeaderSize;
    return {
        {"MOX4A01.DB", d - survivors - 98 - 40, 0x20, 2021, 7, 1, 12, 0, 0},
        {"MOX4A02.DB", 5 * d - 57, 0x21, 1995, 10, 29, 2, 30, 0},
        {"MOX4A03.DB", 0, 0x00, 1980, 1, 1, 0, 0, 0},
        {"mox4a04.db", 2048, 0x22, 2037, 12, 31, 23, 59, 58},
        {"MOX4A05.DB", 96, 0x24, 2020, 1, 15, 8, 15, 30},
        {"Mox4A06.Db", 12345, 0x01, 2021, 3, 28, 3, 30, 0},
    };
  }
  int64_t survivors_ = 0;
  std::map<int, int64_t> diskSurvivors_;  // bytes of hidden files kept on disk n

  // Puts a hidden file of n bytes on disk `disk`; the erasure leaves it.
  void PutHiddenFileOnDisk(int disk, int64_t n) {
    WriteHost(DiskFolder(disk) / "KEEP.SYS", std::string(static_cast<size_t>(n), 'k'));
    InsertDisk(disk);
    ASSERT_EQ(DosSetAttributes("A:\\KEEP.SYS", 0x02), DosOk);
    InsertDisk(1);
    diskSurvivors_[disk] = n;
  }

  void MakeDataDirectory(const std::vector<SourceFile>& files) {
    uint32_t seed = 1;
    for (const SourceFile& f : files) {
      PutFile(f.name, RandomBytes(static_cast<size_t>(f.size), seed++), f.attrib, f.year, f.month, f.day,
              f.hour, f.minute, f.second);
    }
    // Not company data files: left out of the set.
    PutFile("NOTES.TXT", "notes", 0x20, 2020, 1, 1, 0, 0, 0);
    PutFile("MOX4A07.DB.BAK", "old", 0x20, 2020, 1, 1, 0, 0, 0);
    fs::create_directories(Data() / "MOX4DIR.DB");
  }

  // Reads the volume files disk by disk, checks every stored field against
  // the source files, and reports where the disks cut the stream.
  SetLayout CheckSet(const std::vector<fs::path>& volumes,
                     const std::map<std::string, FileImage>& before) {
    SetLayout layout;
    layout.iDisks = static_cast<int>(volumes.size());
    std::string stream;
    std::vector<size_t> diskStart;
    std::vector<VolumeHeader> headers;
    for (size_t k = 0; k < volumes.size(); ++k) {
      std::string bytes = ReadHost(volumes[k]);
      EXPECT_GE(bytes.size(), static_cast<size_t>(VolumeHeaderSize));
      if (bytes.size() < VolumeHeaderSize) return layout;
      VolumeHeader h;
      ReadVolumeHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
      EXPECT_EQ(h.iVersion, 2);
      EXPECT_EQ(h.iDiskNo, static_cast<int>(k + 1));
      EXPECT_EQ(h.cLastDisk, k + 1 == volumes.size() ? 'Y' : 'N');
      EXPECT_NEAR(h.lStarted, EngineClock(), 600);
      for (uint8_t b : h.caReserved) EXPECT_EQ(b, 0);
      if (k + 1 < volumes.size() && diskCapacity_ > 0) {
        int64_t kept = (k == 0 ? survivors_ : 0) + (diskSurvivors_.count(k + 1) ? diskSurvivors_.at(k + 1) : 0);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), diskCapacity_ - kept)
            << "disk " << k + 1 << " not full";
      }
      headers.push_back(h);
      diskStart.push_back(stream.size());
      stream += bytes.substr(VolumeHeaderSize);
    }
    diskStart.push_back(stream.size());
    auto diskOf = [&](size_t position) {
      size_t k = 0;
      while (k + 1 < diskStart.size() - 1 && position >= diskStart[k + 1]) ++k;
      return k;
    };
    std::vector<int32_t> firstEntry(volumes.size(), 0);
    size_t at = 0;
    while (at < stream.size()) {
      EXPECT_LE(at + EntryHeaderSize, stream.size());
      if (at + EntryHeaderSize > stream.size()) break;
      const uint8_t* raw = reinterpret_cast<const uint8_t*>(stream.data()) + at;
      EntryHeader e;
      ReadEntryHeader(raw, &e);
      size_t k = diskOf(at);
      if (firstEntry[k] == 0) firstEntry[k] = static_cast<int32_t>(VolumeHeaderSize + at - diskStart[k]);
      if (diskOf(at + EntryHeaderSize - 1) != k) layout.bHeaderCut = true;
      // The name: upper case, terminated, zero after the terminator.
      size_t length = std::strlen(e.caName);
      for (size_t i = length; i < EntryNameSize; ++i) EXPECT_EQ(raw[i], 0);
      layout.aNames.push_back(e.caName);
      auto source = before.find(e.caName);
      EXPECT_NE(source, before.end()) << e.caName;
      if (source == before.end()) return layout;
      const FileImage& f = source->second;
      EXPECT_EQ(e.iAttrib, f.iAttrib) << e.caName;
      EXPECT_NEAR(e.lSaved, EngineClock(), 600);
      EXPECT_EQ(e.sStatus.iDevice, 2);
      EXPECT_EQ(e.sStatus.iRDevice, 2);
      EXPECT_EQ(e.sStatus.iInode, 0);
      EXPECT_EQ(e.sStatus.iLinks, 1);
      EXPECT_EQ(e.sStatus.iUser, 0);
      EXPECT_EQ(e.sStatus.iGroup, 0);
      EXPECT_EQ(e.sStatus.iMode, ModeFromAttributes(ModeRegular, f.iAttrib, e.caName));
      EXPECT_EQ(e.sStatus.lSize, static_cast<int32_t>(f.sBytes.size()));
      EXPECT_EQ(e.lStoredLen, e.sStatus.lSize);
      EXPECT_EQ(e.cPacked, 'N');
      uint16_t date = 0, time = 0;
      DosPackDateTime(ModifiedSeconds(e), &date, &time);
      EXPECT_EQ(date, f.iDate) << e.caName;
      EXPECT_EQ(time, f.iTime) << e.caName;
      EXPECT_EQ(e.sStatus.lAccessed, e.sStatus.lModified);
      EXPECT_EQ(e.sStatus.lChanged, e.sStatus.lModified);
      at += EntryHeaderSize;
      EXPECT_EQ(stream.substr(at, f.sBytes.size()), f.sBytes) << e.caName;
      at += f.sBytes.size();
      uint16_t sum = AddToChecksum(0, reinterpret_cast<const uint8_t*>(f.sBytes.data()), f.sBytes.size());
      EXPECT_EQ(GetLittle16(reinterpret_cast<const uint8_t*>(stream.data()) + at), sum) << e.caName;
      if (diskOf(at) != diskOf(at + 1)) layout.bChecksumCut = true;
      at += ChecksumSize;
    }
    EXPECT_EQ(at, stream.size()) << "bytes after the last entry";
    for (size_t k = 0; k < volumes.size(); ++k) {
      EXPECT_EQ(headers[k].lFirstEntry, firstEntry[k]) << "disk " << k + 1;
      if (k > 0 && k + 1 < volumes.size() && firstEntry[k] == 0) layout.bMiddleWithoutEntry = true;
    }
    return layout;
  }

  std::vector<fs::path> DiskVolumes() {
    std::vector<fs::path> out;
    for (int k = 1; fs::exists(DiskFolder(k) / VolumeFileName); ++k) out.push_back(DiskFolder(k) / VolumeFileName);
    return out;
  }

  // What a restore must give back: the bytes, date and time, and the
  // attributes without the archive bit.
  static void ExpectRestored(const std::map<std::string, FileImage>& before,
                             const std::map<std::string, FileImage>& after) {
    for (const auto& [name, f] : before) {
      if (name == "NOTES.TXT" || name == "MOX4A07.DB.BAK" || name == "MOX4DIR.DB") continue;
      auto it = after.find(name);
      ASSERT_NE(it, after.end()) << name;
      EXPECT_TRUE(it->second.sBytes == f.sBytes) << name;
      EXPECT_EQ(it->second.iAttrib, f.iAttrib & ~0x20) << name;
      EXPECT_EQ(it->second.iDate, f.iDate) << name;
      EXPECT_EQ(it->second.iTime, f.iTime) << name;
    }
  }

  void EmptyDataDirectory() {
    for (const auto& entry : fs::directory_iterator(Data())) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
      fs::remove_all(entry.path());
    }
  }

  // Every company file made read-only with other contents.
  void SpoilDataDirectory(const std::map<std::string, FileImage>& before) {
    for (const auto& [name, f] : before) {
      if (name.rfind("MOX4", 0) != 0 || name == "MOX4DIR.DB") continue;
      std::string path = "C:\\DATA\\" + name;
      DosSetAttributes(path.c_str(), 0x20);
      std::string host;
      DosHostPath(path.c_str(), host);
      WriteHost(host, "spoilt");
      DosSetAttributes(path.c_str(), 0x01);
    }
  }
};

TEST_F(RoundTrip, DiskettesOfSeveralSizes) {
  struct Case { int64_t capacity; int disks; };
  // 215040 is a whole number of transfers: a disk fills exactly and the
  // next write finds no room at all.
  const Case cases[] = {{200000, 7}, {1457664, 1}, {215040, 6}, {40000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity));
    TearDown();
    diskCapacity_ = c.capacity;
    SetUp();
    // The designed cuts need the stream share of a 200000-byte disk; the
    // other capacities cut the same files elsewhere.
    display_.aPrompts.clear();
    std::vector<SourceFile> files = Files(200000, 4);
    MakeDataDirectory(files);
    // A hidden file on the first diskette survives the erasure; a plain one
    // does not.
    WriteHost(DiskFolder(1) / "OLD.TXT", "old");
    WriteHost(DiskFolder(1) / "KEEP.SYS", "keep");
    ASSERT_EQ(DosSetAttributes("A:\\KEEP.SYS", 0x02), DosOk);
    const auto before = Snapshot("C:\\DATA");

    RunEngine('b', "A:\\");
    EXPECT_TRUE(display_.SawBox("The backup diskettes are erased before use"));
    EXPECT_TRUE(display_.SawBox("1 file and 0 folders. "));
    EXPECT_EQ(display_.iUnexpected, 0);
    EXPECT_FALSE(fs::exists(DiskFolder(1) / "OLD.TXT"));
    EXPECT_EQ(ReadHost(DiskFolder(1) / "KEEP.SYS"), "keep");

    std::vector<fs::path> volumes = DiskVolumes();
    if (c.disks > 0) {
      EXPECT_EQ(static_cast<int>(volumes.size()), c.disks);
    }
    std::vector<int> expectedPrompts;
    for (size_t k = 1; k <= volumes.size(); ++k) expectedPrompts.push_back(static_cast<int>(k));
    EXPECT_EQ(display_.aPrompts, expectedPrompts);
    survivors_ = 4;  // KEEP.SYS
    SetLayout layout = CheckSet(volumes, before);
    EXPECT_EQ(layout.aNames, (std::vector<std::string>{"MOX4A01.DB", "MOX4A02.DB", "MOX4A03.DB", "MOX4A04.DB",
                                                       "MOX4A05.DB", "MOX4A06.DB"}));
    if (c.capacity == 200000) {
      EXPECT_TRUE(layout.bHeaderCut);
      EXPECT_TRUE(layout.bChecksumCut);
      EXPECT_TRUE(layout.bMiddleWithoutEntry);
    }

    // The source keeps its bytes and dates; the archive bit is cleared.
    const auto afterBackup = Snapshot("C:\\DATA");
    for (const auto& [name, f] : before) {
      const FileImage& now = afterBackup.at(name);
      EXPECT_EQ(now.sBytes, f.sBytes);
      EXPECT_EQ(now.iDate, f.iDate);
      EXPECT_EQ(now.iTime, f.iTime);
      bool company = name.rfind("MOX4", 0) == 0 && name != "MOX4A07.DB.BAK";
      EXPECT_EQ(now.iAttrib, company ? (f.iAttrib & ~0x20) : f.iAttrib) << name;
    }

    display_.aPrompts.clear();
    EmptyDataDirectory();
    RunEngine('r', "A:\\");
    EXPECT_EQ(display_.aPrompts, expectedPrompts);
    ExpectRestored(before, Snapshot("C:\\DATA"));
    EXPECT_FALSE(fs::exists(Data() / "KOP4REST.$$$"));

    SpoilDataDirectory(before);
    RunEngine('r', "A:\\");
    ExpectRestored(before, Snapshot("C:\\DATA"));
    EXPECT_EQ(display_.CountBoxes("Press any Key"), 0);
  }
}

// A clock set back between two prompts (a time sync) never makes a disk
// look started before the one before it, so the set restores whole without
// a word about another backup.
TEST_F(RoundTrip, AClockSetBackBetweenDisksStartsNoDiskBeforeTheOneBefore) {
  TearDown();
  diskCapacity_ = 200000;
  SetUp();
  static int32_t sNow;
  sNow = static_cast<int32_t>(std::time(nullptr));
  SetEngineClock([] { return sNow -= 100; });
  struct HostClockBack {
    ~HostClockBack() { SetEngineClock(nullptr); }
  } hostClockBack;
  MakeDataDirectory(Files(200000));
  const auto before = Snapshot("C:\\DATA");
  RunEngine('b', "A:\\");

  std::vector<fs::path> volumes = DiskVolumes();
  ASSERT_GE(volumes.size(), 3u);
  std::vector<int32_t> started;
  for (const fs::path& volume : volumes) {
    std::string bytes = ReadHost(volume);
    ASSERT_GE(bytes.size(), static_cast<size_t>(VolumeHeaderSize));
    VolumeHeader h;
    ReadVolumeHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
    started.push_back(h.lStarted);
  }
  for (size_t k = 1; k < started.size(); ++k) {
    EXPECT_GE(started[k], started[k - 1]) << "disk " << k + 1;
  }

  display_.aPrompts.clear();
  display_.aBoxes.clear();
  EmptyDataDirectory();
  RunEngine('r', "A:\\");
  std::vector<int> expectedPrompts;
  for (size_t k = 1; k <= volumes.size(); ++k) expectedPrompts.push_back(static_cast<int>(k));
  EXPECT_EQ(display_.aPrompts, expectedPrompts);
  EXPECT_EQ(display_.iUnexpected, 0);
  ExpectRestored(before, Snapshot("C:\\DATA"));
}

TEST_F(RoundTrip, FixedDirectoryNeedsNoPrompt) {
  MakeDataDirectory(Files(200000));
  const auto before = Snapshot("C:\\DATA");
  RunEngine('b', "C:\\SAVE\\");
  const auto between = Snapshot("C:\\DATA");
  RunEngine('b', "c:\\save");  // a second run replaces the set
  EXPECT_TRUE(display_.aPrompts.empty());
  EXPECT_TRUE(display_.aBoxes.empty());
  diskCapacity_ = -1;
  SetLayout layout = CheckSet({root_ / "c" / "SAVE" / VolumeFileName}, between);
  EXPECT_EQ(layout.iDisks, 1);
  EXPECT_EQ(layout.aNames.size(), 6u);

  EmptyDataDirectory();
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_TRUE(display_.aPrompts.empty());
  EXPECT_TRUE(display_.aBoxes.empty());
  ExpectRestored(before, Snapshot("C:\\DATA"));
}

// A diskette that takes almost all of a transfer leaves fewer than 2048
// bytes in the buffer: nothing goes to the next disk until the buffer has
// filled again, and the set still reads back whole.
TEST_F(RoundTrip, DiskFullWithLittleLeftInTheBuffer) {
  PutFile("MOX4A.DB", RandomBytes(100000, 1), 0x20, 2021, 6, 1, 9, 0, 0);
  PutFile("MOX4B.DB", RandomBytes(5000, 2), 0x20, 2021, 6, 1, 9, 0, 0);
  const auto before = Snapshot("C:\\DATA");
  // Write 1 is disk 1's header, write 2 its first transfer of 30642 bytes.
  DosShortNthWrite(2, 30542);
  RunEngine('b', "A:\\");
  std::vector<fs::path> volumes = DiskVolumes();
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(fs::file_size(volumes[0]), 78u + 30542u);
  diskCapacity_ = -1;  // disk 1 is short of its capacity here
  SetLayout layout = CheckSet(volumes, before);
  EXPECT_EQ(layout.aNames, (std::vector<std::string>{"MOX4A.DB", "MOX4B.DB"}));
  EmptyDataDirectory();
  RunEngine('r', "A:\\");
  ExpectRestored(before, Snapshot("C:\\DATA"));
}

TEST_F(RoundTrip, HostNamesKeepTheirSpellingWhenReplaced) {
  PutFile("Mox4Gnrl.db", "general", 0x20, 2022, 5, 6, 7, 8, 10);
  RunEngine('b', "C:\\SAVE\\");
  PutFile("Mox4Gnrl.db", "changed", 0x01, 2023, 1, 1, 0, 0, 0);
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_EQ(ReadHost(Data() / "Mox4Gnrl.db"), "general");
  EXPECT_EQ(HostNames(Data()), std::vector<std::string>{"Mox4Gnrl.db"});
}

// A diskette with little room left (hidden files on it survive the
// erasure) holds less of the stream than one read of the restore asks for
// after the disk before it ran out; the set reads back whole all the same.
TEST_F(RoundTrip, DisketteWithLittleRoomInTheMiddleOfTheSet) {
  diskCapacity_ = 100000;
  InsertDisk(1);
  PutHiddenFileOnDisk(2, diskCapacity_ - 15000);
  PutFile("MOX4A.DB", RandomBytes(9000, 1), 0x20, 2021, 6, 1, 9, 0, 0);
  PutFile("MOX4B.DB", RandomBytes(140000, 2), 0x20, 2021, 6, 1, 9, 0, 0);
  PutFile("MOX4C.DB", RandomBytes(777, 3), 0x20, 2021, 6, 1, 9, 0, 0);
  const auto before = Snapshot("C:\\DATA");
  RunEngine('b', "A:\\");
  std::vector<fs::path> volumes = DiskVolumes();
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(fs::file_size(volumes[1]), 15000u);
  SetLayout layout = CheckSet(volumes, before);
  EXPECT_EQ(layout.aNames, (std::vector<std::string>{"MOX4A.DB", "MOX4B.DB", "MOX4C.DB"}));
  EmptyDataDirectory();
  display_.aPrompts.clear();
  display_.aBoxes.clear();
  display_.bEchoBoxes = true;
  RunEngine('r', "A:\\");
  EXPECT_TRUE(display_.aBoxes.empty());
  EXPECT_EQ(display_.aPrompts, (std::vector<int>{1, 2, 3}));
  ExpectRestored(before, Snapshot("C:\\DATA"));
}

// File dates from 1980 to 2038 come back; the format keeps times as signed
// 32-bit seconds, so a file dated later comes back with the last time it
// holds, and a host file from before 1970 with the first date there is, as
// the data directory shows it.
TEST_F(RoundTrip, DatesAcrossTheWholeRange) {
  struct Case { const char* name; int year, month, day, hour, minute, second; bool held; };
  const Case cases[] = {
      {"MOX4D1.DB", 1980, 1, 1, 0, 0, 0, false},      {"MOX4D2.DB", 2038, 1, 18, 4, 14, 6, false},
      {"MOX4D3.DB", 2038, 1, 19, 4, 14, 8, true},     {"MOX4D4.DB", 2040, 2, 29, 12, 0, 0, true},
      {"MOX4D5.DB", 2099, 12, 31, 23, 59, 58, true},
  };
  for (const Case& c : cases) {
    PutFile(c.name, c.name, 0x20, c.year, c.month, c.day, c.hour, c.minute, c.second);
  }
  PutFile("MOX4D7.DB", "1960", 0x20, 2000, 1, 1, 0, 0, 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {-315619200, 0}};  // 1960-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, (Data() / "MOX4D7.DB").c_str(), times, 0), 0);
  auto before = Snapshot("C:\\DATA");
  RunEngine('b', "C:\\SAVE\\");
  uint16_t lastDate = 0, lastTime = 0;
  DosPackDateTime(INT32_MAX, &lastDate, &lastTime);
  for (const Case& c : cases) {
    if (!c.held) continue;
    before[c.name].iDate = lastDate;
    before[c.name].iTime = lastTime;
  }
  CheckSet({root_ / "c" / "SAVE" / VolumeFileName}, before);
  EmptyDataDirectory();
  RunEngine('r', "C:\\SAVE\\");
  ExpectRestored(before, Snapshot("C:\\DATA"));
}

// Diskette capacities that cut the stream at every byte of an entry header
// and of the checksum before it, in the final flush (a small second file),
// and at some of them in a full transfer (a large one); and sets that fill
// a diskette exactly, or all but a byte or two.
TEST_F(RoundTrip, CutsAtEveryOffsetOfAHeaderAndAChecksum) {
  const int64_t first = 40000;
  const int64_t headerAt = EntryHeaderSize + first + ChecksumSize;  // the second entry
  for (int64_t second : {int64_t{3000}, int64_t{70000}}) {
    const int64_t total = headerAt + EntryHeaderSize + second + ChecksumSize + EntryHeaderSize + ChecksumSize;
    std::vector<int64_t> cuts;
    for (int64_t offset = -ChecksumSize; offset <= EntryHeaderSize; ++offset) {
      if (second < 30000 || offset <= 1 || offset == 47 || offset >= EntryHeaderSize - 1) {
        cuts.push_back(headerAt + offset);
      }
    }
    for (int64_t cut : {total - 2, total - 1, total}) cuts.push_back(cut);
    for (int64_t cut : cuts) {
      SCOPED_TRACE("second file " + std::to_string(second) + ", cut after " + std::to_string(cut));
      TearDown();
      diskCapacity_ = VolumeHeaderSize + cut;
      SetUp();
      PutFile("MOX4C1.DB", RandomBytes(static_cast<size_t>(first), 1), 0x20, 2021, 6, 1, 9, 0, 0);
      PutFile("MOX4C2.DB", RandomBytes(static_cast<size_t>(second), 2), 0x21, 2021, 6, 1, 9, 0, 2);
      PutFile("MOX4C3.DB", "", 0x22, 2021, 6, 1, 9, 0, 4);
      const auto before = Snapshot("C:\\DATA");
      RunEngine('b', "A:\\");
      std::vector<fs::path> volumes = DiskVolumes();
      ASSERT_GE(volumes.size(), 1u);
      if (cut < total) {
        ASSERT_GE(volumes.size(), 2u);
        EXPECT_EQ(fs::file_size(volumes[0]), static_cast<uintmax_t>(diskCapacity_));
      } else {
        EXPECT_EQ(volumes.size(), 1u);
      }
      SetLayout layout = CheckSet(volumes, before);
      EXPECT_EQ(layout.aNames, (std::vector<std::string>{"MOX4C1.DB", "MOX4C2.DB", "MOX4C3.DB"}));
      EmptyDataDirectory();
      RunEngine('r', "A:\\");
      ExpectRestored(before, Snapshot("C:\\DATA"));
      EXPECT_EQ(display_.CountBoxes("Press any Key"), 0);
      EXPECT_EQ(HostNames(Data()), (std::vector<std::string>{"MOX4C1.DB", "MOX4C2.DB", "MOX4C3.DB"}));
      if (HasFailure()) return;
    }
  }
}

// Random data directories: many files with sizes at and around the block
// and transfer sizes, empty ones, hidden, system and read-only ones, dates
// from 1980 to 2037; backed up onto diskettes of random capacities, some
// of them with hidden files that take part of their room, then
// restored into an empty directory, and over spoilt read-only files in a
// directory that holds other files, which stay exactly as they were.
TEST_F(RoundTrip, RandomDataDirectories) {
  std::mt19937 rng(20261222);
  auto pick = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng);
  };
  const int64_t boundaries[] = {0,     1,     2,     95,    96,    97,    98,    2046,  2047,  2048,
                                2049,  2050,  4096,  28594, 28672, 30642, 30720, 30721, 30816, 30817,
                                30818, 61440, 61536, 0,     0};
  const uint16_t attributes[] = {0x00, 0x01, 0x02, 0x04, 0x20, 0x21, 0x22, 0x23, 0x24, 0x27};
  for (int round = 0; round < 10; ++round) {
    // Every diskette takes at least one transfer and its header.
    const int64_t capacity = pick(TransferBufferSize + VolumeHeaderSize, 400000);
    SCOPED_TRACE("round " + std::to_string(round) + ", capacity " + std::to_string(capacity));
    TearDown();
    diskCapacity_ = capacity;
    SetUp();
    diskSurvivors_.clear();
    for (int disk = 2; disk <= 12; ++disk) {
      // Room for a transfer, its header and the last flush stays.
      if (pick(0, 1) == 0) PutHiddenFileOnDisk(disk, pick(1, capacity - TransferBufferSize - 2 * VolumeHeaderSize));
    }
    const int count = static_cast<int>(pick(1, 30));
    for (int i = 0; i < count; ++i) {
      std::string name = "Mox4R" + std::to_string(i) + (i % 3 == 0 ? ".db" : ".DB");
      int64_t size = pick(0, 3) == 0 ? pick(0, capacity * 2) : boundaries[pick(0, std::size(boundaries) - 1)];
      int year = static_cast<int>(pick(1980, 2037));
      PutFile(name, RandomBytes(static_cast<size_t>(size), static_cast<uint32_t>(round * 100 + i)),
              attributes[pick(0, std::size(attributes) - 1)], year, static_cast<int>(pick(1, 12)),
              static_cast<int>(pick(1, 28)), static_cast<int>(pick(0, 23)), static_cast<int>(pick(0, 59)),
              static_cast<int>(pick(0, 59)));
    }
    const auto before = Snapshot("C:\\DATA");
    RunEngine('b', "A:\\");
    EXPECT_EQ(display_.iUnexpected, 0);
    std::vector<fs::path> volumes = DiskVolumes();
    SetLayout layout = CheckSet(volumes, before);
    EXPECT_EQ(static_cast<int>(layout.aNames.size()), count);

    display_.aBoxes.clear();
    EmptyDataDirectory();
    RunEngine('r', "A:\\");
    ExpectRestored(before, Snapshot("C:\\DATA"));
    EXPECT_EQ(HostNames(Data()).size(), static_cast<size_t>(count));

    // Other files beside the company's: plain, hidden, read-only, one with
    // a name like a company file's but another extension, a folder.
    PutFile("NOTES.TXT", "notes", 0x20, 2020, 1, 1, 0, 0, 0);
    PutFile("KEEP.SYS", RandomBytes(3000, 77), 0x06, 1999, 12, 31, 23, 59, 58);
    PutFile("READ.ME", "read only", 0x01, 2001, 2, 3, 4, 5, 6);
    PutFile("MOX4R0.DB.BAK", "older", 0x20, 2020, 1, 1, 0, 0, 0);
    fs::create_directories(Data() / "SUB");
    WriteHost(Data() / "SUB" / "MOX4R1.DB", "in a folder");
    SpoilDataDirectory(before);
    const auto others = Snapshot("C:\\DATA");
    RunEngine('r', "A:\\");
    const auto after = Snapshot("C:\\DATA");
    ExpectRestored(before, after);
    for (const char* name : {"NOTES.TXT", "KEEP.SYS", "READ.ME", "MOX4R0.DB.BAK"}) {
      const FileImage& was = others.at(name);
      const FileImage& now = after.at(name);
      EXPECT_TRUE(now.sBytes == was.sBytes) << name;
      EXPECT_EQ(now.iAttrib, was.iAttrib) << name;
      EXPECT_EQ(now.iDate, was.iDate) << name;
      EXPECT_EQ(now.iTime, was.iTime) << name;
    }
    EXPECT_EQ(ReadHost(Data() / "SUB" / "MOX4R1.DB"), "in a folder");
    EXPECT_EQ(HostNames(Data()).size(), static_cast<size_t>(count) + 5);
    EXPECT_EQ(display_.CountBoxes("Press any Key"), 0);
    if (HasFailure()) return;
  }
}

}  // namespace
