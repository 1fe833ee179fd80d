// The whole job as an operator does it: mox4menu starts the module in a real
// terminal (tmux, 80 x 25), the test types into the form, answers the disk
// prompts, changes diskettes by moving the files of the diskette folders, and
// then looks at the screen left behind, the files and the block.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backup/kept_list.h"
#include "platform/dos/dos.h"
#include "tests/fresh_test_directory.h"
#include "tests/host_file_text.h"
#include "tests/menu_result.h"
#include "tests/tmux_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int DisketteBytes = 1457664;


// A row of the terminal as code points, so that columns can be indexed.
std::u32string Cells(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

// The text at (row, column) of a capture, `length` cells, as UTF-8.
std::string TextAt(TmuxSession& tmux, int row, int column, int length) {
  std::u32string cells = Cells(tmux.Row(row));
  std::string out;
  for (int i = column; i < column + length && i < static_cast<int>(cells.size()); ++i) {
    char32_t c = cells[static_cast<size_t>(i)];
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

// Waits until the screen no longer shows text.
bool WaitForTextGone(TmuxSession& tmux, const std::string& text, int timeoutMs = 10000) {
  for (int waited = 0; waited < TmuxSession::Scaled(timeoutMs); waited += 50) {
    if (tmux.Capture().find(text) == std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

// Waits until the terminal's cursor stands at (row, column).
bool WaitForCursor(TmuxSession& tmux, int row, int column, int timeoutMs = 5000) {
  std::string want = std::to_string(row) + " " + std::to_string(column);
  for (int waited = 0; waited < TmuxSession::Scaled(timeoutMs); waited += 50) {
    if (tmux.Format("#{cursor_y} #{cursor_x}") == want) return true;
    usleep(50000);
  }
  return false;
}

// Whether every cell of rows top..bottom, columns left..right is the light
// shade the module lays where the company header will stand.
bool Shaded(TmuxSession& tmux, int top, int left, int bottom, int right) {
  for (int row = top; row <= bottom; ++row) {
    std::u32string cells = Cells(tmux.Row(row));
    for (int column = left; column <= right; ++column) {
      if (column >= static_cast<int>(cells.size()) || cells[static_cast<size_t>(column)] != U'\u2591') return false;
    }
  }
  return true;
}

class BackupJob : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = FreshTestDirectory("mox4-job");
    fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts mox4menu in the terminal with these options; the result lines go
  // to result.txt.
  std::unique_ptr<TmuxSession> Start(const std::string& options, const std::vector<std::string>& env = {}) {
    std::string command = "cd '" + dir_.string() + "' && exec " + std::string(MOX4_BINARY_DIR) +
                          "/mox4menu --program '" + MOX4_PROGRAM_DIR + "' " + options +
                          " >result.txt 2>errors.txt";
    std::vector<std::string> environment = {"TZ=UTC"};
    environment.insert(environment.end(), env.begin(), env.end());
    return std::make_unique<TmuxSession>(command, environment);
  }

  // After the module ended mox4menu holds its screen until a key; then the
  // results.
  std::map<std::string, std::string> Finish(TmuxSession& tmux, int expectedStatus) {
    // The module may still be on its way out (and drop what was typed) when
    // its last screen shows: press a key until mox4menu has written its
    // result lines (CallerBlock is the last).
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
      tmux.SendKeys({"Space"});
      for (int waited = 0; waited < 500 && !ended; waited += 20) {
        ended = ReadAll(dir_ / "result.txt").find("CallerBlock: ") != std::string::npos;
        if (!ended) usleep(20000);
      }
    }
    EXPECT_TRUE(ended) << tmux.Capture();
    EXPECT_EQ(ReadAll(dir_ / "errors.txt"), "");
    auto fields = MenuResultFields(ReadAll(dir_ / "result.txt"));
    EXPECT_EQ(fields["exit status"], std::to_string(expectedStatus));
    return fields;
  }

  // Each "diskette" is a folder: changing the diskette in a drive moves the
  // folder's file out to a labelled folder, or one in.
  void TakeOutDiskette(const std::string& drive, const std::string& label) {
    fs::create_directories(dir_ / label);
    fs::rename(dir_ / drive / "KOP4BACK.@@@", dir_ / label / "KOP4BACK.@@@");
  }
  void InsertDiskette(const std::string& drive, const std::string& label) {
    fs::remove(dir_ / drive / "KOP4BACK.@@@");
    fs::copy_file(dir_ / label / "KOP4BACK.@@@", dir_ / drive / "KOP4BACK.@@@");
  }

  fs::path dir_;
};

struct FileFacts {
  std::string sBytes;
  int64_t lModified = 0;
  uint16_t iAttributes = 0;
};

std::map<std::string, FileFacts> DataFiles(const fs::path& dir) {
  std::map<std::string, FileFacts> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_directory() && IsKeptBooksName(e.path().filename().c_str())) continue;  // the books kept aside
    FileFacts f;
    f.sBytes = ReadAll(e.path());
    DosFileInfo info;
    EXPECT_EQ(DosGetFileStatus(e.path().c_str(), &info), DosOk) << e.path();
    f.lModified = info.lModified;
    f.iAttributes = info.iAttrib;
    // Names as DOS knows them: the set keeps them in upper case.
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out[name] = f;
  }
  return out;
}

// Every file of before is in after, and no other, with its bytes, its date
// (to DOS's two seconds) and the attributes of the mask.
void ExpectSameFiles(const std::map<std::string, FileFacts>& before, std::map<std::string, FileFacts> after,
                     uint16_t attributes) {
  std::string names;
  for (const auto& [name, facts] : after) names += name + " ";
  ASSERT_EQ(after.size(), before.size()) << names;
  for (const auto& [name, facts] : before) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.count(name), 1u) << names;
    EXPECT_TRUE(after[name].sBytes == facts.sBytes);
    EXPECT_LE(std::abs(after[name].lModified - facts.lModified), 1);
    EXPECT_EQ(after[name].iAttributes, facts.iAttributes & attributes);
  }
}

}  // namespace

// The backup of the demo company onto two 1.44 MB diskettes, then its
// restore into the emptied data directory.
TEST_F(BackupJob, TwoDisketteBackupThenRestoreIntoAnEmptiedDirectory) {
  fs::create_directories(dir_ / "drive-a");
  // Give two files something the restore has to bring back: an old even
  // time, read-only, hidden.
  const std::string company = (dir_ / "company").string();
  DosFileInfo info;
  ASSERT_EQ(DosGetFileStatus((company + "/Mox4Bank.db").c_str(), &info), DosOk);
  fs::last_write_time(dir_ / "company" / "Mox4Bank.db",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  ASSERT_EQ(DosSetAttributes((company + "/Mox4Term.db").c_str(), DosAttrReadOnly | DosAttrArchive), DosOk);
  ASSERT_EQ(DosSetAttributes((company + "/Mox4TxTb.db").c_str(), DosAttrHidden | DosAttrArchive), DosOk);
  std::map<std::string, FileFacts> before = DataFiles(dir_ / "company");
  ASSERT_GE(before.size(), 5u);

  const std::string options = "--data company --drive A=drive-a,size=" + std::to_string(DisketteBytes) +
                              " --completion-flag -1 --working-date 20231231";
  {
    auto tmux = Start(options + " backup");
    ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
    EXPECT_EQ(TextAt(*tmux, 6, 6, 19), "Data Directory.: C:");
    EXPECT_EQ(TextAt(*tmux, 7, 6, 20), "Backup Disk....: A:\\");
    tmux->SendKeys({"Enter", "Enter"});
    ASSERT_TRUE(tmux->WaitForText("The backup diskettes are erased")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Insert backup disk number 1")) << tmux->Capture();
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Insert backup disk number 2")) << tmux->Capture();
    EXPECT_NE(tmux->Capture().find("Backup: C:\\MOX4"), std::string::npos) << tmux->Capture();
    EXPECT_EQ(fs::file_size(dir_ / "drive-a" / "KOP4BACK.@@@"), static_cast<uintmax_t>(DisketteBytes));
    TakeOutDiskette("drive-a", "disk-1");
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    // The company header as the module leaves it.
    EXPECT_EQ(TextAt(*tmux, 8, 25, 8), "12/31/23");
    std::string time = TextAt(*tmux, 8, 47, 8);
    EXPECT_TRUE(time.size() == 8 && time[2] == ':' && (time.substr(6) == "AM" || time.substr(6) == "PM")) << time;
    EXPECT_NE(tmux->Row(10).find("Harbour Lane Trading Co."), std::string::npos);
    EXPECT_NE(tmux->Row(11).find("14 Harbour Lane"), std::string::npos);
    EXPECT_NE(tmux->Row(24).find("Mox4 Accounting Suite"), std::string::npos);
    auto fields = Finish(*tmux, 0);
    EXPECT_EQ(fields["CompletionFlag"], "1");
    EXPECT_EQ(fields["DataDirectory"], "C:\\");
    EXPECT_EQ(fields["WorkingDate"], "20231231");
    TakeOutDiskette("drive-a", "disk-2");
  }

  // mox4set reads the set as it lies on the two diskettes, without touching
  // the company: verify and list it, extract it into a new directory, which
  // then compares equal to the company; with --prompt it asks for each
  // diskette in the drive in turn.
  {
    SCOPED_TRACE("mox4set");
    const std::string tool = std::string(MOX4_BINARY_DIR) + "/mox4set ";
    auto run = [&](const std::string& args, std::string* out) {
      int raw = std::system(("cd '" + dir_.string() + "' && TZ=UTC " + tool + args + " >set-out.txt 2>&1").c_str());
      *out = ReadAll(dir_ / "set-out.txt");
      return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    std::string out;
    EXPECT_EQ(run("verify disk-1 disk-2", &out), 0) << out;
    EXPECT_NE(out.find("sound: " + std::to_string(before.size()) + " files, "), std::string::npos) << out;
    EXPECT_NE(out.find(" bytes on 2 disks\n"), std::string::npos) << out;
    EXPECT_EQ(run("list disk-1 disk-2", &out), 0) << out;
    EXPECT_NE(out.find("1-2\n"), std::string::npos) << out;  // a file runs over both diskettes
    EXPECT_NE(out.find("MOX4TERM.DB"), std::string::npos) << out;
    EXPECT_NE(out.find("R--A"), std::string::npos) << out;
    // Disks out of order: the command line is wrong, and the order needed
    // is named.
    EXPECT_EQ(run("verify disk-2 disk-1", &out), 2) << out;
    EXPECT_NE(out.find("the disks are given out of order: give them as disk 1, 2, 3 ...: disk-1 disk-2"),
              std::string::npos)
        << out;
    EXPECT_EQ(run("verify disk-1", &out), 1) << out;
    EXPECT_NE(out.find("disk 2 is missing: the set continues past disk 1"), std::string::npos) << out;

    EXPECT_EQ(run("extract disk-1 disk-2 --into extracted", &out), 0) << out;
    std::map<std::string, FileFacts> company = DataFiles(dir_ / "company");
    std::map<std::string, FileFacts> extracted = DataFiles(dir_ / "extracted");
    ASSERT_EQ(extracted.size(), company.size()) << out;
    for (const auto& [name, facts] : company) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(extracted[name].sBytes == facts.sBytes);
      EXPECT_LE(std::abs(extracted[name].lModified - facts.lModified), 1);
      EXPECT_EQ(extracted[name].iAttributes, facts.iAttributes & ~DosAttrArchive);
    }
    EXPECT_EQ(run("compare disk-1 disk-2 company", &out), 0) << out;
    EXPECT_EQ(out, std::to_string(company.size()) + " files are the same, 0 differ\n");

    TmuxSession prompt("cd '" + dir_.string() + "' && " + tool + "--prompt verify drive-a", {"TZ=UTC"});
    ASSERT_TRUE(prompt.WaitForText("Insert disk 1 and press Enter")) << prompt.Capture();
    InsertDiskette("drive-a", "disk-1");
    prompt.SendKeys({"Enter"});
    ASSERT_TRUE(prompt.WaitForText("Insert disk 2 and press Enter")) << prompt.Capture();
    InsertDiskette("drive-a", "disk-2");
    prompt.SendKeys({"Enter"});
    int status = -1;
    ASSERT_TRUE(prompt.WaitForExit(&status)) << prompt.Capture();
    EXPECT_EQ(status, 0) << prompt.Capture();
    EXPECT_NE(prompt.Capture().find(" bytes on 2 disks"), std::string::npos) << prompt.Capture();
    fs::remove(dir_ / "drive-a" / "KOP4BACK.@@@");
  }

  // Restore into the emptied directory, disk 1 in the drive.
  for (const auto& e : fs::directory_iterator(dir_ / "company")) fs::remove(e.path());
  InsertDiskette("drive-a", "disk-1");
  {
    auto tmux = Start(options + " restore");
    ASSERT_TRUE(tmux->WaitForText(" File Restore ")) << tmux->Capture();
    EXPECT_EQ(TextAt(*tmux, 7, 6, 20), "Restore Disk...: A:\\");
    tmux->SendKeys({"Enter", "Enter"});
    ASSERT_TRUE(tmux->WaitForText("Insert Restore backup disk 1")) << tmux->Capture();
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Insert Restore backup disk 2")) << tmux->Capture();
    InsertDiskette("drive-a", "disk-2");
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    auto fields = Finish(*tmux, 0);
    EXPECT_EQ(fields["CompletionFlag"], "1");
  }
  ExpectSameFiles(before, DataFiles(dir_ / "company"), static_cast<uint16_t>(~DosAttrArchive));  // archive cleared
}

// What the menu program learns from an Esc, and which form an operation
// code gives.
TEST_F(BackupJob, OperationCodesAndEscape) {
  struct Case {
    const char* options;
    const char* title;
    bool driveField;  // Esc on the drive field rather than the directory field
    const char* flagAfter;
    bool header;
  };
  const Case cases[] = {
      {"--operation-code 4 --completion-flag -1", " File Backup ", false, "-1", false},
      {"--operation-code 4 --completion-flag -1", " File Backup ", true, "-1", false},
      {"--operation-code 0 --completion-flag 0", " File Restore ", false, "0", true},
      {"--operation-code 1 --completion-flag -1", " File Restore ", true, "-1", false},
      {"--operation-code 5 --completion-flag 3", " File Restore ", false, "3", true},
  };
  fs::create_directories(dir_ / "drive-a");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + (c.driveField ? ", Esc on the drive field" : ""));
    auto tmux = Start(std::string("--data company --drive A=drive-a ") + c.options + " backup");
    ASSERT_TRUE(tmux->WaitForText(c.title)) << tmux->Capture();
    if (c.driveField) {
      tmux->SendKeys({"Enter"});
      ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
    }
    tmux->SendKeys({"Escape"});
    if (c.header) {
      ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
      EXPECT_NE(tmux->Row(24).find("Mox4 Accounting Suite"), std::string::npos);
    } else {
      // Only the shaded area stays: no header window, no banner.
      ASSERT_TRUE(WaitForTextGone(*tmux, c.title)) << tmux->Capture();
      EXPECT_TRUE(Shaded(*tmux, 7, 22, 15, 56)) << tmux->Capture();
      EXPECT_EQ(tmux->Capture().find("Mox4 Accounting Suite"), std::string::npos);
    }
    auto fields = Finish(*tmux, 0);
    EXPECT_EQ(fields["CompletionFlag"], c.flagAfter);
    EXPECT_TRUE(fs::is_empty(dir_ / "drive-a"));  // nothing ran
  }
}

// The drive field: a letter alone names a diskette drive, a directory that
// does not exist is made level by level, Up skips the checks, Down goes back.
TEST_F(BackupJob, DriveFieldRules) {
  {
    SCOPED_TRACE("b typed alone");
    fs::create_directories(dir_ / "drive-b");
    auto tmux = Start("--data company --drive B=drive-b backup");
    ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
    tmux->SendKeys({"b", "Enter"});
    ASSERT_TRUE(tmux->WaitForText("The backup diskettes are erased")) << tmux->Capture();
    EXPECT_EQ(TextAt(*tmux, 7, 23, 4), "B:\\ ");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Insert backup disk number 1")) << tmux->Capture();
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    Finish(*tmux, 0);
    EXPECT_TRUE(fs::exists(dir_ / "drive-b" / "KOP4BACK.@@@"));
  }
  {
    SCOPED_TRACE("a target made level by level; the directory shown without its backslash");
    auto tmux = Start("--drive C=. --data 'C:\\COMPANY\\' backup");
    ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
    EXPECT_EQ(TextAt(*tmux, 6, 23, 11), "C:\\COMPANY ");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
    tmux->SendText("C:\\SAVE\\SUB");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    auto fields = Finish(*tmux, 0);
    EXPECT_EQ(fields["DataDirectory"], "C:\\COMPANY\\");
    EXPECT_TRUE(fs::is_directory(dir_ / "SAVE"));
    EXPECT_TRUE(fs::exists(dir_ / "SAVE" / "SUB" / "KOP4BACK.@@@"));
  }
  {
    SCOPED_TRACE("a target that cannot be made: the message, and the drive field again");
    std::ofstream(dir_ / "BLOCK.TXT") << "a file where the directory would go\n";
    auto tmux = Start("--drive C=. --data 'C:\\COMPANY' backup");
    ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
    tmux->SendText("C:\\BLOCK.TXT\\SUB");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("The directory cannot be created.")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForTextGone(*tmux, "cannot be created")) << tmux->Capture();
    ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    Finish(*tmux, 0);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "BLOCK.TXT"));
  }
  {
    SCOPED_TRACE("Up past an unready diskette, Down back to the directory");
    auto tmux = Start("--data company --drive A=drive-a backup");  // no diskette: drive-a is missing
    ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("The diskette in this drive cannot be read.")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForTextGone(*tmux, "cannot be read")) << tmux->Capture();
    ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();  // stays on the drive field
    tmux->SendKeys({"Up"});
    ASSERT_TRUE(WaitForCursor(*tmux, 6, 23)) << tmux->Capture();
    EXPECT_EQ(tmux->Capture().find("cannot be read"), std::string::npos);
    fs::create_directories(dir_ / "drive-a");  // a diskette goes in
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
    tmux->SendKeys({"Down"});
    ASSERT_TRUE(WaitForCursor(*tmux, 6, 23)) << tmux->Capture();
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(WaitForTextGone(*tmux, " File Backup ")) << tmux->Capture();
    Finish(*tmux, 0);
    EXPECT_TRUE(fs::is_empty(dir_ / "drive-a"));
  }
}

// F1 on a directory that fails its check: the message first, then help
// topic 6; Shift-F1 the same way to the help index.
TEST_F(BackupJob, HelpAfterAFailedCheck) {
  auto tmux = Start("--drive C=. --data 'C:\\NOWHERE' backup");
  ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
  tmux->SendKeys({"F1"});
  ASSERT_TRUE(tmux->WaitForText("The data directory does not exist.")) << tmux->Capture();
  EXPECT_EQ(tmux->Capture().find("This form starts a backup"), std::string::npos);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("This form starts a backup")) << tmux->Capture();
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(WaitForTextGone(*tmux, "This form starts a backup")) << tmux->Capture();
  ASSERT_TRUE(WaitForCursor(*tmux, 6, 23)) << tmux->Capture();  // back on the directory field
  // Shift-F1: the same check, then the help index.
  tmux->SendKeys({"S-F1"});
  ASSERT_TRUE(tmux->WaitForText("The data directory does not exist.")) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Making a backup")) << tmux->Capture();
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(WaitForTextGone(*tmux, "Making a backup")) << tmux->Capture();
  ASSERT_TRUE(WaitForCursor(*tmux, 6, 23)) << tmux->Capture();
  tmux->SendKeys({"Escape"});
  // The header finds no company file in C:\NOWHERE.
  ASSERT_TRUE(tmux->WaitForText("A data file was not found")) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  Finish(*tmux, 0);
}

// A write that fails ends the run with status 1 and leaves the block as the
// menu program gave it.
TEST_F(BackupJob, FatalWriteErrorEndsWithStatus1) {
  fs::create_directories(dir_ / "save");
  auto tmux = Start("--data company --drive D=save --completion-flag -1 backup", {"MOX4_DOS_FAULTS=write:1:fail"});
  ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
  tmux->SendKeys({"D", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Write error for file D:\\KOP4BACK.@@@")) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  auto fields = Finish(*tmux, 1);
  EXPECT_EQ(fields["CompletionFlag"], "-1");
  EXPECT_EQ(tmux->Capture().find("Mox4 Accounting Suite"), std::string::npos);
}

// The company header: blank lines leave no gap, a working date of 0 shows
// as blanks and slashes, and without the company file only the banner stays.
TEST_F(BackupJob, CompanyHeaderLines) {
  {
    SCOPED_TRACE("lines 2 and 4 blank, working date 0");
    fs::create_directories(dir_ / "blanks");
    const std::string blank(30, ' ');
    std::ofstream(dir_ / "company.txt") << "record\n  0 text 16 \"Company\"\n"
                                         << "  16 text 31 \"Harbour Lane Trading Co.\"\n"
                                         << "  47 text 31 \"" << blank << "\"\n"
                                         << "  78 text 31 \"Port Ellis\"\n"
                                         << "  109 text 31 \"" << blank << "\"\nend\n";
    std::string make = std::string(MOX4_BINARY_DIR) + "/mox4db create '" + (dir_ / "blanks" / "Mox4Gnrl.db").string() +
                       "' '" + MOX4_SOURCE_DIR + "/resources/data/mox4gnrl.def' '" + (dir_ / "company.txt").string() +
                       "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto tmux = Start("--data blanks --working-date 0 restore");
    ASSERT_TRUE(tmux->WaitForText(" File Restore ")) << tmux->Capture();
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForText("Port Ellis")) << tmux->Capture();
    EXPECT_EQ(TextAt(*tmux, 8, 25, 8), "  /  /  ");
    // Window row 3 is screen row 10; a line is centred in 30 columns from
    // window column 2 (screen column 25).
    EXPECT_EQ(TextAt(*tmux, 10, 25, 30), "   Harbour Lane Trading Co.   ");
    EXPECT_EQ(TextAt(*tmux, 11, 25, 30), "          Port Ellis          ");
    EXPECT_EQ(TextAt(*tmux, 12, 25, 30), std::string(30, ' '));
    Finish(*tmux, 0);
  }
  {
    SCOPED_TRACE("no company file");
    fs::create_directories(dir_ / "empty");
    auto tmux = Start("--data empty restore");
    ASSERT_TRUE(tmux->WaitForText(" File Restore ")) << tmux->Capture();
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForText("A data file was not found (status 12).")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForTextGone(*tmux, "A data file was not found")) << tmux->Capture();
    EXPECT_NE(tmux->Row(24).find("Mox4 Accounting Suite"), std::string::npos);
    EXPECT_TRUE(Shaded(*tmux, 7, 22, 15, 56)) << tmux->Capture();
    Finish(*tmux, 0);
  }
  {
    SCOPED_TRACE("a company file without the company record");
    fs::create_directories(dir_ / "norecord");
    std::ofstream(dir_ / "defaults.txt") << "record\n  0 text 16 \"Defaults\"\n  16 text 11 \"1100\"\nend\n";
    std::string make = std::string(MOX4_BINARY_DIR) + "/mox4db create '" +
                       (dir_ / "norecord" / "Mox4Gnrl.db").string() + "' '" + MOX4_SOURCE_DIR +
                       "/resources/data/mox4gnrl.def' '" + (dir_ / "defaults.txt").string() + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto tmux = Start("--data norecord --working-date 20231231 --completion-flag 0 restore");
    ASSERT_TRUE(tmux->WaitForText(" File Restore ")) << tmux->Capture();
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForText("The record asked for was not found (status 4).")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForTextGone(*tmux, "was not found")) << tmux->Capture();
    // The banner stays; no window, no date, no time over the shading.
    EXPECT_NE(tmux->Row(24).find("Mox4 Accounting Suite"), std::string::npos);
    EXPECT_TRUE(Shaded(*tmux, 7, 22, 15, 56)) << tmux->Capture();
    Finish(*tmux, 0);
  }
}

// A restore whose data directory cannot be made: message 658, no restore,
// and the form still counts as accepted.
TEST_F(BackupJob, RestoreIntoADirectoryThatCannotBeMade) {
  fs::create_directories(dir_ / "drive-a");
  std::ofstream(dir_ / "BLOCK.TXT") << "a file where the directory would go\n";
  auto tmux = Start("--drive C=. --data 'C:\\BLOCK.TXT\\SUB' --drive A=drive-a --completion-flag -1 restore");
  ASSERT_TRUE(tmux->WaitForText(" File Restore ")) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForCursor(*tmux, 7, 23)) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("The directory cannot be created.")) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  // The header then finds no company file there.
  ASSERT_TRUE(tmux->WaitForText("A data file was not found")) << tmux->Capture();
  tmux->SendKeys({"Enter"});
  auto fields = Finish(*tmux, 0);
  EXPECT_EQ(fields["CompletionFlag"], "1");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "BLOCK.TXT"));
}

// The books a restore replaced are kept; the undo command puts them back.
class UndoJob : public BackupJob {
 protected:
  // Today's books: entries made since the backup, one file read-only with
  // an old date, one hidden; and one company file gone, which the restore
  // brings back as a new file.
  void ChangeTheBooks() {
    const std::string company = (dir_ / "company").string();
    ASSERT_EQ(std::system(("sqlite3 '" + company + "/Mox4Cust.db' 'create table todays_entries(x); "
                           "insert into todays_entries values(1);'").c_str()), 0);
    ASSERT_EQ(std::system(("sqlite3 '" + company + "/Mox4GLTD.db' 'create table more(x);'").c_str()), 0);
    fs::last_write_time(dir_ / "company" / "Mox4Bank.db",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
    ASSERT_EQ(DosSetAttributes((company + "/Mox4Bank.db").c_str(), DosAttrReadOnly), DosOk);
    ASSERT_EQ(DosSetAttributes((company + "/Mox4Term.db").c_str(), DosAttrHidden | DosAttrArchive), DosOk);
    fs::remove(dir_ / "company" / "Mox4TxTb.db");
  }
  // The undo command in the terminal, as the box says; its lines and status.
  std::string RunUndo(const std::string& options, int* status) {
    TmuxSession undo("cd '" + dir_.string() + "' && " + std::string(MOX4_BINARY_DIR) + "/mox4menu " + options +
                         " undo; echo \"undo status $?\"; sleep 30",
                     {"TZ=UTC"});
    EXPECT_TRUE(undo.WaitForText("undo status ")) << undo.Capture();
    std::string screen = undo.Capture();
    size_t at = screen.find("undo status ");
    *status = at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 12);
    return screen;
  }
  // mox4menu in the terminal, the form taken with two Enters, up to the
  // text that comes next.
  std::unique_ptr<TmuxSession> StartAndAccept(const std::string& options, const char* title, const char* next) {
    auto tmux = Start(options);
    EXPECT_TRUE(tmux->WaitForText(title)) << tmux->Capture();
    tmux->SendKeys({"Enter", "Enter"});
    EXPECT_TRUE(tmux->WaitForText(next)) << tmux->Capture();
    return tmux;
  }
  void ExpectSameBooks(const std::map<std::string, FileFacts>& before) {
    ExpectSameFiles(before, DataFiles(dir_ / "company"), 0xFFFF);
    EXPECT_FALSE(fs::exists(dir_ / "company" / "KOP4UNDO"));
  }
};

// Esc at the prompt for disk 2 leaves a company made of two dates: the
// box after the error box says where the books before the restore are
// kept and how to put them back; the undo does.
TEST_F(UndoJob, EscAtDiskTwoThenUndo) {
  fs::create_directories(dir_ / "drive-a");
  const std::string drive = "--drive A=drive-a,size=" + std::to_string(DisketteBytes);
  {
    auto tmux = StartAndAccept("--data company " + drive + " backup", " File Backup ", "The backup diskettes are erased");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Insert backup disk number 1")) << tmux->Capture();
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Insert backup disk number 2")) << tmux->Capture();
    TakeOutDiskette("drive-a", "disk-1");
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    Finish(*tmux, 0);
    TakeOutDiskette("drive-a", "disk-2");
  }
  ChangeTheBooks();
  const std::map<std::string, FileFacts> today = DataFiles(dir_ / "company");
  InsertDiskette("drive-a", "disk-1");
  std::string command;
  {
    auto tmux = StartAndAccept("--data company " + drive + " restore", " File Restore ", "Insert Restore backup disk 1");
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitForText("Insert Restore backup disk 2")) << tmux->Capture();
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForText("Read error A:\\KOP4BACK.@@@")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("The books as they were before this restore are kept")) << tmux->Capture();
    std::string box = tmux->Capture();
    EXPECT_NE(box.find("in C:\\KOP4UNDO"), std::string::npos) << box;
    // The command as the box gives it.
    size_t from = box.find("mox4menu --data "), to = box.find(" undo", from);
    ASSERT_NE(to, std::string::npos) << box;
    command = box.substr(from + 9, to - from - 9);
    EXPECT_EQ(command, "--data " + (dir_ / "company").string());
    tmux->SendKeys({"Enter"});
    Finish(*tmux, 1);
  }
  // Two dates in one company.
  std::map<std::string, FileFacts> mixed = DataFiles(dir_ / "company");
  int fromTheSet = 0;
  for (const auto& [name, facts] : mixed) fromTheSet += !today.count(name) || !(today.at(name).sBytes == facts.sBytes);
  EXPECT_GT(fromTheSet, 0);
  EXPECT_LT(fromTheSet, static_cast<int>(mixed.size()));

  // Another run holds the directory: nothing happens.
  {
    InsertDiskette("drive-a", "disk-1");
    auto tmux = StartAndAccept("--data company " + drive + " restore", " File Restore ", "Insert Restore backup disk 1");
    int status = -1;
    std::string screen = RunUndo("--data company " + drive, &status);
    EXPECT_EQ(status, 3) << screen;
    EXPECT_NE(screen.find("nothing was changed"), std::string::npos) << screen;
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(WaitForTextGone(*tmux, "Insert Restore backup disk 1")) << tmux->Capture();
    Finish(*tmux, 0);
  }
  int status = -1;
  std::string screen = RunUndo(command, &status);
  EXPECT_EQ(status, 0) << screen;
  EXPECT_NE(screen.find("Put back     Mox4Cust.db"), std::string::npos) << screen;
  ExpectSameBooks(today);
}

// Last month's set over today's books: the restore finishes without a
// word, and the books it replaced stay kept until the next restore; the
// undo brings today's work back.
TEST_F(UndoJob, LastMonthsSetOverTodaysBooksThenUndo) {
  fs::create_directories(dir_ / "backups");
  const std::string options = "--data company --drive E=backups";
  {
    auto tmux = Start(options + " --today 20261130 backup");
    ASSERT_TRUE(tmux->WaitForText(" File Backup ")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    tmux->SendText("E:\\");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    Finish(*tmux, 0);
  }
  ChangeTheBooks();
  const std::map<std::string, FileFacts> today = DataFiles(dir_ / "company");
  {
    auto tmux = Start(options + " restore");
    ASSERT_TRUE(tmux->WaitForText(" File Restore ")) << tmux->Capture();
    tmux->SendKeys({"Enter"});
    tmux->SendText("E:\\");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Harbour Lane Trading Co.")) << tmux->Capture();
    EXPECT_EQ(tmux->Capture().find("Press Enter"), std::string::npos) << tmux->Capture();
    Finish(*tmux, 0);
  }
  EXPECT_FALSE(DataFiles(dir_ / "company")["MOX4CUST.DB"].sBytes == today.at("MOX4CUST.DB").sBytes);
  // What is kept, and the set compared with it.
  std::string tool = std::string(MOX4_BINARY_DIR) + "/";
  std::string list = "cd '" + dir_.string() + "' && TZ=UTC " + tool + "mox4menu " + options + " undo-list >list.txt";
  ASSERT_EQ(std::system(list.c_str()), 0) << ReadAll(dir_ / "list.txt");
  EXPECT_NE(ReadAll(dir_ / "list.txt").find("(it finished)"), std::string::npos) << ReadAll(dir_ / "list.txt");
  EXPECT_NE(ReadAll(dir_ / "list.txt").find("new  MOX4TXTB.DB (undo removes it)"), std::string::npos);
  std::system(("cd '" + dir_.string() + "' && " + tool + "mox4set compare backups company/KOP4UNDO >compare.txt").c_str());
  EXPECT_NE(ReadAll(dir_ / "compare.txt").find("MOX4CUST.DB"), std::string::npos) << ReadAll(dir_ / "compare.txt");
  int status = -1;
  std::string screen = RunUndo(options, &status);
  EXPECT_EQ(status, 0) << screen;
  ExpectSameBooks(today);
}
