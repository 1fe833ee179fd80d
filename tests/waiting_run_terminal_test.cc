// Two operators on one company, each in a terminal of their own (tmux): the
// first restores from diskettes and stands at the prompt for disk 2,
// holding the company files; the second starts a restore of the same
// company. The second is refused, and while it waits for the company file
// its screen says so, naming the file, until the first run has ended.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backup/entry_header.h"
#include "backup/volume_header.h"
#include "tests/fresh_test_directory.h"
#include "tests/host_file_text.h"
#include "tests/menu_result.h"
#include "tests/tmux_session.h"

namespace fs = std::filesystem;

namespace {

void WriteAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A volume file with its header changed to disk `number`, `last` or not.
std::string Disk(const std::string& header, int number, char last, int32_t firstEntry, const std::string& slice) {
  VolumeHeader h;
  ReadVolumeHeader(reinterpret_cast<const uint8_t*>(header.data()), &h);
  h.iDiskNo = static_cast<int16_t>(number);
  h.cLastDisk = last;
  h.lFirstEntry = firstEntry;
  uint8_t bytes[VolumeHeaderSize];
  WriteVolumeHeader(h, bytes);
  return std::string(reinterpret_cast<char*>(bytes), VolumeHeaderSize) + slice;
}

bool WaitForTextGone(TmuxSession& tmux, const std::string& text, int timeoutMs = 10000) {
  for (int waited = 0; waited < TmuxSession::Scaled(timeoutMs); waited += 50) {
    if (tmux.Capture().find(text) == std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

class WaitingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = FreshTestDirectory("mox4-waiting");
    fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Menu(const std::string& options, const std::string& result) {
    return "cd '" + dir_.string() + "' && exec " + std::string(MOX4_BINARY_DIR) + "/mox4menu --program '" +
           MOX4_PROGRAM_DIR + "' " + options + " >" + result + ".txt 2>" + result + ".err";
  }
  // Presses a key until mox4menu has written its result lines.
  std::string Finish(TmuxSession& tmux, const std::string& result) {
    for (int i = 0; i < 20; ++i) {
      tmux.SendKeys({"Space"});
      for (int waited = 0; waited < 500; waited += 20) {
        std::string text = ReadAll(dir_ / (result + ".txt"));
        if (text.find("CallerBlock: ") != std::string::npos) return text;
        usleep(20000);
      }
    }
    return ReadAll(dir_ / (result + ".txt"));
  }

  fs::path dir_;
};

TEST_F(WaitingRun, ARefusedRunSaysWhatItWaitsFor) {
  // The demo company's set, made into a directory and cut into two disks.
  const std::string make = "cd '" + dir_.string() + "' && mkdir -p save && printf '%s\\n' 'Enter \"E:\\\\\" Enter' > keys && " +
                           std::string(MOX4_BINARY_DIR) + "/mox4menu --headless --keys keys --screen-dump dump --program '" +
                           MOX4_PROGRAM_DIR + "' --data company --drive E=save backup >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string set = ReadAll(dir_ / "save" / "KOP4BACK.@@@");
  ASSERT_GT(set.size(), 20000u);
  const size_t cut = VolumeHeaderSize + 8192;
  WriteAll(dir_ / "disk-1" / "KOP4BACK.@@@", Disk(set, 1, 'N', VolumeHeaderSize, set.substr(VolumeHeaderSize, 8192)));
  // Disk 2's first entry: the one after the entry the cut falls in.
  size_t next = VolumeHeaderSize;
  while (next < cut) {
    const uint8_t* length = reinterpret_cast<const uint8_t*>(set.data()) + next + 91;
    next += EntryHeaderSize + (length[0] | length[1] << 8 | length[2] << 16 | length[3] << 24) + ChecksumSize;
  }
  const int32_t firstEntry = next < set.size() ? static_cast<int32_t>(VolumeHeaderSize + next - cut) : 0;
  WriteAll(dir_ / "disk-2" / "KOP4BACK.@@@", Disk(set, 2, 'Y', firstEntry, set.substr(cut)));
  fs::create_directories(dir_ / "drive-a");
  fs::copy_file(dir_ / "disk-1" / "KOP4BACK.@@@", dir_ / "drive-a" / "KOP4BACK.@@@");
  const std::string options = "--data company --drive A=drive-a restore";

  // The first run takes disk 1 and holds the company files while it asks
  // for disk 2.
  TmuxSession first(Menu(options, "first"), {"TZ=UTC"});
  ASSERT_TRUE(first.WaitForText(" File Restore ")) << first.Capture();
  first.SendKeys({"Enter", "Enter"});
  ASSERT_TRUE(first.WaitForText("Insert Restore backup disk 1")) << first.Capture();
  // While the operator looks for disk 1 the books are not held: another
  // program still writes them.
  if (std::system("sqlite3 -version >/dev/null 2>&1") == 0) {
    std::string write = "sqlite3 '" + (dir_ / "company" / "Mox4Acct.db").string() + "' 'PRAGMA user_version = 3;' 2>&1";
    EXPECT_EQ(std::system(write.c_str()), 0);
  }
  first.SendKeys({"Space"});
  ASSERT_TRUE(first.WaitForText("Insert Restore backup disk 2")) << first.Capture();

  // The second is refused: message 660 names the data directory.
  TmuxSession second(Menu(options, "second"), {"TZ=UTC"});
  ASSERT_TRUE(second.WaitForText(" File Restore ")) << second.Capture();
  second.SendKeys({"Enter", "Enter"});
  ASSERT_TRUE(second.WaitForText("Another backup or restore is using")) << second.Capture();
  EXPECT_NE(second.Capture().find("│ C: "), std::string::npos) << second.Capture();

  // After Enter the box goes, and the company header waits for the company
  // file the first run holds: the screen says so, naming it.
  second.SendKeys({"Enter"});
  ASSERT_TRUE(second.WaitForText("waiting until it is free")) << second.Capture();
  std::string waiting = second.Capture();
  EXPECT_NE(waiting.find("Another program is using C:\\MOX4GNRL.DB - waiting until it is free."), std::string::npos)
      << waiting;
  EXPECT_EQ(waiting.find("Another backup or restore is using"), std::string::npos) << waiting;
  EXPECT_EQ(waiting.find("Harbour Lane Trading Co."), std::string::npos) << waiting;
  // It stays while the first run waits for its operator.
  usleep(300000);
  EXPECT_NE(second.Capture().find("waiting until it is free"), std::string::npos) << second.Capture();
  EXPECT_TRUE(first.WaitForText("Insert Restore backup disk 2")) << first.Capture();

  // Disk 2 in, the first run ends; the second's company header follows.
  fs::copy_file(dir_ / "disk-2" / "KOP4BACK.@@@", dir_ / "drive-a" / "KOP4BACK.@@@",
                fs::copy_options::overwrite_existing);
  first.SendKeys({"Space"});
  ASSERT_TRUE(first.WaitForText("Harbour Lane Trading Co.")) << first.Capture();
  ASSERT_TRUE(second.WaitForText("Harbour Lane Trading Co.")) << second.Capture();
  EXPECT_TRUE(WaitForTextGone(second, "waiting until it is free")) << second.Capture();
  EXPECT_EQ(MenuResultFields(Finish(first, "first"))["exit status"], "0");
  EXPECT_EQ(MenuResultFields(Finish(second, "second"))["exit status"], "0");
  EXPECT_EQ(ReadAll(dir_ / "first.err") + ReadAll(dir_ / "second.err"), "");
  // The restore brought back every file of the set.
  for (const auto& e : fs::directory_iterator(MOX4_DEMO_DATA_DIR)) {
    SCOPED_TRACE(e.path().filename().string());
    std::string upper = e.path().filename().string();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::path restored = fs::exists(dir_ / "company" / upper) ? dir_ / "company" / upper : dir_ / "company" / e.path().filename();
    EXPECT_TRUE(ReadAll(restored) == ReadAll(e.path()));
  }
}

}  // namespace
