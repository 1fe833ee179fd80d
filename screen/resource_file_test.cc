/*
 * Tests the resource reader against real file pairs in a directory, through the emulated DOS calls
 * and the text screen. A typical test writes a pair, opens it, reads through it and then checks
 * the returned values together with the line left on row 2 or row 22. Failures come from damaged
 * indexes, from DOS faults armed just before a call, or from a forced allocation failure. The open
 * pair, the armed faults and the allocation setting are global, so the fixture resets them around
 * each test.
 */
#include "screen/resource_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/allocator.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/dos.h"
#include "screen/screen_machine_test_support.h"
#include "tests/resource_fixture.h"

namespace {

// GoogleTest builds a new fixture object for each test, so the files of one test's pair are not
// shared through this member with the next.
class ResourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine is started first, then the handles, faults and allocation setting are reset, so
    // that handle numbers and fault counts start from a known point.
    StartScreenMachine();
    DosCloseAll();
    DosClearFaults();
    SetAllocationFailure(0);
  }
  void TearDown() override {
    // The reader keeps its handles in a global that outlives the fixture; left open, they would
    // make the next test's "not open" checks fail.
    CloseResourceFile();
    DosClearFaults();
    SetAllocationFailure(0);
  }
  void OpenPair(const std::map<int, std::string>& payloads) {
    pair.WriteResources(payloads);
    ASSERT_EQ(OpenResourceFile(pair.DataPath().c_str()), 0);
  }
  // The row as the screen shows it, trailing blanks removed.
  static std::string Row(int row) {
    std::string text = RowChars(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row compares equal to "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // As many characters from the row's start as `text` has: console output
  // overwrites only the cells it writes.
  static std::string Head(int row, const std::string& text) { return RowChars(row).substr(0, text.size()); }
  ResourcePairDir pair;
};

TEST_F(ResourceFileTest, ReadsEntriesAndPayloadsWithTwoNulsAfter) {
  // The first payload takes 1 + (3 + 5 + 1) + (3 + 4 + 1) + 1 = 19 bytes: byte 0, two items with
  // their NULs, and the end mark. Number 2 is left out to show that a gap takes no room in the
  // data, so resource 3 starts at 19.
  std::string one = ResourcePayload({{0, 1, 0, "Hello"}, {1, 2, 1, " OK "}});
  std::string three = ResourcePayload({{7, 8, 9, ""}});
  OpenPair({{1, one}, {3, three}});
  EXPECT_TRUE(ResourceFileOpen());

  ResourceIndexEntry entry;
  ASSERT_EQ(ReadResourceIndex(3, entry), 0);
  EXPECT_EQ(entry.lOffset, one.size());
  EXPECT_EQ(entry.iLength, three.size());

  for (const std::string* payload : {&one, &three}) {
    uint8_t* buffer = nullptr;
    uint32_t offset = payload == &one ? 0 : static_cast<uint32_t>(one.size());
    uint16_t length = static_cast<uint16_t>(payload->size());
    ASSERT_EQ(ReadResource(length, offset, &buffer), 0);
    EXPECT_EQ(std::memcmp(buffer, payload->data(), length), 0);
    // These two bytes lie past the payload; the walk over the items relies on the first of them
    // when a text has no NUL of its own.
    EXPECT_EQ(buffer[length], 0);
    EXPECT_EQ(buffer[length + 1], 0);
    FarFree(buffer);
  }

  uint8_t* buffer = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(LoadResource(1, &buffer, &length), 0);
  ASSERT_EQ(length, one.size());
  const uint8_t* end = buffer + length;
  ResourceItem item;
  const uint8_t* p = NextResourceItem(buffer + 1, end, item);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(item.cA, 0);
  EXPECT_EQ(item.cB, 1);
  EXPECT_EQ(item.cC, 0);
  EXPECT_STREQ(item.pText, "Hello");
  p = NextResourceItem(p, end, item);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(item.cA, 1);
  EXPECT_EQ(item.cC, 1);
  EXPECT_STREQ(item.pText, " OK ");
  // p now stands on the end mark. The recognisable values show that a null answer leaves the
  // caller's item as it was.
  ResourceItem untouched{42, 42, 42, "x"};
  EXPECT_EQ(NextResourceItem(p, end, untouched), nullptr);
  EXPECT_EQ(untouched.cA, 42);
  EXPECT_STREQ(untouched.pText, "x");
  FarFree(buffer);
  EXPECT_EQ(Row(22), "") << "nothing is written on success";
}

// Payload shapes and the items the walk yields from them.
TEST_F(ResourceFileTest, WalkStopsAtTheMarkAndAtThePayloadsEnd) {
  // The payloads hold NULs, so each string is given its length explicitly. Only the "row of 64"
  // case meets the mark with three or more bytes left; where the mark is the last byte, the walk
  // already ends because too few bytes remain for an item. In the cut-short case two bytes, 5 and
  // 6, are left after the first item.
  struct Case {
    const char* sName;
    std::string sPayload;
    int iItems;
  } cases[] = {
      {"byte 0 and the mark", std::string("\0@", 2), 0},
      {"byte 0 alone", std::string("\0", 1), 0},
      {"an item and the mark", std::string("\0\1\2\3ab\0@", 8), 1},
      {"no end mark", std::string("\0\1\2\3ab\0", 7), 1},
      {"no end mark, text runs to the end", std::string("\0\1\2\3abc", 7), 1},
      {"item header cut short", std::string("\0\1\2\3a\0\5\6", 8), 1},
      {"a row of 64 is the mark", std::string("\0@\2\3ab\0", 7), 0},
  };
  std::map<int, std::string> payloads;
  for (size_t i = 0; i < std::size(cases); ++i) payloads[static_cast<int>(i) + 1] = cases[i].sPayload;
  OpenPair(payloads);
  for (size_t i = 0; i < std::size(cases); ++i) {
    uint8_t* buffer = nullptr;
    uint16_t length = 0;
    ASSERT_EQ(LoadResource(static_cast<int>(i) + 1, &buffer, &length), 0) << cases[i].sName;
    int items = 0;
    ResourceItem item;
    const uint8_t* end = buffer + length;
    for (const uint8_t* p = NextResourceItem(buffer + 1, end, item); p; p = NextResourceItem(p, end, item)) {
      ++items;
      // A text without a NUL ends at the padding, so the returned position may be length + 1, one
      // past the payload's end; the next call then answers null.
      EXPECT_LE(p, buffer + length + 2) << cases[i].sName;
      // Stops the test if the walk fails to come to an end.
      ASSERT_LE(items, 10);
    }
    EXPECT_EQ(items, cases[i].iItems) << cases[i].sName;
    FarFree(buffer);
  }
}

TEST_F(ResourceFileTest, NumbersBeforeTheIndexAreRefusedAtTheSeek) {
  OpenPair({{1, ResourcePayload({{0, 1, 0, "x"}})}});
  // Number 0 gives offset -6. INT32_MIN checks that the subtraction of 1 is done in 64 bits, where
  // it cannot overflow.
  for (int n : {0, -1, -100, INT32_MIN}) {
    PaintPattern();
    ResourceIndexEntry entry{77, 77};
    EXPECT_EQ(ReadResourceIndex(n, entry), 1) << n;
    EXPECT_EQ(Head(22, "Invalid seek on resource index."), "Invalid seek on resource index.") << n;
    EXPECT_EQ(entry.lOffset, 77u);
    int row, column;
    GetCursor(row, column);
    EXPECT_EQ(row, 23) << "the line ends with a line break";
  }
}

TEST_F(ResourceFileTest, EntriesThatCannotBeUsedAreRefusedWithALine) {
  // 1 is real, 2 is an empty entry, 3 lies past the data file, 4 runs past
  // it; the index also ends with a partial record for 5.
  std::string data = ResourcePayload({{0, 1, 0, "x"}});
  std::string index;
  // Records 1 to 4 fill index bytes 0 to 23, so the three bytes added after them are the start of
  // record 5. The data is 7 bytes long: entry 4 starts at 2 and asks for 8, finds 5, and is 3
  // short. Entry 3 starts at 1000, beyond the end, and is refused at the seek.
  AppendIndexEntry(index, 0, static_cast<uint16_t>(data.size()));
  AppendIndexEntry(index, 0, 0);
  AppendIndexEntry(index, 1000, 4);
  AppendIndexEntry(index, 2, 8);
  index += std::string("\0\0\0", 3);
  pair.WriteRaw(data, index);
  ASSERT_EQ(OpenResourceFile(pair.DataPath().c_str()), 0);

  struct Case {
    int iNumber;
    const char* sLine;
  } cases[] = {
      {2, "Resource 2 is not in the resource index."},
      {3, "Invalid seek on resource data."},
      {4, "Resource data ends 3 bytes short."},
      {5, "Resource 5 is not in the resource index."},
      {6, "Resource 6 is not in the resource index."},
      {715827884, "Invalid seek on resource index."},  // (n - 1) * 6 would wrap to 2 in 32 bits
  };
  // Of the cases below, only number 4 gets as far as allocating a buffer, which has to be freed
  // again when the read comes back short.
  uint32_t freeBefore = LargestFreeBlockBytes();
  for (const Case& c : cases) {
    PaintPattern();
    // A non-null start value, so that the null found afterwards must have been written by the
    // call.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
    uint16_t length = 9;
    EXPECT_EQ(LoadResource(c.iNumber, &buffer, &length), 1) << c.iNumber;
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(Head(22, c.sLine), c.sLine) << c.iNumber;
  }
  EXPECT_EQ(LargestFreeBlockBytes(), freeBefore) << "nothing is left allocated";
}

TEST_F(ResourceFileTest, DosFailuresAndMemoryGiveTheirLines) {
  OpenPair({{1, ResourcePayload({{0, 1, 0, "x"}})}});
  uint32_t freeBefore = LargestFreeBlockBytes();
  uint8_t* buffer = nullptr;
  uint16_t length = 0;

  PaintPattern();
  // The first read in LoadResource is the one on the index, so the data file is not reached.
  DosFailNthCall(DosFaultCall::Read, 1);
  EXPECT_EQ(LoadResource(1, &buffer, &length), DosErrorReadFault);
  EXPECT_EQ(Head(22, "Invalid read on resource index result =  30"), "Invalid read on resource index result =  30");

  PaintPattern();
  DosFailNthCall(DosFaultCall::Seek, 1);
  EXPECT_EQ(LoadResource(1, &buffer, &length), 1);
  EXPECT_EQ(Head(22, "Invalid seek on resource index."), "Invalid seek on resource index.");

  ResourceIndexEntry entry;
  // The entry is fetched before the next fault is armed, so that the fault strikes in ReadResource
  // and not in the index lookup.
  ASSERT_EQ(ReadResourceIndex(1, entry), 0);

  PaintPattern();
  // The first seek there is the one to the file's end that measures its size.
  DosFailNthCall(DosFaultCall::Seek, 1);
  EXPECT_EQ(ReadResource(entry.iLength, entry.lOffset, &buffer), 1);
  EXPECT_EQ(Head(22, "Invalid seek on resource data."), "Invalid seek on resource data.");

  PaintPattern();
  DosFailNthCall(DosFaultCall::Read, 1);
  EXPECT_EQ(ReadResource(entry.iLength, entry.lOffset, &buffer), DosErrorReadFault);
  EXPECT_EQ(Head(22, "Invalid read on resource data result =  30"), "Invalid read on resource data result =  30");

  PaintPattern();
  SetAllocationFailure(1);
  EXPECT_EQ(ReadResource(entry.iLength, entry.lOffset, &buffer), 1);
  EXPECT_EQ(buffer, nullptr);
  std::string row = RowChars(22);
  EXPECT_EQ(row.substr(0, 39), "Insufficient ram in read resource data.");
  int r, c;
  GetCursor(r, c);
  EXPECT_EQ(r, 22) << "this line has no line break";
  // The message has 39 characters, which leaves the cursor in column 39 of the same row.
  EXPECT_EQ(c, 39);
  EXPECT_EQ(LargestFreeBlockBytes(), freeBefore);
}

TEST_F(ResourceFileTest, OpeningFailsAtRowTwoAndLeavesNoHandle) {
  PaintPattern();
  // No file has been written yet, so the data file is the one not found. Further down only the
  // index is missing: the code is the same, and the text of the line tells the two apart.
  EXPECT_EQ(OpenResourceFile(pair.DataPath().c_str()), DosErrorFileNotFound);
  EXPECT_EQ(Head(2, "Unable to open data file result =  2"), "Unable to open data file result =  2");
  EXPECT_FALSE(ResourceFileOpen());

  std::ofstream(pair.DataPath(), std::ios::binary) << std::string("\0@", 2);
  PaintPattern();
  EXPECT_EQ(OpenResourceFile(pair.DataPath().c_str()), DosErrorFileNotFound);
  EXPECT_EQ(Head(2, "Unable to open index file result =  2"), "Unable to open index file result =  2");
  EXPECT_FALSE(ResourceFileOpen());
  // The data file was closed again: the first handle is free.
  int handle = -1;
  ASSERT_EQ(DosOpen(pair.DataPath().c_str(), DosAccessRead, &handle), 0);
  // DOS hands out the lowest free handle, so getting the first one shows that the failed open did
  // not keep it.
  EXPECT_EQ(handle, DosFirstHandle);
  DosClose(handle);

  // 144 characters leave no room for the NUL in the 144-byte path buffer, so the path is refused
  // with code 3 before DOS is asked.
  std::string tooLong(ResourcePathSize, 'A');
  EXPECT_EQ(OpenResourceFile(tooLong.c_str()), DosErrorPathNotFound);
  EXPECT_EQ(Head(2, "Unable to open data file result =  3"), "Unable to open data file result =  3");
}

TEST_F(ResourceFileTest, IndexNameIsFormedAtTheLastDot) {
  // The directory name has a dot too. Cutting at the first dot would look for "prog.ndx" instead
  // of the index beside the data file.
  std::filesystem::path dotted = pair.Dir() / "prog.v2";
  std::filesystem::create_directories(dotted);
  std::ofstream(dotted / "Mox4Scr.dat", std::ios::binary) << ResourcePayload({{0, 1, 0, "dotted"}});
  std::string index;
  // 12 bytes: byte 0, three item bytes, six letters, the NUL and the end mark. The text therefore
  // starts at byte 4, where it is checked below.
  AppendIndexEntry(index, 0, 12);
  std::ofstream(dotted / "Mox4Scr.ndx", std::ios::binary) << index;
  ASSERT_EQ(OpenResourceFile((dotted / "Mox4Scr.dat").string().c_str()), 0);
  uint8_t* buffer = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(LoadResource(1, &buffer, &length), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer + 4), "dotted");
  FarFree(buffer);
}

TEST_F(ResourceFileTest, WithoutThePairEveryReadFailsAtItsSeek) {
  // A failed open stores no handles, so the reads below are refused on the closed state without a
  // DOS call.
  EXPECT_NE(OpenResourceFile((pair.Dir() / "none.dat").string().c_str()), 0);
  ResourceIndexEntry entry;
  for (int n : {1, 27, 297}) {
    PaintPattern();
    EXPECT_EQ(ReadResourceIndex(n, entry), 1);
    EXPECT_EQ(Head(22, "Invalid seek on resource index."), "Invalid seek on resource index.");
  }
  uint8_t* buffer = nullptr;
  PaintPattern();
  EXPECT_EQ(ReadResource(4, 0, &buffer), 1);
  EXPECT_EQ(Head(22, "Invalid seek on resource data."), "Invalid seek on resource data.");
  CloseResourceFile();  // closing a pair that is not open does nothing
}

}  // namespace
