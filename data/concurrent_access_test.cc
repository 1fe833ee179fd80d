// Several processes on one file: readers through the program's record files
// while another process writes. Every read must answer a record or a plain
// status; waiting for the writer is the record manager's business.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "data/record_file.h"
#include "data/record_manager_call.h"
#include "tests/fixtures/record_files.h"

namespace {

constexpr int RecordLength = 40;
constexpr int StartRecords = 300;
constexpr int WrittenRecords = 120;

std::string Record(int n) {
  char key[9];
  std::snprintf(key, sizeof key, "K%06d", n);
  std::string r = PaddedText(key, 8) + PaddedText("record " + std::to_string(n), 30);
  r.resize(RecordLength, '\0');
  return r;
}

void PrepareChild() {
  ResetRecordFileTables();
  ResetRecordManagerDetection();
}

void WriteNumber(const std::string& path, uint32_t value) { std::ofstream(path) << value; }

// Adds records through the call layer, each its own commit.
[[noreturn]] void Writer(const std::string& path, const std::string& report) {
  PrepareChild();
  uint8_t position[PositionBlockSize] = {};
  std::string name = path;
  char data[RecordLength];
  uint16_t length = RecordLength;
  if (RecordManagerCall(OpOpen, position, data, &length, name.data(),
                        static_cast<uint32_t>(name.size() + 1), 99) != 0)
    _exit(100);
  for (int n = StartRecords + 1; n <= StartRecords + WrittenRecords; ++n) {
    std::string r = Record(n);
    char key[9];
    length = RecordLength;
    int status = RecordManagerCall(OpInsert, position, r.data(), &length, key, sizeof key, 0);
    if (status != 0) _exit(status);
  }
  length = RecordLength;
  RecordManagerCall(OpClose, position, data, &length, nullptr, 0, 0);
  WriteNumber(report, RecordManagerBusyCount());
  _exit(0);
}

// Walks the whole file again and again until the writer is done, then
// once more; any status but a record or the end fails the child.
[[noreturn]] void Reader(const std::string& path, const std::string& done, const std::string& report) {
  PrepareChild();
  RecordFile* rf = CreateRecordFile(RecordLength, 9);
  if (rf == nullptr || OpenRecordFile(rf, 0, path.c_str()) != 0) _exit(100);
  int seen = 0;
  for (bool last = false;;) {
    last = access(done.c_str(), F_OK) == 0;
    std::strcpy(rf->pKeyBuffer, "K000001");
    rf->iDataLength = RecordLength;
    int status = GetEqualRecord(rf);
    seen = 0;
    while (status == 0) {
      ++seen;
      rf->iDataLength = RecordLength;
      status = GetNextRecord(rf);
    }
    if (status != 9) _exit(status);
    if (seen < StartRecords) _exit(101);
    if (last) break;
  }
  CloseRecordFile(rf);
  FreeRecordFile(rf);
  WriteNumber(report, RecordManagerBusyCount());
  _exit(seen == StartRecords + WrittenRecords ? 0 : 102);
}

TEST(ConcurrentAccess, TwoReadersAndAWriterNeverSeeALockError) {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  TempDirectory dir;
  std::string path = dir.File("SHARED.DB");
  FileDefinition d;
  d.iRecordLength = RecordLength;
  d.segments = {Segment(0, 8, KeyTypeString)};
  std::vector<std::string> records;
  for (int n = 1; n <= StartRecords; ++n) records.push_back(Record(n));
  ASSERT_EQ(0, MakeRecordFile(path, d, records));

  std::string done = dir.File("done");
  pid_t readers[2];
  for (int i = 0; i < 2; ++i) {
    readers[i] = fork();
    ASSERT_GE(readers[i], 0);
    if (readers[i] == 0) Reader(path, done, dir.File("reader" + std::to_string(i)));
  }
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) Writer(path, dir.File("writer"));

  int status = 0;
  ASSERT_EQ(writer, waitpid(writer, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "writer";
  std::ofstream(done) << "1";
  uint32_t busy = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(readers[i], waitpid(readers[i], &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "reader " << i << " ended with status " << WEXITSTATUS(status);
    uint32_t count = 0;
    std::ifstream(dir.File("reader" + std::to_string(i))) >> count;
    busy += count;
  }
  uint32_t writerBusy = 0;
  std::ifstream(dir.File("writer")) >> writerBusy;
  // The processes did meet: somebody had to wait for the file.
  EXPECT_GT(busy + writerBusy, 0u);
  RecordProperty("busy_waits", std::to_string(busy + writerBusy));
}

}  // namespace
