// A status and an open in one look-up, and what a handle tells of its file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

namespace fs = std::filesystem;

namespace {

class DosHandleStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mox4-handle-status-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "Data" / "Mox4Dir.db");
    Write("Data/Mox4Gnrl.db", "SQLite format 3\0 and the rest of the file", 41);
    std::vector<DriveMapping> table(1);
    table[0].cLetter = 'C';
    table[0].sHostDir = root_.string();
    SetDriveTable(table);
    DosClearFaults();
  }
  void TearDown() override {
    DosCloseAll();
    DosClearFaults();
    DosSetCallHook(nullptr, nullptr);
    SetDriveTable({});
    fs::remove_all(root_);
  }
  void Write(const std::string& rel, const char* bytes, size_t n) {
    std::ofstream out(root_ / rel, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(n));
  }
  fs::path root_;
};

TEST_F(DosHandleStatusTest, OneLookUpGivesTheStatusAndOpensOnlyARegularFile) {
  struct Case {
    const char* pPath;
    int iResult;
    bool bFound;
    DosFileKind eKind;
    uint64_t lOpensCounted;
  };
  const Case cases[] = {
      {"C:\\DATA\\MOX4GNRL.DB", DosOk, true, DosFileKind::Regular, 1},
      {"C:\\DATA\\MOX4DIR.DB", DosErrorAccessDenied, true, DosFileKind::Directory, 0},
      {"C:\\DATA\\MOX4NONE.DB", DosErrorFileNotFound, false, DosFileKind::Regular, 0},
      {"C:\\NOWHERE\\MOX4GNRL.DB", DosErrorPathNotFound, false, DosFileKind::Regular, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pPath);
    uint64_t opens = DosCallCount(DosFaultCall::Open);
    DosFileInfo info, byName;
    bool found = !c.bFound;
    int handle = 0;
    EXPECT_EQ(c.iResult, DosOpenWithStatus(c.pPath, DosAccessRead, &handle, &info, &found));
    EXPECT_EQ(c.bFound, found);
    EXPECT_EQ(c.lOpensCounted, DosCallCount(DosFaultCall::Open) - opens);
    if (!c.bFound) continue;
    EXPECT_EQ(c.eKind, info.eKind);
    ASSERT_EQ(DosOk, DosGetFileStatus(c.pPath, &byName));
    EXPECT_EQ(byName.lSize, info.lSize);
    EXPECT_EQ(byName.lModified, info.lModified);
    EXPECT_EQ(byName.iAttrib, info.iAttrib);
    EXPECT_EQ(byName.iDrive, info.iDrive);
    if (c.iResult == DosOk) {
      EXPECT_EQ(DosOk, DosClose(handle));
    }
  }
}

// A failed open still tells the status the look-up found; the call hook
// hears the status, then the open.
TEST_F(DosHandleStatusTest, AFaultedOpenKeepsTheStatusAndTheHookHearsBoth) {
  std::vector<std::string> heard;
  DosSetCallHook([](const char* call, const char*, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(call);
  }, &heard);
  DosFailNthCall(DosFaultCall::Open, 1);
  DosFileInfo info;
  bool found = false;
  int handle = 0;
  EXPECT_EQ(DosErrorFileNotFound, DosOpenWithStatus("C:\\DATA\\MOX4GNRL.DB", DosAccessRead, &handle, &info, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(41, info.lSize);
  EXPECT_EQ((std::vector<std::string>{"status", "open"}), heard);
}

// The header's look neither moves the position nor counts as a read, and
// the reads after it start from what it read; a status through the handle
// forgets that, so a change made another way in shows.
TEST_F(DosHandleStatusTest, APeekFeedsTheReadsUntilTheStatusIsAskedAgain) {
  DosFileInfo info;
  bool found = false;
  int handle = 0;
  ASSERT_EQ(DosOk, DosOpenWithStatus("C:\\DATA\\MOX4GNRL.DB", DosAccessRead, &handle, &info, &found));
  std::string host;
  ASSERT_EQ(DosOk, DosHandleHostPath(handle, host));
  EXPECT_EQ((root_ / "Data" / "Mox4Gnrl.db").string(), host);
  uint64_t reads = DosCallCount(DosFaultCall::Read);
  char head[16] = {};
  uint32_t got = 0;
  ASSERT_EQ(DosOk, DosPeekFile(handle, head, sizeof head, &got));
  EXPECT_EQ(16u, got);
  EXPECT_EQ(std::string("SQLite format 3", 16), std::string(head, 16));
  EXPECT_EQ(reads, DosCallCount(DosFaultCall::Read));

  // The first read starts from the start, and counts.
  char bytes[64] = {};
  ASSERT_EQ(DosOk, DosRead(handle, bytes, 6, &got));
  EXPECT_EQ("SQLite", std::string(bytes, got));
  EXPECT_EQ(reads + 1, DosCallCount(DosFaultCall::Read));

  // Changed another way in (as a hold that rolls a journal back does it).
  Write("Data/Mox4Gnrl.db", "changed another way in, and longer", 34);

  ASSERT_EQ(DosOk, DosGetHandleStatus(handle, &info));
  EXPECT_EQ(34, info.lSize);
  EXPECT_EQ(DosFileKind::Regular, info.eKind);
  EXPECT_EQ(2, info.iDrive);
  ASSERT_EQ(DosOk, DosRead(handle, bytes, sizeof bytes, &got));
  EXPECT_EQ("d another way in, and longer", std::string(bytes, got));
  EXPECT_EQ(DosOk, DosClose(handle));
  EXPECT_EQ(DosErrorInvalidHandle, DosGetHandleStatus(handle, &info));
  EXPECT_EQ(DosErrorInvalidHandle, DosPeekFile(handle, head, sizeof head, &got));
}

}  // namespace
