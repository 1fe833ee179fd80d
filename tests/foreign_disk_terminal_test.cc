// An office with two backups of the demo company on diskettes that look
// alike, in a real terminal (tmux): a restore from disk 1 of the newer set
// is given disk 2 of the older one. The module says that diskette is of
// another backup, asks for disk 2 again, takes the right one, and every file
// comes back as the newer backup holds it, with exit status 0; mox4set
// verify on the same two disks says the same. Once with the changed file of
// the same size (only the start times tell the sets apart) and once with it
// grown (the stream does not run on either).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "backup/stream_continuity.h"
#include "tests/fresh_test_directory.h"
#include "tests/host_file_text.h"
#include "tests/menu_result.h"
#include "tests/tmux_session.h"

namespace fs = std::filesystem;

namespace {

class ForeignDiskRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = FreshTestDirectory("mox4-foreign");
    fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
    fs::create_directories(dir_ / "drive-a");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Menu(const std::string& operation, const std::string& result) {
    return "cd '" + dir_.string() + "' && exec " + std::string(MOX4_BINARY_DIR) + "/mox4menu --program '" +
           MOX4_PROGRAM_DIR + "' --data company --drive A=drive-a,size=1457664 " + operation + " >" + result +
           ".txt 2>" + result + ".err";
  }
  std::string Finish(TmuxSession& tmux, const std::string& result) {
    int status = -1;
    EXPECT_TRUE(tmux.KeyUntilExit("Space", &status)) << tmux.Capture();
    return ReadAll(dir_ / (result + ".txt"));
  }
  void PutIn(const fs::path& disk) {
    fs::remove_all(dir_ / "drive-a");
    fs::create_directories(dir_ / "drive-a");
    fs::copy_file(disk / "KOP4BACK.@@@", dir_ / "drive-a" / "KOP4BACK.@@@");
  }

  // A backup of the company onto two diskettes, kept as name/1 and name/2;
  // what the company's files held when it was made.
  std::map<std::string, std::string> BackUp(const std::string& name) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir_ / "company")) files[e.path().filename().string()] = ReadAll(e.path());
    fs::remove_all(dir_ / "drive-a");
    fs::create_directories(dir_ / "drive-a");
    TmuxSession tmux(Menu("backup", name), {"TZ=UTC"});
    EXPECT_TRUE(tmux.WaitForText(" File Backup ")) << tmux.Capture();
    tmux.SendKeys({"Enter", "Enter"});
    EXPECT_TRUE(tmux.WaitForText("Press Enter")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    EXPECT_TRUE(tmux.WaitForText("Insert backup disk number 1")) << tmux.Capture();
    tmux.SendKeys({"Space"});
    EXPECT_TRUE(tmux.WaitForText("Insert backup disk number 2")) << tmux.Capture();
    fs::create_directories(dir_ / name / "1");
    fs::rename(dir_ / "drive-a" / "KOP4BACK.@@@", dir_ / name / "1" / "KOP4BACK.@@@");
    tmux.SendKeys({"Space"});
    EXPECT_TRUE(tmux.WaitForText("Harbour Lane Trading Co.")) << tmux.Capture();
    EXPECT_EQ(MenuResultFields(Finish(tmux, name))["exit status"], "0");
    fs::create_directories(dir_ / name / "2");
    fs::rename(dir_ / "drive-a" / "KOP4BACK.@@@", dir_ / name / "2" / "KOP4BACK.@@@");
    return files;
  }

  // Restores from disk 1 of `set`, disk 2 of `other` first, then the right
  // disk 2 when it is asked for again; the files come back as `wanted`.
  void RestoreWithForeignDisk(const std::string& set, const std::string& other,
                              const std::map<std::string, std::string>& wanted) {
    PutIn(dir_ / set / "1");
    TmuxSession tmux(Menu("restore", "restore-" + set), {"TZ=UTC"});
    ASSERT_TRUE(tmux.WaitForText(" File Restore ")) << tmux.Capture();
    tmux.SendKeys({"Enter", "Enter"});
    ASSERT_TRUE(tmux.WaitForText("Insert Restore backup disk 1")) << tmux.Capture();
    tmux.SendKeys({"Space"});
    ASSERT_TRUE(tmux.WaitForText("Insert Restore backup disk 2")) << tmux.Capture();
    PutIn(dir_ / other / "2");
    tmux.SendKeys({"Space"});
    ASSERT_TRUE(tmux.WaitForText("This diskette is a disk of another backup")) << tmux.Capture();
    std::string box = tmux.Capture();
    EXPECT_NE(box.find("Disk 2 in the drive was started "), std::string::npos) << box;
    EXPECT_NE(box.find("disk 1 of this backup "), std::string::npos) << box;
    EXPECT_NE(box.find("Nothing from it has been restored."), std::string::npos) << box;
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("Insert Restore backup disk 2")) << tmux.Capture();
    PutIn(dir_ / set / "2");
    tmux.SendKeys({"Space"});
    ASSERT_TRUE(tmux.WaitForText("Harbour Lane Trading Co.")) << tmux.Capture();
    EXPECT_EQ(MenuResultFields(Finish(tmux, "restore-" + set))["exit status"], "0");
    for (const auto& [name, bytes] : wanted) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(ReadAll(dir_ / "company" / name) == bytes);
    }
    // mox4set verify on the disks first given says why; on the right ones,
    // that the set is sound.
    std::string tool = std::string(MOX4_BINARY_DIR) + "/mox4set verify ";
    std::string wrong = tool + "'" + (dir_ / set / "1").string() + "' '" + (dir_ / other / "2").string() + "' >'" +
                        (dir_ / "verify.txt").string() + "' 2>&1";
    int raw = std::system(wrong.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_NE(ReadAll(dir_ / "verify.txt").find("it belongs to another backup"), std::string::npos)
        << ReadAll(dir_ / "verify.txt");
    std::string right = tool + "'" + (dir_ / set / "1").string() + "' '" + (dir_ / set / "2").string() + "' >/dev/null 2>&1";
    raw = std::system(right.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
  }

  fs::path dir_;
};

TEST_F(ForeignDiskRun, DiskTwoOfAnOlderBackupIsRefusedAndAskedForAgain) {
  BackUp("old");
  // The newer backup is started well after the older one's last disk.
  sleep(StartedSlackSeconds + 1);
  // MOX4VEND.DB changed in place, its size kept: the application number in
  // its database header (which its readers leave alone).
  {
    std::fstream vend(dir_ / "company" / "Mox4Vend.db", std::ios::binary | std::ios::in | std::ios::out);
    vend.seekp(68);
    vend.write("\x12\x34\x56\x78", 4);
  }
  auto same = BackUp("same-size");
  RestoreWithForeignDisk("same-size", "old", same);

  // MOX4VEND.DB grown: the stream of the newer set does not run on onto
  // the older disk either.
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  std::string grow = "sqlite3 '" + (dir_ / "company" / "Mox4Vend.db").string() +
                     "' 'CREATE TABLE pad(x); INSERT INTO pad VALUES (randomblob(60000));'";
  ASSERT_EQ(std::system(grow.c_str()), 0);
  auto grown = BackUp("grown");
  RestoreWithForeignDisk("grown", "old", grown);
}

}  // namespace
