/*
 * Runs the handle layer against record files made in a temporary directory and uses the record
 * manager's operation counts to tell a real open, close or reposition from one the layer answered
 * itself. The fixture starts each of its tests with fresh tables and five items, and closes and
 * frees at the end whatever is still listed in sOpen. Tests that free a record file themselves
 * must therefore take it off that list. The later tests go below the handle layer to the parameter
 * block, or choose which variant of the record manager is present.
 */
#include "data/record_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "data/record_manager_call.h"
#include "platform/core/allocator.h"
#include "platform/record_manager/far_buffers.h"
#include "tests/fixtures/record_files.h"

namespace {

// Items: an 8-byte name (7 characters and a NUL) as key 0 and a 16-bit
// number as key 1, so the two orders differ and 256 sorts after 10.
constexpr int ItemLength = 12;

// Key 0 covers bytes 0 to 7 and key 1 bytes 8 and 9, so the last two bytes of a record belong to
// no key. Only key 1 carries the duplicates flag. The bytes the statistics test expects depend on
// this layout.
FileDefinition ItemDefinition() {
  FileDefinition d;
  d.iRecordLength = ItemLength;
  d.segments = {Segment(0, 8, KeyTypeString), Segment(8, 2, KeyTypeUnsigned, KeyDuplicates)};
  return d;
}

// The number must land at offset 8, where key 1 starts. The resize fills the rest with NULs up to
// the declared record length.
std::string Item(const std::string& name, uint16_t number) {
  std::string r = PaddedText(name, 7) + Word(number);
  r.resize(ItemLength, '\0');
  return r;
}

// Three characters are enough because the items in these tests have three-letter names; the blank
// padding is left out of the comparison.
std::string NameOf(const RecordFile* rf) { return std::string(rf->pDataBuffer, 3); }

class RecordFileTest : public ::testing::Test {
 protected:
  // Detection result and handle tables are global, so without the two resets a test would inherit
  // the variant and the open handles of the test before it.
  void SetUp() override {
    UsePrivatePcImage();
    InitialisePcMachine(PcMachineSetup{});
    ResetRecordManagerDetection();
    ResetRecordFileTables();
    sPath = sDir.File("ITEMS.DB");
    // The items go in sorted neither by name nor by number. By name they read abc, bob, cat, dog,
    // eel; by number bob, cat, abc, dog, eel. A walk in insertion order would fail either way.
    ASSERT_EQ(0, MakeRecordFile(sPath, ItemDefinition(),
                                {Item("dog", 10), Item("abc", 3), Item("cat", 2), Item("bob", 1),
                                 Item("eel", 256)}));
  }
  // Closing comes first because the handle slot is stored in the record that is then freed. The
  // status is ignored: a listed record file may have failed to open or may have lost its file to
  // the opener's close.
  void TearDown() override {
    for (RecordFile* rf : sOpen) {
      CloseRecordFile(rf);
      FreeRecordFile(rf);
    }
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A record file
  // whose open failed is listed too, so it is still freed.
  RecordFile* Open(const std::string& path, int keyLength = 8) {
    RecordFile* rf = CreateRecordFile(ItemLength, keyLength);
    EXPECT_NE(rf, nullptr);
    EXPECT_EQ(0, OpenRecordFile(rf, 0, path.c_str()));
    sOpen.push_back(rf);
    return rf;
  }
  // The text and its NUL must fit the key buffer, so at most 7 characters with the default length
  // of 8. The data length is set again because the previous read left a record length in it.
  static int GetEqual(RecordFile* rf, const char* key) {
    std::strcpy(rf->pKeyBuffer, key);
    rf->iDataLength = ItemLength;
    return GetEqualRecord(rf);
  }
  static int GetNext(RecordFile* rf) {
    rf->iDataLength = ItemLength;
    return GetNextRecord(rf);
  }

  TempDirectory sDir;
  std::string sPath;
  // Record files that TearDown closes and frees. One that a test has already freed must not stay
  // here, or it would be freed twice.
  std::vector<RecordFile*> sOpen;
};

TEST_F(RecordFileTest, TwoRecordFilesOnOneNameShareOneOpenAndWalkIndependently) {
  uint32_t opens = RecordManagerOperationCount(OpOpen);
  RecordFile* a = Open(sPath);
  RecordFile* b = Open(sPath);
  EXPECT_EQ(opens + 1, RecordManagerOperationCount(OpOpen));

  ASSERT_EQ(0, GetEqual(a, "abc"));
  ASSERT_EQ(0, GetEqual(b, "cat"));
  // The last read was b's, so the record manager stands on "cat". Before a can go on from "abc",
  // its position has to be restored, which costs exactly one direct read.
  uint32_t directs = RecordManagerOperationCount(OpGetDirect);
  ASSERT_EQ(0, GetNext(a));
  EXPECT_EQ("bob", NameOf(a));
  EXPECT_EQ(directs + 1, RecordManagerOperationCount(OpGetDirect));
  ASSERT_EQ(0, GetNext(b));
  EXPECT_EQ("dog", NameOf(b));
  ASSERT_EQ(0, GetNext(a));
  EXPECT_EQ("cat", NameOf(a));
  // The same handle again: its position is already held, no restore.
  directs = RecordManagerOperationCount(OpGetDirect);
  ASSERT_EQ(0, GetNext(a));
  EXPECT_EQ("dog", NameOf(a));
  EXPECT_EQ(directs, RecordManagerOperationCount(OpGetDirect));
}

// The two paths differ in directory and in letter case, yet count as one name. The second file
// holds only "zzz", so finding "abc" and missing "zzz" through b shows which file is really being
// read.
TEST_F(RecordFileTest, PathsThatEndInTheSameNameAreOneFile) {
  TempDirectory other;
  ASSERT_EQ(0, MakeRecordFile(other.File("items.db"), ItemDefinition(), {Item("zzz", 9)}));
  RecordFile* a = Open(sPath);
  uint32_t opens = RecordManagerOperationCount(OpOpen);
  RecordFile* b = Open(other.File("items.db"));
  EXPECT_EQ(opens, RecordManagerOperationCount(OpOpen));
  // b reads the file that a opened.
  EXPECT_EQ(0, GetEqual(b, "abc"));
  EXPECT_EQ(4, GetEqual(b, "zzz"));
  EXPECT_EQ(0, GetEqual(a, "eel"));
}

TEST_F(RecordFileTest, GetNextOnAFreshHandleAnswersTheRefusal) {
  RecordFile* rf = Open(sPath);
  EXPECT_EQ(43, GetNext(rf));
  ASSERT_EQ(0, GetEqual(rf, "dog"));
  ASSERT_EQ(0, GetNext(rf));
  EXPECT_EQ("eel", NameOf(rf));
  // "eel" is the last name in key order, so the next read reports end of file.
  EXPECT_EQ(9, GetNext(rf));

  // A handle that takes over the slot of the one that last read is fresh
  // all the same: it does not walk on from the other's record.
  RecordFile* reader = Open(sPath);
  ASSERT_EQ(0, GetEqual(reader, "abc"));
  int slot = reader->iHandleSlot;
  EXPECT_EQ(0, CloseRecordFile(reader));
  FreeRecordFile(reader);
  sOpen.pop_back();
  RecordFile* fresh = Open(sPath);
  // The check below proves something only if the slot is really reused, hence the assertion on the
  // slot number.
  ASSERT_EQ(slot, fresh->iHandleSlot);
  EXPECT_EQ(43, GetNext(fresh));
}

TEST_F(RecordFileTest, OnlyTheOwnerCloses) {
  RecordFile* owner = Open(sPath);
  RecordFile* other = Open(sPath);
  uint32_t closes = RecordManagerOperationCount(OpClose);
  EXPECT_EQ(0, CloseRecordFile(other));
  EXPECT_EQ(closes, RecordManagerOperationCount(OpClose));
  EXPECT_EQ(-1, CloseRecordFile(other));  // its slot is given back already

  // Joins while the owner still has the file open, so it shares that open and is left behind when
  // the owner closes.
  RecordFile* third = Open(sPath);
  ASSERT_EQ(0, GetEqual(third, "abc"));
  EXPECT_EQ(0, CloseRecordFile(owner));
  EXPECT_EQ(closes + 1, RecordManagerOperationCount(OpClose));
  // The file is closed under the remaining handle: the record manager says so.
  EXPECT_EQ(3, GetEqual(third, "abc"));
  FreeRecordFile(owner);
  FreeRecordFile(other);
  // The other two are freed already. The third is still listed although its file is closed, and
  // TearDown gives back its slot.
  sOpen = {third};
}

// A handle can outlive its file while the freed file entry goes to another file. Such a handle
// must keep answering 3 instead of reading the newcomer.
TEST_F(RecordFileTest, HandlesLeftOnAClosedFileNeverReachTheNextFileInItsEntry) {
  RecordFile* owner = Open(sPath);
  RecordFile* left = Open(sPath);
  ASSERT_EQ(0, GetEqual(left, "abc"));
  EXPECT_EQ(0, CloseRecordFile(owner));
  // Another file now takes the file entry that was freed.
  ASSERT_EQ(0, MakeRecordFile(sDir.File("OTHER.DB"), ItemDefinition(), {Item("abc", 7), Item("zzz", 8)}));
  RecordFile* other = Open(sDir.File("OTHER.DB"));
  ASSERT_EQ(0, GetEqual(other, "abc"));
  struct Case {
    const char* what;
    int (*read)(RecordFile*);
  };
  // Both reads would succeed if the stale handle reached the other file: "zzz" exists only there,
  // and the record after "abc" there is "zzz".
  const Case reads[] = {
      {"get equal", [](RecordFile* rf) { return GetEqual(rf, "zzz"); }},
      {"get next", [](RecordFile* rf) { return GetNext(rf); }},
  };
  for (const Case& c : reads) {
    // Cleared first so that a single byte delivered by a refused read would show.
    std::memset(left->pDataBuffer, 0, ItemLength);
    EXPECT_EQ(3, c.read(left)) << c.what;
    EXPECT_EQ(std::string(ItemLength, '\0'), std::string(left->pDataBuffer, ItemLength)) << c.what;
  }
  // This handle did not open its file, so closing it must not cause a physical close, which could
  // hit the file now in the entry.
  uint32_t closes = RecordManagerOperationCount(OpClose);
  EXPECT_EQ(0, CloseRecordFile(left));
  EXPECT_EQ(closes, RecordManagerOperationCount(OpClose));
  // The other file's handle still holds its place.
  ASSERT_EQ(0, GetNext(other));
  EXPECT_EQ("zzz", NameOf(other));
  FreeRecordFile(owner);
  FreeRecordFile(left);
  sOpen = {other};
}

TEST_F(RecordFileTest, AFailedGetEqualLeavesNoHandleTrustingThePosition) {
  RecordFile* a = Open(sPath);
  RecordFile* b = Open(sPath);
  ASSERT_EQ(0, GetEqual(a, "abc"));
  // A short buffer still moves the record manager to "dog"; a key that is
  // not there does not move it. Either way a then walks on from "abc".
  struct Case {
    const char* key;
    uint16_t length;
    int status;
  };
  // Status 22 comes from a 5-byte buffer for a 12-byte record, status 4 from a key that is not in
  // the file.
  for (Case c : {Case{"dog", 5, 22}, Case{"zzz", ItemLength, 4}}) {
    ASSERT_EQ(0, GetEqual(a, "abc"));
    std::strcpy(b->pKeyBuffer, c.key);
    // Calls GetEqualRecord directly because the helper would put the full length back.
    b->iDataLength = c.length;
    EXPECT_EQ(c.status, GetEqualRecord(b)) << c.key;
    // If a trusted the position after the short read of "dog", this would return "eel"; after a
    // proper restore it returns "bob".
    ASSERT_EQ(0, GetNext(a)) << c.key;
    EXPECT_EQ("bob", NameOf(a)) << c.key;
  }
}

// With 2-byte records a position does not fit the data buffer of either handle, and switching
// between the handles must still restore each one's place: a goes from 1 to 2 and b from 3 to 4.
TEST_F(RecordFileTest, RecordsShorterThanAPositionStillWalkIndependently) {
  FileDefinition d;
  d.iRecordLength = 2;
  d.segments = {Segment(0, 2, KeyTypeUnsigned)};
  std::string path = sDir.File("SHORT.DB");
  ASSERT_EQ(0, MakeRecordFile(path, d, {Word(1), Word(2), Word(3), Word(4)}));
  RecordFile* a = CreateRecordFile(2, 2);
  RecordFile* b = CreateRecordFile(2, 2);
  ASSERT_EQ(0, OpenRecordFile(a, 0, path.c_str()));
  ASSERT_EQ(0, OpenRecordFile(b, 0, path.c_str()));
  // Listed in reverse so that TearDown closes the sharing handle before the one that opened the
  // file.
  sOpen.push_back(b);
  sOpen.push_back(a);
  // These keys are binary numbers, not text, so blank padding is switched off.
  a->iPadKey = b->iPadKey = 0;
  std::memcpy(a->pKeyBuffer, Word(1).data(), 2);
  std::memcpy(b->pKeyBuffer, Word(3).data(), 2);
  // The first reads need no length set, since creation already put the buffer size of 2 there.
  ASSERT_EQ(0, GetEqualRecord(a));
  ASSERT_EQ(0, GetEqualRecord(b));
  a->iDataLength = 2;
  ASSERT_EQ(0, GetNextRecord(a));
  EXPECT_EQ(Word(2), std::string(a->pDataBuffer, 2));
  b->iDataLength = 2;
  ASSERT_EQ(0, GetNextRecord(b));
  EXPECT_EQ(Word(4), std::string(b->pDataBuffer, 2));
}

TEST_F(RecordFileTest, GetEqualPadsTheKeyText) {
  struct Case {
    const char* text;
    uint16_t padKey;
    uint16_t keyLength;    // the key buffer holds 8 bytes
    int status;
    const char* expected;  // the key buffer after the read
  };
  // Stored names are padded to 7 characters. Key length 8 turns "abc" into "abc" and four blanks,
  // which matches. Key length 6 stops at 5 characters, and no padding leaves 3, so neither
  // matches. "abcdefg" already has 7 characters and is simply not in the file.
  const Case cases[] = {
      {"abc", 1, 8, 0, "abc    \0"},
      {"abcdefg", 1, 8, 4, "abcdefg\0"},
      {"abc", 0, 8, 4, "abc\0\0\0\0\0"},
      {"abc", 1, 6, 4, "abc  \0\0\0"},
      // A key length past the buffer pads only as far as the buffer goes.
      {"abc", 1, 200, 0, "abc    \0"},
  };
  for (const Case& c : cases) {
    RecordFile* rf = Open(sPath);
    rf->iPadKey = c.padKey;
    rf->iKeyLength = c.keyLength;
    std::memset(rf->pKeyBuffer, 0, 8);
    std::strcpy(rf->pKeyBuffer, c.text);
    rf->iDataLength = ItemLength;
    EXPECT_EQ(c.status, GetEqualRecord(rf)) << c.text << " " << c.keyLength;
    // On success the record manager writes the record's key back; it is
    // the padded text either way.
    EXPECT_EQ(0, std::memcmp(rf->pKeyBuffer, c.expected, 8)) << c.text << " " << c.keyLength;
  }
}

// Walks key 1. Comparing the stored bytes from the left would put 256 (00 01) before 1 (01 00), so
// "eel" coming last shows a numeric comparison.
TEST_F(RecordFileTest, IntegerKeysWalkInNumberOrderAndReadsUpdateLengthAndKey) {
  RecordFile* rf = Open(sPath, 2);
  rf->iKeyNumber = 1;
  rf->iPadKey = 0;
  std::memcpy(rf->pKeyBuffer, Word(1).data(), 2);
  rf->iDataLength = ItemLength;
  ASSERT_EQ(0, GetEqualRecord(rf));
  std::string order = NameOf(rf);
  while (GetNext(rf) == 0) {
    EXPECT_EQ(ItemLength, rf->iDataLength);
    order += " " + NameOf(rf);
  }
  EXPECT_EQ("bob cat abc dog eel", order);
  // The read that ended the loop failed and left the key buffer alone, so it still holds the key
  // of "eel".
  EXPECT_EQ(Word(256), std::string(rf->pKeyBuffer, 2));
}

// Five of the 12 bytes arrive. The two bytes checked after them are still zero from creation,
// which shows that nothing was written past the given length.
TEST_F(RecordFileTest, AShortDataBufferGetsWhatFitsAndStatus22) {
  RecordFile* rf = Open(sPath);
  std::strcpy(rf->pKeyBuffer, "abc");
  rf->iDataLength = 5;
  EXPECT_EQ(22, GetEqualRecord(rf));
  EXPECT_EQ(5, rf->iDataLength);
  EXPECT_EQ(std::string("abc  \0\0", 7), std::string(rf->pDataBuffer, 7));
}

TEST_F(RecordFileTest, CreateFreesWhatItTookWhenAnAllocationFails) {
  uint32_t before = LargestFreeBlockBytes();
  // Creation allocates three times: the record, the data buffer, the key buffer. Each round makes
  // a later one fail, and the largest free block must return to its former size.
  for (int nth = 1; nth <= 3; ++nth) {
    SetAllocationFailure(nth);
    EXPECT_EQ(nullptr, CreateRecordFile(100, 10)) << nth;
    EXPECT_EQ(before, LargestFreeBlockBytes()) << nth;
  }
  SetAllocationFailure(0);
  RecordFile* rf = CreateRecordFile(100, 10);
  ASSERT_NE(nullptr, rf);
  EXPECT_EQ(-1, rf->iHandleSlot);
  EXPECT_EQ(100, rf->iDataLength);
  EXPECT_EQ(10, rf->iKeyLength);
  EXPECT_EQ(0, rf->iKeyNumber);
  EXPECT_EQ(1, rf->iPadKey);
  FreeRecordFile(rf);
  EXPECT_EQ(before, LargestFreeBlockBytes());
}

TEST_F(RecordFileTest, FullTablesAndNoScratchMemoryMarkNothingInUse) {
  // 50 handles on one file, then no slot for the 51st.
  for (int i = 0; i < HandleTableSize; ++i) Open(sPath);
  // Used again for the full file table further down, so its refused open must leave it fit for
  // another try.
  RecordFile* extra = CreateRecordFile(ItemLength, 8);
  EXPECT_EQ(-1, OpenRecordFile(extra, 0, sPath.c_str()));
  for (RecordFile* rf : sOpen) {
    CloseRecordFile(rf);
    FreeRecordFile(rf);
  }
  sOpen.clear();

  // 20 different files, then no entry for the 21st.
  for (int i = 0; i < FileTableSize; ++i) {
    std::string path = sDir.File("F" + std::to_string(i) + ".DB");
    ASSERT_EQ(0, MakeRecordFile(path, ItemDefinition(), {}));
    Open(path);
  }
  // Only 20 of the 50 handle slots are taken here, so the refusal comes from the file table.
  EXPECT_EQ(-1, OpenRecordFile(extra, 0, sPath.c_str()));
  for (RecordFile* rf : sOpen) {
    CloseRecordFile(rf);
    FreeRecordFile(rf);
  }
  sOpen.clear();

  // The scratch buffer cannot grow: -2, and the file is not open.
  RecordFile* big = CreateRecordFile(4000, 8);
  // The record file exists already, so the first allocation to fail is the one inside the open.
  // Its 4000 bytes exceed the earlier 12-byte buffers, which forces the scratch buffer to grow.
  SetAllocationFailure(1);
  EXPECT_EQ(-2, OpenRecordFile(big, 0, sPath.c_str()));
  SetAllocationFailure(0);
  // The same record file opens once memory is available, so the failed attempt left nothing behind
  // that blocks it.
  EXPECT_EQ(0, OpenRecordFile(big, 0, sPath.c_str()));
  sOpen = {big};
  FreeRecordFile(extra);
}

TEST_F(RecordFileTest, FailedOpenMarksNothingInUse) {
  RecordFile* rf = CreateRecordFile(ItemLength, 8);
  uint32_t closes = RecordManagerOperationCount(OpClose);
  EXPECT_EQ(12, OpenRecordFile(rf, 0, sDir.File("MISSING.DB").c_str()));
  // No slot was assigned by the failed open, so the close is refused without reaching the record
  // manager.
  EXPECT_EQ(-1, CloseRecordFile(rf));
  EXPECT_EQ(closes, RecordManagerOperationCount(OpClose));
  // The failed name took no file entry: a real file of that name opens.
  ASSERT_EQ(0, MakeRecordFile(sDir.File("MISSING.DB"), ItemDefinition(), {Item("abc", 1)}));
  EXPECT_EQ(0, OpenRecordFile(rf, 0, sDir.File("MISSING.DB").c_str()));
  sOpen = {rf};
}

TEST_F(RecordFileTest, StatDescribesTheFileAndItsKeys) {
  RecordFile* rf = Open(sPath);
  uint8_t stat[StatBufferSize];
  // The fill value marks the bytes the call does not write. Two keys give 16 + 2 * 16 = 48 bytes,
  // so offset 48 must still hold it.
  std::memset(stat, 0xEE, sizeof stat);
  ASSERT_EQ(0, StatRecordFile(rf, stat));
  const uint8_t expected[48] = {
      ItemLength, 0, 0x00, 0x10, 2, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      1, 0, 8, 0, 0x00, 0x01, 5, 0, 0, 0, KeyTypeString, 0, 0, 0, 0, 0,
      9, 0, 2, 0, 0x01, 0x01, 5, 0, 0, 0, KeyTypeUnsigned, 0, 0, 0, 0, 0,
  };
  EXPECT_EQ(0, std::memcmp(stat, expected, sizeof expected));
  EXPECT_EQ(0xEE, stat[48]);
}

uint16_t WordAt(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Bypasses the handle layer and checks the block RecordManagerCall builds. The trace is held by
// reference, so after each call it shows that call.
TEST_F(RecordFileTest, TheCallHandsOverTheParameterBlockAsLaidOut) {
  uint8_t position[PositionBlockSize] = {};
  std::string path = sPath;
  char data[ItemLength] = {};
  uint16_t length = ItemLength;
  const RecordManagerCallTrace& t = RecordManagerLastCall();
  struct OpenCase {
    int mode;
    uint8_t passed;
  };
  // The open mode travels in the one-byte key number field, so -1 arrives as 0xFF.
  for (OpenCase c : {OpenCase{99, 99}, OpenCase{-1, 0xFF}}) {
    ASSERT_EQ(0, RecordManagerCall(OpOpen, position, data, &length, path.data(),
                                   static_cast<uint32_t>(path.size() + 1), c.mode));
    EXPECT_EQ(0, WordAt(t.caBlock + 14));
    EXPECT_EQ(c.passed, t.caBlock[21]);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(path.data()), t.pKeyBuffer);
    // Only the first open is closed here; the second stays open for the Get Equal below.
    if (c.mode == 99) {
      ASSERT_EQ(0, RecordManagerCall(OpClose, position, data, &length, nullptr, 0, 0));
    }
  }

  char key[10] = {};
  std::memcpy(key, Word(3).data(), 2);
  length = ItemLength;
  ASSERT_EQ(0, RecordManagerCall(OpGetEqual, position, data, &length, key, sizeof key, 1));
  EXPECT_EQ("abc", std::string(data, 3));
  EXPECT_EQ(ItemLength, length);
  const uint8_t* b = t.caBlock;
  // Far pointers are offset then segment; the position block's second
  // pointer is the same segment, 38 bytes on.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(data), t.pDataBuffer);
  EXPECT_GE(WordAt(b + 2), FarBufferSegmentBase);
  EXPECT_EQ(ItemLength, WordAt(b + 4));
  EXPECT_EQ(position + 38, t.pPositionPlus38);
  EXPECT_EQ(WordAt(b + 10) + 38, WordAt(b + 6));
  EXPECT_EQ(WordAt(b + 12), WordAt(b + 8));
  EXPECT_EQ(position, t.pPositionBlock);
  EXPECT_EQ(OpGetEqual, WordAt(b + 14));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(key), t.pKeyBuffer);
  // The block says 255 although the key buffer has 10 bytes; the true size is given when the
  // buffer is lent.
  EXPECT_EQ(255, b[20]);
  EXPECT_EQ(1, b[21]);
  EXPECT_NE(nullptr, t.pStatusWord);
  EXPECT_EQ(0, t.iStatusAtEntry);
  EXPECT_EQ(0x6176, WordAt(b + 26));
  EXPECT_EQ(0, RecordManagerCall(OpClose, position, data, &length, nullptr, 0, 0));
}

TEST(RecordManagerVariants, DetectionRunsOnceAndTheVectorIsReadOnEveryCall) {
  TempDirectory dir;
  UsePrivatePcImage();
  ResetRecordFileTables();
  ASSERT_EQ(0, MakeRecordFile(dir.File("ITEMS.DB"), ItemDefinition(), {Item("abc", 1)}));
  std::string path = dir.File("ITEMS.DB");
  const RecordManagerCallTrace& t = RecordManagerLastCall();
  // Goes through open, statistics and close each time and returns the first failure, so a refused
  // open shows as its own status.
  auto stat = [&]() {
    RecordFile* rf = CreateRecordFile(ItemLength, 8);
    int status = OpenRecordFile(rf, 0, path.c_str());
    uint8_t buffer[StatBufferSize];
    if (status == 0) status = StatRecordFile(rf, buffer);
    CloseRecordFile(rf);
    FreeRecordFile(rf);
    return status;
  };

  // Found single-user: it stays so for the process, even once the
  // multi-user variant answers.
  PcMachineSetup single;
  single.bRecordManagerMultiUser = false;
  InitialisePcMachine(single);
  ResetRecordManagerDetection();
  ASSERT_EQ(0, stat());
  EXPECT_EQ(0x7B, t.iInterrupt);
  // The multi-user variant is available from here on, but detection is not reset, so calls keep
  // using interrupt 0x7B.
  InitialisePcMachine(PcMachineSetup{});
  ASSERT_EQ(0, stat());
  EXPECT_EQ(0x7B, t.iInterrupt);
  // Without the multi-user variant the vector is looked at every time.
  uint32_t calls = RecordManagerOperationCount(OpOpen);
  // Presence is judged by the vector's offset being 0x33. With 0x34 the call returns 20 before any
  // interrupt to the record manager, and the open count stays put.
  SetInterruptVector(0x7B, 0xF100, 0x34);
  EXPECT_EQ(20, stat());
  EXPECT_EQ(calls, RecordManagerOperationCount(OpOpen));

  // Found multi-user: the first call asks for a process id, every later one
  // gives it.
  InitialisePcMachine(PcMachineSetup{});
  ResetRecordManagerDetection();
  RecordFile* rf = CreateRecordFile(ItemLength, 8);
  ASSERT_EQ(0, OpenRecordFile(rf, 0, path.c_str()));
  EXPECT_EQ(0x2F, t.iInterrupt);
  EXPECT_EQ(0xAB01, t.iAx);
  std::strcpy(rf->pKeyBuffer, "abc");
  ASSERT_EQ(0, GetEqualRecord(rf));
  EXPECT_EQ(0xAB02, t.iAx);
  EXPECT_EQ(static_cast<uint16_t>(getpid()), t.iBx);
  EXPECT_EQ(0, CloseRecordFile(rf));
  FreeRecordFile(rf);
}

TEST(RecordManagerVariants, AbsentGivesStatus20AndSingleUserWorks) {
  TempDirectory dir;
  UsePrivatePcImage();
  ResetRecordFileTables();
  ASSERT_EQ(0, MakeRecordFile(dir.File("ITEMS.DB"), ItemDefinition(), {Item("abc", 1)}));
  struct Case {
    bool loaded;
    bool multiUser;
    int status;
  };
  for (Case c : {Case{false, true, 20}, Case{false, false, 20}, Case{true, false, 0},
                 Case{true, true, 0}}) {
    PcMachineSetup setup;
    setup.bRecordManagerLoaded = c.loaded;
    setup.bRecordManagerMultiUser = c.multiUser;
    InitialisePcMachine(setup);
    // Needed in every round, because otherwise the variant found in the first case would be kept
    // for all four.
    ResetRecordManagerDetection();
    RecordFile* rf = CreateRecordFile(ItemLength, 8);
    uint32_t opens = RecordManagerOperationCount(OpOpen);
    EXPECT_EQ(c.status, OpenRecordFile(rf, 0, dir.File("ITEMS.DB").c_str()));
    // Status 20 comes from the call layer itself, so the record manager must not see an open in
    // those cases.
    EXPECT_EQ(opens + (c.status == 0 ? 1 : 0), RecordManagerOperationCount(OpOpen));
    if (c.status == 0) {
      std::strcpy(rf->pKeyBuffer, "abc");
      EXPECT_EQ(0, GetEqualRecord(rf));
      EXPECT_EQ(0, CloseRecordFile(rf));
    }
    FreeRecordFile(rf);
  }
}

}  // namespace
