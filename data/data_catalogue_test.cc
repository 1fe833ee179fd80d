/*
 * Checks the catalogue's answers against fixed values, the path builder at its length limit, the
 * key sizes on hand-built statistics, and a record read through a catalogue path. The fixture sets
 * the directories again before each test, so a test may change them freely without affecting the
 * next.
 */
#include "data/data_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/catalogue_test_support.h"
#include "data/record_manager_call.h"
#include "platform/pc/pc_memory.h"
#include "platform/record_manager/record_manager.h"
#include "settings/run_settings.h"
#include "tests/fixtures/record_files.h"

namespace {

class CatalogueTest : public CatalogueMachineTest {};

TEST_F(CatalogueTest, PathsNamesAndRecordLengths) {
  EXPECT_EQ(60, DataFileCatalogueSize());
  struct PathCase {
    int n;
    const char* path;
  };
  // Numbers 45 and 46 lie on either side of the directory boundary; 52 shows that a .db name after
  // the first .dat name still belongs to the program directory.
  const PathCase paths[] = {
      {1, "C:\\MOX4\\DATA\\Mox4Gnrl.db"},  {45, "C:\\MOX4\\DATA\\Mox4SLDT.db"},
      {46, "C:\\MOX4\\Mox4File.dat"},      {49, "C:\\MOX4\\Mox4Scr.dat"},
      {52, "C:\\MOX4\\Mox4DBCL.db"},       {58, "C:\\MOX4\\Mox4CID.db"},
      {60, "C:\\MOX4\\Mox4GRX.db"},        {0, "C:\\MOX4\\DATA\\Bad File Nbr"},
      {-1, "Bad File Nbr"},                {61, "Bad File Nbr"},
  };
  for (const PathCase& c : paths) EXPECT_STREQ(c.path, DataFilePath(c.n)) << c.n;
  // Outside the range the text itself comes back, not the path buffer.
  EXPECT_EQ(BadFileNumberText, DataFilePath(61));

  struct LengthCase {
    int n;
    int length;
  };
  // File 0 has a path but no record length, so it answers -2 like the numbers out of range.
  const LengthCase lengths[] = {{61, -2}, {0, -2}, {-5, -2}, {49, 0},  {1, -1}, {58, 65},
                                {2, 181}, {3, 487}, {45, 195}, {55, 67}, {59, 235}, {60, -1}};
  for (const LengthCase& c : lengths) EXPECT_EQ(c.length, DataFileRecordLength(c.n)) << c.n;
}

TEST_F(CatalogueTest, DirectoriesGetExactlyOneBackslash) {
  struct Case {
    const char* directory;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\DATA", "C:\\DATA\\Mox4Cust.db"},
      {"C:\\DATA\\", "C:\\DATA\\Mox4Cust.db"},
      {"C:\\", "C:\\Mox4Cust.db"},
      {"", "\\Mox4Cust.db"},
  };
  // An empty directory still gets its separator, which makes the path start at the root.
  for (const Case& c : cases) {
    SetDirectories(c.directory, "C:\\MOX4");
    EXPECT_STREQ(c.path, DataFilePath(5)) << c.directory;
  }
}

TEST_F(CatalogueTest, APathPastTheBufferIsRefusedNotCut) {
  // 131 characters, a backslash and an 11-character name: 143, still fits.
  std::string fits = "C:\\" + std::string(128, 'D');
  SetDirectories(fits, "C:\\MOX4");
  EXPECT_EQ(fits + "\\Mox4Gnrl.db", DataFilePath(1));
  // One more character makes the path 144 long, which leaves no byte for the terminator.
  SetDirectories(fits + "D", "C:\\MOX4");
  EXPECT_STREQ("", DataFilePath(1));
}

TEST_F(CatalogueTest, KeySizesReadOnlyAsFarAsTheStatisticsGo) {
  uint8_t stat[StatBufferSize] = {};
  // Fills just the two words the parser reads, length at offset 2 and flags at offset 4; the rest
  // of the entry stays as it was.
  auto entry = [&](int i, uint16_t length, uint16_t flags) {
    uint8_t* p = stat + 16 + 16 * i;
    p[2] = static_cast<uint8_t>(length);
    p[3] = static_cast<uint8_t>(length >> 8);
    p[4] = static_cast<uint8_t>(flags);
  };
  // Key 0: 6 + 4 bytes; key 1: 20 bytes.
  stat[4] = 2;
  // The 0x10 flag joins entry 1 to this one, so key 0 is 10 bytes long while its first segment
  // stays 6.
  entry(0, 6, 0x10);
  entry(1, 4, 0);
  entry(2, 20, 0);
  int longest = 0, first = 0;
  KeySizesFromStatistics(stat, longest, first);
  EXPECT_EQ(20, longest);
  EXPECT_EQ(6, first);

  // Claims 1000 keys: only the 40 entries that fit are read; the
  // last one, a 50-byte key, counts, and nothing past the buffer does.
  stat[4] = 0xE8;
  // Together with the low byte 0xE8 this is 0x03E8, or 1000.
  stat[5] = 0x03;
  // Entries 0 to 2 are kept, so the longest key would still be 20 if the walk stopped before entry
  // 39.
  for (int i = 3; i < 40; ++i) entry(i, i == 39 ? 50 : 1, 0);
  KeySizesFromStatistics(stat, longest, first);
  EXPECT_EQ(50, longest);
  EXPECT_EQ(6, first);
}

TEST_F(CatalogueTest, TheCompanyRecordAsTheHeaderReadsIt) {
  SetDirectories(MOX4_DEMO_DATA_DIR, MOX4_PROGRAM_DIR);
  RecordFile* rf = CreateRecordFile(198, 16);
  ASSERT_NE(nullptr, rf);
  ASSERT_EQ(0, OpenRecordFile(rf, 0, DataFilePath(1)));
  // The key is padded with spaces to 15 characters, which with the terminator fill the 16 bytes
  // given to CreateRecordFile.
  std::strcpy(rf->pKeyBuffer, "Company        ");
  ASSERT_EQ(0, GetEqualRecord(rf));
  // The explicit length keeps the bytes after the first NUL, since the fields are terminated
  // inside the record.
  std::string record(rf->pDataBuffer, 198);
  EXPECT_EQ(PaddedText("Company", 15), record.substr(0, 16));
  const char* lines[] = {"Harbour Lane Trading Co.", "14 Harbour Lane", "Port Ellis  PE4 7QT",
                         "Tel 0142 555 0199"};
  // The lines are 31-byte fields, 30 characters and a NUL, that follow the 16-byte key at offsets
  // 16, 47, 78 and 109.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PaddedText(lines[i], 30), record.substr(16 + 31 * i, 31)) << i;
  Close(rf);
}

}  // namespace
