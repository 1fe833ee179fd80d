#include "platform/record_manager/file_wait.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/core/monotonic_clock.h"
#include "platform/record_manager/file_definition.h"
#include "platform/record_manager/file_hold.h"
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

// A record file that another program (another connection) holds in a
// write transaction, and the hook that notes what the program is told.
class FileWait : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("MOX4GNRL.DB");
    FileDefinition d;
    d.iRecordLength = 8;
    d.segments = {Segment(0, 8, KeyTypeString)};
    ASSERT_EQ(0, MakeRecordFile(path_, d, {PaddedText("one", 7)}));
    gTold.clear();
    SetFileWaitHook(&Tell);
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &other_));
    Hold();
  }
  void TearDown() override {
    sqlite3_close(other_);
    SetFileWaitHook(nullptr);
    SetRecordFileBusyWait(RecordFileBusyWaitMs);
  }
  void Hold() { ASSERT_EQ(SQLITE_OK, sqlite3_exec(other_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr)); }
  void Release() { sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr); }

  TempDirectory dir_;
  std::string path_;
  sqlite3* other_ = nullptr;
};

// Another program holds a file in a write transaction: a call that waits
// for it tells the program once, after about a second, and again when it
// goes on; a short wait tells nothing.
TEST_F(FileWait, ALongWaitIsToldOnceEachWay) {
  const std::string& path = path_;
  int status = -1;
  EXPECT_TRUE(TryOpenFor(path, FileWaitNoticeMs / 2, &status));
  EXPECT_TRUE(gTold.empty()) << "half a second is no wait worth a word";
  EXPECT_TRUE(TryOpenFor(path, FileWaitNoticeMs, &status));
  EXPECT_EQ(gTold, std::vector<std::string>{path});
  EXPECT_TRUE(FileWaitNoticeShown());
  Release();
  EXPECT_FALSE(TryOpenFor(path, 0, &status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(gTold, (std::vector<std::string>{path, ""}));
  EXPECT_FALSE(FileWaitNoticeShown());

  // A wait shorter than the notice's delay, then a call that goes on.
  gTold.clear();
  Hold();
  EXPECT_TRUE(TryOpenFor(path, FileWaitNoticeMs / 4, &status));
  Release();
  EXPECT_FALSE(TryOpenFor(path, 0, &status));
  EXPECT_TRUE(gTold.empty());
}

// A hold that waits for a busy file longer than a second says so too, and
// takes the notice back when it gives up.
TEST_F(FileWait, AHoldThatWaitsSaysSo) {
  const std::string& path = path_;
  SetRecordFileBusyWait(static_cast<int>(FileWaitNoticeMs + 300));
  int hold = 0;
  EXPECT_EQ(FileHoldBusy, HoldRecordFile(path.c_str(), FileHoldExclusive, &hold));
  EXPECT_EQ(gTold, (std::vector<std::string>{path, ""}));
  Release();
  gTold.clear();
  EXPECT_EQ(FileHoldTaken, HoldRecordFile(path.c_str(), FileHoldExclusive, &hold));
  ReleaseRecordFile(hold);
  EXPECT_TRUE(gTold.empty());
}

}  // namespace
