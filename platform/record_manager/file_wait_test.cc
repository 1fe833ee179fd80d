#include "platform/record_manager/file_wait.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/core/monotonic_clock.h"
#include "platform/record_manager/file_definition.h"
#include "platform/record_manager/record_manager.h"
#include "tests/fixtures/record_files.h"

namespace {

std::vector<std::string> gTold;  // "" for the end of a wait

void Tell(const char* file) { gTold.push_back(file != nullptr ? file : ""); }

// Tries an Open as the multi-user variant's callers do, for a while; the
// status of the last try, busy or not.
bool TryOpenFor(const std::string& path, uint64_t milliseconds, int* status) {
  uint64_t until = MonotonicMilliseconds() + milliseconds;
  std::string key = path;
  uint8_t position[RecordPositionBlockSize] = {};
  bool busy = false;
  do {
    RecordManagerRequest r;
    r.iOperation = 0;
    r.pPositionBlock = position;
    r.pKeyBuffer = reinterpret_cast<uint8_t*>(key.data());
    r.lKeyBufferSize = static_cast<uint32_t>(key.size() + 1);
    *status = TryRecordManagerOperation(r, busy);
    if (!busy) {
      r.iOperation = 1;
      TryRecordManagerOperation(r, busy);
      return false;
    }
    RecordManagerYield();
  } while (MonotonicMilliseconds() < until);
  return true;
}

// Another program holds a file in a write transaction: a call that waits
// for it tells the program once, after about a second, and again when it
// goes on; a short wait tells nothing.
TEST(FileWait, ALongWaitIsToldOnceEachWay) {
  TempDirectory dir;
  std::string path = dir.File("MOX4GNRL.DB");
  FileDefinition d;
  d.iRecordLength = 8;
  d.segments = {Segment(0, 8, KeyTypeString)};
  ASSERT_EQ(0, MakeRecordFile(path, d, {PaddedText("one", 7)}));
  gTold.clear();
  SetFileWaitHook(&Tell);

  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
  int status = -1;
  EXPECT_TRUE(TryOpenFor(path, FileWaitNoticeMs / 2, &status));
  EXPECT_TRUE(gTold.empty()) << "half a second is no wait worth a word";
  EXPECT_TRUE(TryOpenFor(path, FileWaitNoticeMs, &status));
  EXPECT_EQ(gTold, std::vector<std::string>{path});
  EXPECT_TRUE(FileWaitNoticeShown());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  EXPECT_FALSE(TryOpenFor(path, 0, &status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(gTold, (std::vector<std::string>{path, ""}));
  EXPECT_FALSE(FileWaitNoticeShown());

  // A wait shorter than the notice's delay, then a call that goes on.
  gTold.clear();
  sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  EXPECT_TRUE(TryOpenFor(path, FileWaitNoticeMs / 4, &status));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  EXPECT_FALSE(TryOpenFor(path, 0, &status));
  EXPECT_TRUE(gTold.empty());
  sqlite3_close(other);
  SetFileWaitHook(nullptr);
}

}  // namespace
