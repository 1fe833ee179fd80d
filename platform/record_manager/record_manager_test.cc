/*
 * Drives the record manager through its host call and checks the statuses, the order of keys and
 * the bytes that reach the SQLite file. A handle opens a file when made, passes the same position
 * block with each call and closes the file when it goes, so a call such as Get Next depends on the
 * read before it. The fixture writes a new file of two ten-byte records for each test. Key
 * encoding and the stored columns are also checked directly, past the host call.
 */
#include "platform/record_manager/record_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/record_manager/file_definition.h"
#include "tests/fixtures/record_files.h"

namespace {

// An open file through the host call, for the record manager's own tests.
class Handle {
 public:
  // The path travels in the key buffer, its size counting the closing zero byte, and the mode
  // takes the place of the key number. A failed open leaves its status in iOpen.
  explicit Handle(const std::string& path, int8_t mode = 0) : sPath(path) {
    iOpen = Call(0, nullptr, 0, reinterpret_cast<uint8_t*>(sPath.data()),
                 static_cast<uint32_t>(sPath.size() + 1), mode);
  }
  ~Handle() {
    if (iOpen == 0) Call(1, nullptr, 0, nullptr, 0, 0);
  }
  int OpenStatus() const { return iOpen; }
  // The size serves both as the room in the buffer and as the data length, so a test provokes a
  // short-buffer status by passing a smaller number.
  int Call(int op, uint8_t* data, uint32_t size, uint8_t* key, uint32_t keySize, int8_t keyNumber) {
    RecordManagerRequest r;
    r.iOperation = op;
    r.pPositionBlock = caPosition;
    r.pDataBuffer = data;
    r.lDataBufferSize = size;
    r.iDataLength = static_cast<uint16_t>(size);
    r.pKeyBuffer = key;
    r.lKeyBufferSize = keySize;
    r.iKeyNumber = keyNumber;
    int status = RecordManagerOperation(r);
    iLength = r.iDataLength;
    return status;
  }
  // Every record in the order of the key.
  std::vector<std::string> Walk(int key, uint16_t recordLength) {
    std::vector<std::string> out;
    std::string buffer(recordLength, '\0');
    uint8_t keyBuffer[256];
    // Get First starts the walk and Get Next goes on from the position it left. A status other
    // than end of file also ends the loop but fails the test, so a walk cut short by an error is
    // not taken for a short file.
    for (int op = 12;; op = 6) {
      int status = Call(op, reinterpret_cast<uint8_t*>(buffer.data()), recordLength, keyBuffer,
                        sizeof keyBuffer, static_cast<int8_t>(key));
      if (status != 0) {
        EXPECT_EQ(RmEndOfFile, status);
        break;
      }
      out.push_back(buffer.substr(0, iLength));
    }
    return out;
  }
  uint16_t iLength = 0;

 private:
  std::string sPath;
  uint8_t caPosition[RecordPositionBlockSize] = {};
  int iOpen = 0;
};

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(KeyOrder, EachTypeSortsAsItsValues) {
  struct Case {
    uint8_t type;
    uint16_t flags;
    std::string lower, higher;
  };
  // Each row gives raw record bytes whose values must encode in rising order. Low byte first, 255
  // is FF 00 and 256 is 00 01, so comparing unencoded bytes would put them the wrong way round.
  // The last row turns the pair about because the key is descending.
  const Case cases[] = {
      {KeyTypeUnsigned, 0, Word(255), Word(256)},
      {KeyTypeUnsigned, 0, Word(1), Word(0xFFFF)},
      {KeyTypeInteger, 0, Word(0xFFFF), Word(0)},       // -1 < 0
      {KeyTypeInteger, 0, Word(0x8000), Word(0x7FFF)},  // -32768 < 32767
      {KeyTypeString, 0, "AB", "B\x01"},
      {KeyTypeString, 0, "a\xff", "b\x00"},
      {KeyTypeZString, 0, std::string("A\0\x7f", 3), std::string("A\x01\x00", 3)},
      {KeyTypeUnsigned, KeyDescending, Word(256), Word(255)},
  };
  for (const Case& c : cases) {
    FileDefinition d;
    d.iRecordLength = 2;
    d.segments = {Segment(0, 2, c.type, c.flags)};
    auto enc = [&](const std::string& v) {
      return EncodeKeyValue(d, 0, reinterpret_cast<const uint8_t*>(v.data()));
    };
    // Strings compare here as unsigned bytes, the way SQLite compares blobs, so this is the order
    // an index on the key column gives.
    EXPECT_LT(enc(c.lower), enc(c.higher)) << int(c.type);
  }
  // Bytes after a zero-terminated string's end do not count.
  FileDefinition d;
  d.iRecordLength = 3;
  d.segments = {Segment(0, 3, KeyTypeZString)};
  EXPECT_EQ(EncodeKeyValue(d, 0, reinterpret_cast<const uint8_t*>("A\0x")),
            EncodeKeyValue(d, 0, reinterpret_cast<const uint8_t*>("A\0y")));
}

class RecordManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sPath = sDir.File("PEOPLE.DB");
    d.iRecordLength = 10;
    // Three segments make two keys: KeySegmented joins the last two into key 1. Key 0 lacks
    // KeyDuplicates and is therefore unique, while values of key 1 may repeat.
    d.segments = {Segment(0, 6, KeyTypeString), Segment(6, 2, KeyTypeInteger, KeyDuplicates | KeySegmented),
                  Segment(8, 2, KeyTypeUnsigned, KeyDuplicates)};
    ASSERT_EQ(0, MakeRecordFile(sPath, d, {PaddedText("ann", 5) + Word(5) + Word(1), PaddedText("bob", 5) + Word(0xFFFF) + Word(2)}));
  }
  TempDirectory sDir;
  std::string sPath;
  FileDefinition d;
};

// The calls share one position, so their order matters: Get Position is tried before a read has
// succeeded, and the Get Next cases need the successful Get Equal on ann just above them.
TEST_F(RecordManagerTest, StatusesKeepTheirClassicNumbers) {
  Handle h(sPath);
  ASSERT_EQ(0, h.OpenStatus());
  uint8_t data[64] = {};
  uint8_t key[16] = {};
  std::memcpy(key, PaddedText("zed", 5).data(), 6);
  EXPECT_EQ(RmKeyNotFound, h.Call(5, data, 10, key, sizeof key, 0));
  EXPECT_EQ(RmInvalidKeyNumber, h.Call(5, data, 10, key, sizeof key, 2));
  EXPECT_EQ(RmInvalidPositioning, h.Call(22, data, 10, key, sizeof key, 0));
  // Four bytes of 0xFF make position 0xFFFFFFFF, which no inserted record can have, since the
  // store refuses ids from there on.
  std::memset(data, 0xFF, 4);
  EXPECT_EQ(RmInvalidRecordAddress, h.Call(23, data, 10, key, sizeof key, 0));
  std::memcpy(key, PaddedText("ann", 5).data(), 6);
  EXPECT_EQ(RmKeyBufferTooShort, h.Call(5, data, 10, key, 5, 0));
  EXPECT_EQ(0, h.Call(5, data, 10, key, sizeof key, 0));
  // Get Next has to stay with the key that set the position. The refusal leaves that position as
  // it was, so the call below still moves from ann to bob.
  EXPECT_EQ(RmDifferentKeyNumber, h.Call(6, data, 10, key, sizeof key, 1));
  EXPECT_EQ(0, h.Call(6, data, 10, key, sizeof key, 0));  // bob, the last one
  EXPECT_EQ(RmEndOfFile, h.Call(6, data, 10, key, sizeof key, 0));
  // The name repeats but the numbers differ, so the refusal comes from key 0. With nine bytes
  // instead of ten, the short length is answered rather than the duplicate.
  std::string dup = PaddedText("ann", 5) + Word(7) + Word(7);
  EXPECT_EQ(RmDuplicateKey, h.Call(2, reinterpret_cast<uint8_t*>(dup.data()), 10, key, sizeof key, 0));
  EXPECT_EQ(RmDataBufferTooShort, h.Call(2, reinterpret_cast<uint8_t*>(dup.data()), 9, key, sizeof key, 0));
  EXPECT_EQ(RmDataBufferTooShort, h.Call(15, data, 40, key, sizeof key, 0));
  EXPECT_EQ(RmInvalidOperation, h.Call(3, data, 10, key, sizeof key, 0));

  std::ofstream(sDir.File("TEXT.DB")) << "not a record file\n";
  EXPECT_EQ(RmNotRecordManagerFile, Handle(sDir.File("TEXT.DB")).OpenStatus());
  EXPECT_EQ(RmFileNotFound, Handle(sDir.File("NONE.DB")).OpenStatus());

  // A closed position block is no longer an open file.
  uint8_t closed[RecordPositionBlockSize] = {};
  RecordManagerRequest r;
  r.iOperation = 5;
  r.pPositionBlock = closed;
  EXPECT_EQ(RmFileNotOpen, RecordManagerOperation(r));
}

TEST_F(RecordManagerTest, ASegmentedKeyOrdersBySegmentsInTurn) {
  Handle h(sPath);
  // Cat and ann share 5 in the first segment, so the second decides. Encoded, key 1 is 7F FF 00 02
  // for bob, 80 05 00 00 for cat and 80 05 00 01 for ann, and plain byte order gives the expected
  // names.
  std::string r3 = PaddedText("cat", 5) + Word(5) + Word(0);
  uint8_t key[16];
  ASSERT_EQ(0, h.Call(2, reinterpret_cast<uint8_t*>(r3.data()), 10, key, sizeof key, 1));
  // Key 1 is (signed, unsigned): bob (-1, 2), cat (5, 0), ann (5, 1).
  std::vector<std::string> names;
  for (const std::string& r : h.Walk(1, 10)) names.push_back(r.substr(0, 3));
  EXPECT_EQ((std::vector<std::string>{"bob", "cat", "ann"}), names);
  // The key buffer holds the key's value as the record has it.
  uint8_t data[10];
  std::memcpy(key, (Word(5) + Word(1)).data(), 4);
  ASSERT_EQ(0, h.Call(5, data, 10, key, sizeof key, 1));
  EXPECT_EQ(0, std::memcmp(data, "ann", 3));
}

// A restore puts another file in the place of an open one: the next call
// reads that file, and a write reaches it, not the file replaced.
TEST_F(RecordManagerTest, AFileReplacedUnderItsNameIsFollowed) {
  Handle h(sPath);
  ASSERT_EQ(0, h.OpenStatus());
  ASSERT_EQ(2u, h.Walk(0, 10).size());
  std::string restored = sDir.File("RESTORED.DB");
  ASSERT_EQ(0, MakeRecordFile(restored, d, {PaddedText("cat", 5) + Word(1) + Word(3)}));
  // Rename swaps the directory entry while the handle is still open; a connection kept without
  // looking at the name would go on reading ann and bob.
  std::filesystem::rename(restored, sPath);
  std::vector<std::string> records = h.Walk(0, 10);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(0, records[0].compare(0, 3, "cat"));
  std::string dan = PaddedText("dan", 5) + Word(2) + Word(4);
  uint8_t key[16];
  ASSERT_EQ(0, h.Call(2, reinterpret_cast<uint8_t*>(dan.data()), 10, key, sizeof key, 0));
  // A second handle opens by name and must find cat and dan. Had the insert gone to the replaced
  // file, it would count one record.
  Handle fresh(sPath);
  EXPECT_EQ(2u, fresh.Walk(0, 10).size());
}

TEST_F(RecordManagerTest, RecordsAreStoredAsTheirBytes) {
  // What lies in the file: the record bytes unchanged, and per key the
  // order-preserving value (integers big-endian, sign bit turned over).
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(sPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT data, k0, k1 FROM mox4_record ORDER BY id", -1, &s, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(s));
  auto blob = [&](int c) {
    return std::string(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
  };
  EXPECT_EQ(PaddedText("ann", 5) + Word(5) + Word(1), blob(0));
  EXPECT_EQ(std::string("ann  \0", 6), blob(1));
  EXPECT_EQ(Bytes({0x80, 0x05, 0x00, 0x01}), blob(2));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(s));
  EXPECT_EQ(Bytes({0x7F, 0xFF, 0x00, 0x02}), blob(2));
  sqlite3_finalize(s);
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(s));
  // WAL mode is kept in the database file and would show on this new connection. With a rollback
  // journal, a cleanly closed file is complete without a companion.
  EXPECT_STREQ("delete", reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(RecordManagerTest, CreateChecksTheDefinitionAndAnExistingFile) {
  struct Case {
    const char* what;
    uint16_t length;
    std::vector<KeySegment> segments;
    int status;
  };
  const Case cases[] = {
      {"no keys", 10, {}, RmKeyCountError},
      {"past the record", 10, {Segment(8, 4, KeyTypeString)}, RmKeyPositionError},
      {"three-byte integer", 10, {Segment(0, 3, KeyTypeInteger)}, RmKeyLengthError},
      {"record length 0", 0, {Segment(0, 1, KeyTypeString)}, RmRecordLengthError},
      {"unknown type", 10, {Segment(0, 2, 99)}, RmKeyLengthError},
  };
  for (const Case& c : cases) {
    FileDefinition bad;
    bad.iRecordLength = c.length;
    bad.segments = c.segments;
    EXPECT_EQ(c.status, MakeRecordFile(sDir.File("BAD.DB"), bad, {})) << c.what;
    EXPECT_FALSE(std::filesystem::exists(sDir.File("BAD.DB"))) << c.what;
  }
  // Key number -1 refuses to replace a file.
  std::vector<uint8_t> entry(FileHeaderSize + KeyEntrySize * d.segments.size());
  FormatFileDescription(d, entry.data(), static_cast<uint32_t>(entry.size()), 0, nullptr);
  uint8_t position[RecordPositionBlockSize] = {};
  RecordManagerRequest r;
  r.iOperation = 14;
  r.pPositionBlock = position;
  r.pDataBuffer = entry.data();
  r.lDataBufferSize = r.iDataLength = static_cast<uint16_t>(entry.size());
  r.pKeyBuffer = reinterpret_cast<uint8_t*>(sPath.data());
  r.lKeyBufferSize = static_cast<uint32_t>(sPath.size() + 1);
  r.iKeyNumber = -1;
  EXPECT_EQ(RmFileExists, RecordManagerOperation(r));
  EXPECT_EQ(2u, Handle(sPath).Walk(0, 10).size());
}

TEST(ShippedFiles, ACopyOfAClosedFileHoldsEveryRecord) {
  TempDirectory dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MOX4_DEMO_DATA_DIR)) {
    std::string name = entry.path().filename().string();
    // A journal left beside a database can mean an unfinished transaction, and a copy of the
    // database alone would then miss part of its state.
    EXPECT_FALSE(name.ends_with("-journal")) << name;
    if (!name.ends_with(".db")) continue;
    ++files;
    std::string copy = dir.File("COPY" + std::to_string(files) + ".DB");
    std::filesystem::copy_file(entry.path(), copy);
    Handle original(entry.path().string(), -2);
    Handle copied(copy, -2);
    ASSERT_EQ(0, original.OpenStatus()) << name;
    ASSERT_EQ(0, copied.OpenStatus()) << name;
    uint8_t stat[665];
    uint8_t key[64];
    ASSERT_EQ(0, original.Call(15, stat, sizeof stat, key, sizeof key, 0));
    // Stat answers numbers low byte first: the record length in bytes 0 and 1, the record count in
    // bytes 6 to 9.
    uint16_t recordLength = static_cast<uint16_t>(stat[0] | (stat[1] << 8));
    uint32_t count = stat[6] | (stat[7] << 8) | (stat[8] << 16) | (stat[9] << 24);
    std::vector<std::string> records = copied.Walk(0, recordLength);
    EXPECT_GT(records.size(), 0u) << name;
    EXPECT_EQ(count, records.size()) << name;
    EXPECT_EQ(original.Walk(0, recordLength), records) << name;
  }
  EXPECT_GE(files, 6);
}

}  // namespace
