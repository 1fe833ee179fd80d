// The set walk over sets that the backup engine writes (one directory,
// several diskettes, an empty set), and over damaged copies of them: each
// field of a disk header and of an entry header changed, data and
// checksums changed, disks missing, swapped, repeated or from another set,
// sets cut short anywhere.
#include "backup/set_walk.h"

#include <functional>

#include "backup/engine_machine_test_support.h"
#include "common/little_endian.h"

namespace {

// Every problem the walk found, of the set and of its entries, one a line.
std::string AllProblems(const SetFindings& f) {
  // Problems of the set come first, then one line for each entry that is not sound, led by its
  // name. Cases that look for "MOX4AAAA.DB: ..." rely on that prefix to tell an entry's problem
  // from one of the set. Notes (aNotes) are left out, as they do not make a set unsound.
  std::string out;
  for (const std::string& p : f.aProblems) out += p + "\n";
  for (const SetEntry& e : f.aEntries) {
    if (e.eVerdict != EntrySound) out += std::string(e.sHeader.caName) + ": " + e.sProblem + "\n";
  }
  return out;
}

std::vector<std::string> Strings(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.string());
  return out;
}

// Each test backs up real files with the engine, then walks the disks written or copies of them.
// Expected values are worked out from the files PutCompany makes, so changing a size or name there
// moves the offsets and totals checked below.
class SetWalkTest : public EngineTest {
 protected:
  // A data directory whose first file (in name order) is MOX4AAAA.DB of
  // 1000 bytes, so that the first entry's fields lie at known offsets.
  void PutCompany(size_t bigSize) {
    PutFile("MOX4AAAA.DB", RandomBytes(1000, 1), AttribArchive, 2024, 2, 29, 13, 45, 30);
    PutFile("Mox4Big.db", RandomBytes(bigSize, 2), AttribArchive, 2023, 12, 31, 23, 59, 58);
    // An entry without data still has a checksum behind its header. The walk computes 0 for it, so
    // the set is sound only if 0 was stored.
    PutFile("MOX4EMTY.DB", "", AttribReadOnly | AttribArchive, 1999, 1, 1, 0, 0, 0);
    PutFile("MOX4HIDE.DB", RandomBytes(333, 3), AttribHidden, 2010, 6, 15, 8, 30, 0);
  }

  // Backs the data directory up onto diskettes of the capacity given; the
  // host folders of the disks written, in order.
  std::vector<std::string> BackUpOntoDiskettes(int64_t capacity) {
    diskCapacity_ = capacity;
    InsertDisk(1);
    // Prompts of an earlier run in the same test must go: a run on larger diskettes needs fewer
    // disks, and an old, higher number would add folders this run never wrote.
    display_.aPrompts.clear();
    RunEngine('b', "A:\\");
    std::vector<std::string> disks;
    int last = 0;
    // The highest number asked for is the number of disks. Counting the prompts instead would be
    // wrong if a disk were asked for more than once.
    for (int d : display_.aPrompts) last = std::max(last, d);
    for (int d = 1; d <= last; ++d) disks.push_back(DiskFolder(d).string());
    return disks;
  }

  std::vector<std::string> BackUpIntoDirectory() {
    RunEngine('b', "C:\\SAVE");
    return {(root_ / "c" / "SAVE").string()};
  }

  // Copies of the disks, to damage.
  std::vector<fs::path> Copies(const std::vector<std::string>& disks) {
    std::vector<fs::path> out;
    // Copies of the previous case must go first, since copy_file fails on a file that is already
    // there. Each case so starts from an undamaged set.
    fs::remove_all(root_ / "copies");
    for (size_t i = 0; i < disks.size(); ++i) {
      fs::path to = root_ / "copies" / std::to_string(i + 1);
      fs::create_directories(to);
      fs::copy_file(fs::path(disks[i]) / VolumeFileName, to / VolumeFileName);
      out.push_back(to);
    }
    return out;
  }

  struct Damage {
    std::string what;
    // The list is passed by reference, so a damage may change the files or the list itself: drop,
    // swap or repeat disks.
    std::function<void(std::vector<fs::path>& disks)> damage;
    const char* found;  // nullptr: a change the format itself cannot show
  };
  // Each damage done to fresh copies of the set: the walk names what the
  // case says, or finds the set sound.
  void ExpectFindings(const std::vector<std::string>& set, const std::vector<Damage>& cases) {
    for (const Damage& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<fs::path> disks = Copies(set);
      c.damage(disks);
      SetFindings f = VerifySet(Strings(disks));
      std::string problems = AllProblems(f);
      // Sound asks for the whole of bSound: the set read to its end, no problem noted and no entry
      // with another verdict.
      if (c.found == nullptr) {
        EXPECT_TRUE(f.bSound) << problems;
      } else {
        EXPECT_FALSE(f.bSound);
        // Looking for a part of the text lets one damage cause further problems. A stored length
        // one too long, for instance, also shifts where the next header is read.
        EXPECT_NE(problems.find(c.found), std::string::npos) << problems;
      }
    }
  }

  // A mask of a ^ b turns the byte a into b, so 'Y' ^ 'N' flips the last-disk flag either way. The
  // offset counts from the start of the volume file, its header included.
  static void XorByte(const fs::path& disk, int64_t offset, uint8_t mask) {
    fs::path file = disk / VolumeFileName;
    std::string bytes = ReadHost(file);
    // A failed ASSERT leaves this helper before the byte is touched, but not the test that called
    // it.
    ASSERT_LT(offset, static_cast<int64_t>(bytes.size()));
    bytes[static_cast<size_t>(offset)] = static_cast<char>(bytes[static_cast<size_t>(offset)] ^ mask);
    WriteHost(file, bytes);
  }

  static void CutAt(const fs::path& disk, int64_t length) { fs::resize_file(disk / VolumeFileName, static_cast<uintmax_t>(length)); }
};

TEST_F(SetWalkTest, SetsAsTheBackupWritesThemAreSound) {
  PutCompany(150000);
  {
    SCOPED_TRACE("one directory");
    SetFindings f = VerifySet(BackUpIntoDirectory());
    EXPECT_TRUE(f.bSound) << AllProblems(f);
    ASSERT_EQ(f.aEntries.size(), 4u);
    EXPECT_STREQ(f.aEntries[0].sHeader.caName, "MOX4AAAA.DB");
    // 151333 bytes: headers and checksums are not counted, and the empty file adds nothing.
    EXPECT_EQ(f.lDataBytes, 1000 + 150000 + 333);
    EXPECT_EQ(f.iDisks, 1);
  }
  // Capacities that cut the stream at many places: inside headers, data
  // and checksums, and disks that hold only the middle of the big file.
  for (int64_t capacity : {34816, 36864, 40960, 45056, 51200}) {
    SCOPED_TRACE("diskettes of " + std::to_string(capacity) + " bytes");
    std::vector<std::string> disks = BackUpOntoDiskettes(capacity);
    // The stream is 151333 data bytes plus four headers of 96 and four checksums of 2, 151725 in
    // all. Even a disk of 51200 bytes gives it at most 51122 after its own header, so two disks
    // cannot hold it.
    ASSERT_GE(disks.size(), 3u);
    SetFindings f = VerifySet(disks);
    EXPECT_TRUE(f.bSound) << AllProblems(f);
    EXPECT_EQ(f.iDisks, static_cast<int>(disks.size()));
    ASSERT_EQ(f.aEntries.size(), 4u);
    const SetEntry& big = f.aEntries[1];
    EXPECT_STREQ(big.sHeader.caName, "MOX4BIG.DB");
    // The big file's header begins at stream position 1098 (96 + 1000 + 2) on the first disk, and
    // its data runs past the whole second disk.
    EXPECT_GT(big.iLastDisk, big.iFirstDisk + 1);
    EXPECT_EQ(f.aEntries[3].iLastDisk, static_cast<int>(disks.size()));
  }
}

TEST_F(SetWalkTest, AnEmptySetIsSound) {
  std::vector<std::string> disks = BackUpOntoDiskettes(1457664);
  ASSERT_EQ(disks.size(), 1u);
  SetFindings f = VerifySet(disks);
  // This also covers lFirstEntry: where no entry begins on a disk, the walk expects 0 there and
  // notes a problem for any other value.
  EXPECT_TRUE(f.bSound) << AllProblems(f);
  EXPECT_TRUE(f.aEntries.empty());
  EXPECT_EQ(fs::file_size(DiskFolder(1) / VolumeFileName), static_cast<uintmax_t>(VolumeHeaderSize));
}

// The first entry of a one-directory set starts at 78; its data at 174.
constexpr int64_t Entry = VolumeHeaderSize;
constexpr int64_t FirstData = Entry + EntryHeaderSize;
// 78 + 96 + 1000 + 2 = 1176, where the second entry's header begins.
constexpr int64_t EntryEnd = FirstData + 1000 + ChecksumSize;

TEST_F(SetWalkTest, EveryFieldOfTheHeadersIsChecked) {
  PutCompany(5000);
  std::vector<std::string> set = BackUpIntoDirectory();
  struct Case {
    const char* field;
    int64_t offset;
    uint8_t mask;
    const char* found;  // in the problems; nullptr for a change the format cannot show
  };
  // Masks work on known values: version 2 ^ 1 is 3, offset 78 ^ 1 is 79, 'Y' ^ 0x20 is 0x79. The
  // name fills bytes 0 to 10 of its field, so byte 11 is its terminator; changed to 'X' it makes a
  // name one character longer, ended by the next zero. Such changes stay unseen because the
  // checksum covers the data, not the header. A changed lStarted passes because a single disk has
  // no other to be compared with.
  const Case cases[] = {
      {"iVersion", 0, 0x01, "format version 3, not 2"},
      {"iDiskNo", 2, 0x02, "that is disk 3 of a set"},
      {"lFirstEntry", 4, 0x01, "points at offset 79 for its first entry, which begins at 78"},
      {"cLastDisk Y to N", 8, 'Y' ^ 'N', "disk 2 is missing: the set continues past disk 1"},
      {"cLastDisk neither", 8, 0x20, "its last-disk flag is 0x79, neither Y nor N"},
      {"lStarted", 9, 0x01, nullptr},
      {"caReserved", 40, 0x01, "the reserved bytes of its header are not zero"},
      {"caName case", Entry + 5, 0x20, "its name is not in upper case"},
      {"caName letter", Entry + 5, 0x01, nullptr},
      {"caName separator", Entry + 4, 'A' ^ '\\', "its name could leave the directory"},
      {"caName unterminated", Entry + 11, 'X', nullptr},
      {"lSaved", Entry + 55, 0x01, nullptr},
      {"iAttrib read-only", Entry + 59, AttribReadOnly, "its mode does not match its attributes"},
      {"iAttrib volume", Entry + 59, 0x08, "its attributes hold bits no file has"},
      {"iAttrib directory", Entry + 59, AttribDirectory, "its attributes and its kind disagree"},
      {"iDevice", Entry + 61, 0x01, "its drive numbers are not a drive"},
      {"iInode", Entry + 63, 0x01, "values the backup never writes"},
      {"iMode permission", Entry + 65, 0x80, "its mode does not match its attributes"},
      {"iMode kind", Entry + 66, 0x80, "neither file nor directory"},
      {"iLinks", Entry + 67, 0x02, "values the backup never writes"},
      {"iUser", Entry + 69, 0x01, "values the backup never writes"},
      {"iGroup", Entry + 72, 0x01, "values the backup never writes"},
      {"iRDevice", Entry + 73, 0x04, "its drive numbers are not a drive"},
      {"lSize", Entry + 75, 0x01, "its data length and its size differ"},
      {"lAccessed", Entry + 79, 0x01, "its three file times differ"},
      {"lModified", Entry + 83, 0x01, "its three file times differ"},
      {"lChanged", Entry + 88, 0x01, "its three file times differ"},
      {"lStoredLen", Entry + 91, 0x01, "its data length and its size differ"},
      {"lStoredLen negative", Entry + 94, 0x80, "the stream cannot be followed past MOX4AAAA.DB"},
      {"cPacked", Entry + 95, 0x01, "its packed flag is not N"},
      {"data", FirstData + 500, 0x01, "MOX4AAAA.DB: stored checksum"},
      {"checksum", FirstData + 1000, 0x01, "MOX4AAAA.DB: stored checksum"},
      {"checksum high byte", FirstData + 1001, 0x80, "MOX4AAAA.DB: stored checksum"},
  };
  std::vector<Damage> damages;
  for (const Case& c : cases) {
    damages.push_back({c.field, [c](std::vector<fs::path>& d) { XorByte(d[0], c.offset, c.mask); }, c.found});
  }
  ExpectFindings(set, damages);
}

TEST_F(SetWalkTest, SetsCutShortAreFoundUnlessTheCutFallsBetweenEntries) {
  PutCompany(5000);
  std::vector<std::string> set = BackUpIntoDirectory();
  // The length is captured by value, as the returned function runs after this call has ended.
  auto cut = [](int64_t length) { return [length](std::vector<fs::path>& d) { CutAt(d[0], length); }; };
  // The format keeps no count of entries, so a last disk that ends exactly between two entries
  // looks like a finished set. Cut at FirstData + 1001, all the data is there but only one of the
  // two checksum bytes.
  ExpectFindings(set, {
      {"cut right after the first entry", cut(EntryEnd), nullptr},
      {"cut after the first entry, the last-disk flag cleared",
       [](std::vector<fs::path>& d) {
         CutAt(d[0], EntryEnd);
         // With the flag at N the same cut shows, because the walk then asks for a disk 2.
         XorByte(d[0], 8, 'Y' ^ 'N');
       },
       "disk 2 is missing: the set continues past disk 1"},
      {"cut in the data", cut(FirstData + 500), "MOX4AAAA.DB: the set ends inside its data, 500 bytes before its end"},
      {"cut before the checksum", cut(FirstData + 1001), "MOX4AAAA.DB: the set ends before its checksum"},
      {"cut 50 bytes into a header", cut(EntryEnd + 50),
       "the set ends inside an entry header: 50 of its 96 bytes are there"},
      {"cut in the disk header", cut(40), "is cut short: 40 of its 78 bytes"},
      {"no volume file", [](std::vector<fs::path>& d) { fs::remove(d[0] / VolumeFileName); }, "holds no backup set"},
  });
}

// Every entry wholly on the disks there is checked, however far the reader
// had read ahead when it found the next disk missing.
TEST_F(SetWalkTest, WhatTheDisksGivenHoldIsCheckedToTheirEnd) {
  PutCompany(150000);
  std::vector<std::string> whole = BackUpIntoDirectory();
  std::vector<fs::path> disks = Copies(whole);
  XorByte(disks[0], 8, 'Y' ^ 'N');
  SetFindings f = VerifySet(Strings(disks));
  EXPECT_FALSE(f.bSound);
  EXPECT_FALSE(f.bComplete);
  // The whole text is compared: the missing disk must be the sole problem, with no entry reported
  // as cut, since the stream stops between entries.
  EXPECT_EQ(AllProblems(f), "disk 2 is missing: the set continues past disk 1\n");
  EXPECT_EQ(f.aEntries.size(), 4u);

  std::vector<std::string> set = BackUpOntoDiskettes(65536);
  ASSERT_EQ(set.size(), 3u);
  f = VerifySet({set[0], set[1]});
  ASSERT_EQ(f.aEntries.size(), 2u);
  EXPECT_EQ(f.aEntries[0].eVerdict, EntrySound);
  EXPECT_EQ(f.aEntries[1].eVerdict, EntryCutShort);
  // Of the two files' bytes, all is data but two disk headers, two entry headers and the first
  // entry's checksum. The big file's checksum lies on the missing disk, so its data must be
  // counted to the last byte of disk 2.
  EXPECT_EQ(f.lDataBytes, static_cast<int64_t>(fs::file_size(fs::path(set[0]) / VolumeFileName) +
                                                fs::file_size(fs::path(set[1]) / VolumeFileName)) -
                              2 * VolumeHeaderSize - 2 * EntryHeaderSize - ChecksumSize);
}

TEST_F(SetWalkTest, WrongMissingRepeatedAndForeignDisksAreNamed) {
  PutCompany(150000);
  std::vector<std::string> set = BackUpOntoDiskettes(65536);
  ASSERT_EQ(set.size(), 3u);
  // A listed set offers no replacement for a rejected disk, so the walk ends at the first one it
  // cannot use.
  ExpectFindings(set, {
      {"the last disk missing", [](std::vector<fs::path>& d) { d.pop_back(); },
       "disk 3 is missing: the set continues past disk 2"},
      {"disks swapped", [](std::vector<fs::path>& d) { std::swap(d[1], d[2]); },
       "that is disk 3 of a set (disks go in order)"},
      {"a disk repeated", [](std::vector<fs::path>& d) { d.insert(d.begin() + 1, d[0]); },
       "disk 1 was given twice"},
      {"a disk of a set started earlier",
       [](std::vector<fs::path>& d) {
         fs::path file = d[2] / VolumeFileName;
         std::string bytes = ReadHost(file);
         uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data());
         // The start time is four bytes at offset 9 of the disk header, in seconds; this sets it
         // back one hour.
         PutLittle32(p + 9, GetLittle32(p + 9) - 3600);
         WriteHost(file, bytes);
       },
       "was started before disk 2: it belongs to another backup (started "},
      {"a disk given after the last", [](std::vector<fs::path>& d) { d.push_back(d[0]); },
       "was given after the last disk of the set (disk 3)"},
      {"the first disk flagged as the last", [](std::vector<fs::path>& d) { XorByte(d[0], 8, 'N' ^ 'Y'); },
       "disk 1 says it is the last, but the set goes on: "},
      {"a middle disk's first entry moved", [](std::vector<fs::path>& d) { XorByte(d[1], 4, 0x10); },
       "disk 2 ("},
      {"the first disk never finished",
       [](std::vector<fs::path>& d) {
         // The first of several disks carries 'N', and 'N' ^ 'N' is 0, the flag of a disk that was
         // never finished.
         XorByte(d[0], 8, 'N');
         d.resize(1);
       },
       "was never finished: the backup broke off while writing it"},
  });
}

}  // namespace
