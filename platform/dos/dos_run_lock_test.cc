// Files created new and run locks, against other real processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

namespace fs = std::filesystem;

namespace {

// Drive C: on a fresh folder holding DATA and SAVE.
class RunLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mox4-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "c" / "DATA");
    fs::create_directories(root_ / "c" / "SAVE");
    fs::create_directories(root_ / "elsewhere");
    DriveMapping c;
    c.cLetter = 'C';
    c.sHostDir = (root_ / "c").string();
    SetDriveTable({c});
  }
  void TearDown() override {
    DosCloseAll();
    SetDriveTable({});
    fs::remove_all(root_);
  }
  fs::path Data(const std::string& name = "") const { return root_ / "c" / "DATA" / name; }

  // Another process (this test program again) tries the lock: it answers
  // with its exit status (ending without unlocking, as a killed run), or
  // with `hold` says on a pipe that it holds the lock and waits to be
  // killed; returns its process id.
  pid_t StartChild(const char* path, bool hold, int* answer) {
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      setenv("MOX4_LOCK_TEST_C", (root_ / "c").c_str(), 1);
      setenv("MOX4_LOCK_TEST_PATH", path, 1);
      if (hold) setenv("MOX4_LOCK_TEST_HOLD", "1", 1);
      dup2(out[1], 3);  // standard output is gtest's
      execl("/proc/self/exe", "lock_child", "--gtest_filter=RunLockChild.*", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    if (hold) {
      char c = 0;
      *answer = read(out[0], &c, 1) == 1 && c == 'y' ? DosOk : -1;
    } else {
      int status = 0;
      waitpid(pid, &status, 0);
      *answer = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    return pid;
  }
  int LockInChild(const char* path) {
    int answer = -1;
    StartChild(path, false, &answer);
    return answer;
  }

  fs::path root_;
};

TEST_F(RunLockTest, ANewFileIsNeverAnOldOneNorReachedThroughALink) {
  std::ofstream(Data("TAKEN.$$$")) << "old";
  std::ofstream(root_ / "elsewhere" / "victim") << "victim";
  fs::create_symlink(root_ / "elsewhere" / "victim", Data("LINK.$$$"));
  fs::create_symlink(root_ / "elsewhere" / "nothing", Data("DANGLING.$$$"));
  for (const char* taken : {"C:\\DATA\\TAKEN.$$$", "C:\\DATA\\taken.$$$", "C:\\DATA\\LINK.$$$",
                            "C:\\DATA\\DANGLING.$$$", "C:\\DATA"}) {
    SCOPED_TRACE(taken);
    int handle = -1;
    EXPECT_EQ(DosCreateNew(taken, 0, &handle), DosErrorFileExists);
  }
  std::ifstream old(Data("TAKEN.$$$"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  std::ifstream victim(root_ / "elsewhere" / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "nothing"));

  int handle = -1;
  ASSERT_EQ(DosCreateNew("C:\\DATA\\FRESH.$$$", 0, &handle), DosOk);
  uint32_t written = 0;
  EXPECT_EQ(DosWrite(handle, "new", 3, &written), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(fs::file_size(Data("FRESH.$$$")), 3u);
}

TEST_F(RunLockTest, OneRunPerDirectoryAndNoLockFileAfterwards) {
  int lock = 0;
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  ASSERT_NE(lock, 0);
  EXPECT_TRUE(fs::exists(Data("KOP4LOCK.$$$")));
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  EXPECT_EQ(LockInChild("C:\\data\\"), DosErrorLockViolation);
  EXPECT_EQ(LockInChild("C:\\SAVE"), DosOk);

  // The same directory again in this process, under another name: counted.
  int again = 0;
  ASSERT_EQ(DosLockDirectory("C:\\SAVE\\..\\data", &again), DosOk);
  EXPECT_EQ(again, lock);
  DosUnlockDirectory(again);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  DosUnlockDirectory(lock);
  EXPECT_FALSE(fs::exists(Data("KOP4LOCK.$$$")));
  EXPECT_EQ(LockInChild("C:\\DATA"), DosOk);
}

TEST_F(RunLockTest, ARunKilledWhileHoldingTheLockLeavesItFree) {
  int held = -1;
  pid_t pid = StartChild("C:\\DATA", true, &held);
  ASSERT_EQ(held, DosOk);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // Its lock file stays, unlocked: the next run takes it and removes it.
  EXPECT_TRUE(fs::exists(Data("KOP4LOCK.$$$")));
  int lock = 0;
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  DosUnlockDirectory(lock);
  EXPECT_FALSE(fs::exists(Data("KOP4LOCK.$$$")));
}

TEST_F(RunLockTest, ALinkUnderTheLockFilesNameIsNeverFollowed) {
  std::ofstream(root_ / "elsewhere" / "victim") << "victim";
  fs::create_symlink(root_ / "elsewhere" / "victim", Data("KOP4LOCK.$$$"));
  int lock = 0;
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  EXPECT_FALSE(fs::is_symlink(Data("KOP4LOCK.$$$")));
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  DosUnlockDirectory(lock);
  std::ifstream victim(root_ / "elsewhere" / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");

  // A directory under the name: the folder itself is locked instead.
  fs::create_directory(Data("KOP4LOCK.$$$"));
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  DosUnlockDirectory(lock);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosOk);
}

// The other process of the tests above.
TEST(RunLockChild, TriesTheLock) {
  const char* c = std::getenv("MOX4_LOCK_TEST_C");
  if (c == nullptr) GTEST_SKIP() << "runs only as the child of RunLockTest";
  DriveMapping drive;
  drive.cLetter = 'C';
  drive.sHostDir = c;
  SetDriveTable({drive});
  int lock = 0;
  int result = DosLockDirectory(std::getenv("MOX4_LOCK_TEST_PATH"), &lock);
  if (std::getenv("MOX4_LOCK_TEST_HOLD") != nullptr) {
    if (result == DosOk && write(3, "y", 1) == 1) pause();
    std::_Exit(1);
  }
  std::_Exit(result);
}

}  // namespace
