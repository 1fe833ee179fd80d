// The books as they were before a restore: what the restore keeps and in
// which order it reaches the medium, the list byte for byte, a restore
// over books an unfinished one kept, no room to keep them, and the undo.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/engine_machine_test_support.h"
#include "backup/keep_books.h"
#include "backup/kept_list.h"
#include "backup/undo_restore.h"
#include "platform/record_manager/file_hold.h"

namespace {

constexpr uint16_t KeyWordG = 0x2267;

class KeptBooks : public EngineTest {
 protected:
  fs::path Kept() const { return Data() / KeptFolderName; }

  // The set: MOX4A.DB, MOX4B.DB and MOX4C.DB of the day they were backed
  // up, on C:\SAVE\.
  void BackUpTheSet() {
    PutFile("MOX4A.DB", RandomBytes(5000, 1), 0x20, 2020, 1, 1, 10, 0, 0);
    PutFile("MOX4B.DB", RandomBytes(7000, 2), 0x21, 2020, 1, 1, 10, 0, 2);
    PutFile("MOX4C.DB", RandomBytes(3000, 3), 0x22, 2020, 1, 1, 10, 0, 4);
    RunEngine('b', "C:\\SAVE\\");
    set_ = ReadHost(root_ / "c" / "SAVE" / VolumeFileName);
    for (const auto& e : fs::directory_iterator(Data())) fs::remove_all(e.path());
  }
  // Today's books: A and C changed since (C read-only now), B not there,
  // and a company file D that the set does not hold.
  void PutTodaysBooks() {
    PutFile("Mox4A.db", "today's A", 0x20, 2024, 6, 1, 9, 30, 0);
    PutFile("MOX4C.DB", "today's C", 0x01, 2024, 6, 2, 9, 30, 2);
    PutFile("MOX4D.DB", "today's D", 0x00, 2024, 6, 3, 9, 30, 4);
  }
  std::vector<std::string> Undo(int expected = UndoDone) {
    std::vector<std::string> lines;
    EXPECT_EQ(UndoRestore("C:\\DATA", lines), expected);
    return lines;
  }
  static void ExpectSame(const std::map<std::string, FileImage>& want, const std::map<std::string, FileImage>& is) {
    ASSERT_EQ(is.size(), want.size());
    for (const auto& [name, image] : want) {
      SCOPED_TRACE(name);
      ASSERT_EQ(is.count(name), 1u);
      EXPECT_EQ(is.at(name).sBytes, image.sBytes);
      EXPECT_EQ(is.at(name).iAttrib, image.iAttrib);
      EXPECT_EQ(is.at(name).iDate, image.iDate);
      EXPECT_EQ(is.at(name).iTime, image.iTime);
    }
  }
  std::string set_;
};

// A finished restore keeps the files it replaced, with their attributes,
// dates and times, and lists the one it made; the undo puts every file
// back under its own name and removes the one it made.
TEST_F(KeptBooks, UndoPutsBackEveryFileAsItWas) {
  BackUpTheSet();
  PutTodaysBooks();
  const auto before = Snapshot("C:\\DATA");
  struct stat a {};
  ASSERT_EQ(stat((Data() / "Mox4A.db").c_str(), &a), 0);
  RunEngine('r', "C:\\SAVE\\");
  EXPECT_TRUE(display_.aBoxes.empty());
  EXPECT_EQ(ReadHost(Data() / "Mox4A.db"), RandomBytes(5000, 1));
  // Kept as the file itself under a second name: no bytes copied.
  struct stat kept {};
  ASSERT_EQ(stat((Kept() / "Mox4A.db").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, a.st_ino);

  EXPECT_EQ(HostNames(Kept()), (std::vector<std::string>{"KOP4UNDO.$$$", "MOX4C.DB", "Mox4A.db"}));
  EXPECT_EQ(ReadHost(Kept() / "Mox4A.db"), "today's A");
  EXPECT_EQ(ReadHost(Kept() / "MOX4C.DB"), "today's C");
  std::string list = ReadHost(Kept() / KeptListName);
  ASSERT_EQ(list.rfind("KOP4UNDO 1 ", 0), 0u) << list;
  const uint16_t dateA = (2024 - 1980) * 512 + 6 * 32 + 1, dateC = dateA + 1;
  const uint16_t timeA = 9 * 2048 + 30 * 32, timeC = timeA + 1;
  EXPECT_EQ(list.substr(list.find('\n') + 1), "K 20 " + std::to_string(dateA) + " " + std::to_string(timeA) +
                                                  " 9 Mox4A.db\nN MOX4B.DB\nK 01 " + std::to_string(dateC) + " " +
                                                  std::to_string(timeC) + " 9 MOX4C.DB\nF\n");
  // The backup never stores them.
  RunEngine('b', "C:\\SAVE\\");
  EXPECT_EQ(ReadHost(root_ / "c" / "SAVE" / VolumeFileName).find("today's A"), std::string::npos);
  EXPECT_EQ(ReadHost(root_ / "c" / "SAVE" / VolumeFileName).find("today's C"), std::string::npos);

  std::vector<std::string> lines = Undo();
  ExpectSame(before, Snapshot("C:\\DATA"));
  EXPECT_FALSE(fs::exists(Kept()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Removed      MOX4B.DB (it was not there before the restore)");
  lines.clear();
  EXPECT_EQ(ListKeptBooks("C:\\DATA", lines), UndoFailed);
  Undo(UndoFailed);
}

// A restore that does not finish says where the books are kept; the next
// restore over them keeps the oldest version of each file, so the undo
// after it still brings back the books of before the first attempt. A
// finished restore's books wait while the next one runs; when that one
// does not finish, the undo brings back the books after the finished one,
// and a second undo those before it.
TEST_F(KeptBooks, RestoresThatDoNotFinishKeepTheOldestBooks) {
  BackUpTheSet();
  PutTodaysBooks();
  const auto today = Snapshot("C:\\DATA");
  // The set cut inside the last entry's data: a fatal end after A and B.
  std::string cut = set_.substr(0, set_.size() - 100);
  WriteHost(root_ / "c" / "SAVE" / VolumeFileName, cut);
  display_.bEchoBoxes = true;
  EXPECT_EXIT(
      {
        RunEngine('r', "C:\\SAVE\\");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "Unexpected EOF(.|\n)*The books as they were before this restore are kept");
  display_.bEchoBoxes = false;
  EXPECT_EQ(ReadHost(Data() / "Mox4A.db"), RandomBytes(5000, 1));
  EXPECT_EQ(ReadHost(Data() / "MOX4C.DB"), "today's C");
  // The same cut set again: the books kept stay those of this morning.
  display_.aBoxes.clear();
  WriteHost(root_ / "c" / "SAVE" / VolumeFileName, set_.substr(0, set_.size() - (EntryHeaderSize + 3000 + 2) + 10));
  RunEngine('r', "C:\\SAVE\\");
  ASSERT_EQ(display_.aBoxes.size(), 2u);
  EXPECT_NE(display_.aBoxes[1].find("C:\\DATA\\KOP4UNDO"), std::string::npos) << display_.aBoxes[1];
  EXPECT_NE(display_.aBoxes[1].find("mox4menu --data " + Data().string() + " undo"), std::string::npos)
      << display_.aBoxes[1];
  // Then the whole set.
  WriteHost(root_ / "c" / "SAVE" / VolumeFileName, set_);
  RunEngine('r', "C:\\SAVE\\");
  const auto restored = Snapshot("C:\\DATA");
  EXPECT_EQ(ReadHost(Kept() / "MOX4C.DB"), "today's C");
  Undo();
  ExpectSame(today, Snapshot("C:\\DATA"));

  // A finished restore, then one that does not finish.
  RunEngine('r', "C:\\SAVE\\");
  PutFile("MOX4A.DB", "after the restore", 0x20, 2024, 7, 1, 0, 0, 0);
  const auto later = Snapshot("C:\\DATA");
  WriteHost(root_ / "c" / "SAVE" / VolumeFileName, cut);
  EXPECT_EXIT(
      {
        RunEngine('r', "C:\\SAVE\\");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(fs::exists(Data() / EarlierKeptFolderName));
  std::vector<std::string> lines;
  EXPECT_EQ(ListKeptBooks("C:\\DATA", lines), UndoDone);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("(it did not finish)"), std::string::npos) << lines[0];
  lines = Undo();
  ExpectSame(later, Snapshot("C:\\DATA"));
  EXPECT_NE(lines[lines.size() - 2].find("undo again puts them back"), std::string::npos) << lines[lines.size() - 2];
  Undo();
  ExpectSame(today, Snapshot("C:\\DATA"));
  (void)restored;
}

// Where there is no room to keep the books, the restore asks before it
// replaces anything: Enter stops with nothing changed; G goes on without
// a way back, and then no books of earlier restores are kept either.
TEST_F(KeptBooks, NoRoomAsksBeforeAnythingIsReplaced) {
  BackUpTheSet();
  PutFile("MOX4A.DB", RandomBytes(20000, 9), 0x20, 2024, 6, 1, 9, 30, 0);
  PutFile("MOX4B.DB", RandomBytes(20000, 10), 0x20, 2024, 6, 1, 9, 30, 0);
  const auto before = Snapshot("C:\\DATA");
  int64_t used = 0;
  for (const auto& e : fs::recursive_directory_iterator(root_ / "c"))
    if (e.is_regular_file()) used += static_cast<int64_t>(e.file_size());
  // Room for the restored files beside the old ones, not for copies of them.
  fixedCapacity_ = used + 5000 + 7000 + 3000 + 10000;
  InsertDisk(1);
  // Where a second name of a file cannot be made, the books are copied.
  DosFailNthCall(DosFaultCall::Link, 1);
  RunEngine('r', "C:\\SAVE\\");
  ASSERT_EQ(display_.CountBoxes(OperatorDisplay::NoRoomToKeepText), 1);
  ExpectSame(before, Snapshot("C:\\DATA"));
  EXPECT_EQ(HostNames(Data()), (std::vector<std::string>{"MOX4A.DB", "MOX4B.DB"}));
  EXPECT_FALSE(fs::exists(Kept()));

  display_.aBoxes.clear();
  display_.onNoRoom = KeyWordG;
  DosFailNthCall(DosFaultCall::Link, 1);
  RunEngine('r', "C:\\SAVE\\");
  ASSERT_EQ(display_.aBoxes.size(), 1u);
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), RandomBytes(5000, 1));
  EXPECT_EQ(ReadHost(Data() / "MOX4C.DB"), RandomBytes(3000, 3));
  EXPECT_FALSE(fs::exists(Kept()));
}

// What reaches the medium first: every kept copy and the list are written
// and flushed before the first restored file takes its place (the DOS
// layer's hook sees the calls in order), so a power loss in between loses
// neither version of a file.
struct CallLog {
  std::vector<std::string> aCalls;
  fs::path kept;
  std::string sListAtFirstReplace;
  std::string sCopyAtFirstReplace;
};
void LogCall(const char* call, const char*, void* context) {
  auto* log = static_cast<CallLog*>(context);
  if (std::strcmp(call, "status") == 0) return;
  if (std::strcmp(call, "replace") == 0 && std::find(log->aCalls.begin(), log->aCalls.end(), "replace") == log->aCalls.end()) {
    std::ifstream list(log->kept / KeptListName, std::ios::binary);
    log->sListAtFirstReplace.assign(std::istreambuf_iterator<char>(list), {});
    std::ifstream copy(log->kept / "Mox4A.db", std::ios::binary);
    log->sCopyAtFirstReplace.assign(std::istreambuf_iterator<char>(copy), {});
  }
  log->aCalls.push_back(call);
}

TEST_F(KeptBooks, KeptAndFlushedBeforeTheFirstReplacement) {
  BackUpTheSet();
  for (bool links : {true, false}) {
    SCOPED_TRACE(links ? "second names of the files" : "copies");
    for (const auto& e : fs::directory_iterator(Data())) fs::remove_all(e.path());
    PutTodaysBooks();
    CallLog log;
    log.kept = Kept();
    if (!links) DosFailNthCall(DosFaultCall::Link, 1);
    DosSetCallHook(&LogCall, &log);
    RunEngine('r', "C:\\SAVE\\");
    DosSetCallHook(nullptr, nullptr);
    const std::vector<std::string>& calls = log.aCalls;
    size_t replace = std::find(calls.begin(), calls.end(), "replace") - calls.begin();
    size_t folder = std::find(calls.begin(), calls.end(), "mkdir") - calls.begin();
    ASSERT_LT(replace, calls.size());
    ASSERT_LT(folder, replace) << "the folder is made before anything is replaced";
    // The list whole (but for the last line, once the restore has
    // finished), the kept file whole, when the first file is replaced.
    std::string list = ReadHost(Kept() / KeptListName);
    EXPECT_EQ(log.sListAtFirstReplace, list.substr(0, list.size() - 2));
    EXPECT_EQ(log.sCopyAtFirstReplace, "today's A");
    // Flushes: the list as made and the folder's name, each of the two
    // copies, the list with their lines; the last write is flushed too.
    int commits = 0, links_ = 0;
    size_t lastWrite = folder;
    for (size_t i = folder; i < replace; ++i) {
      if (calls[i] == "commit") ++commits;
      if (calls[i] == "link") ++links_;
      if (calls[i] == "write") lastWrite = i;
    }
    EXPECT_EQ(links_, links ? 2 : 1);
    EXPECT_GE(commits, links ? 3 : 3 + 2);
    EXPECT_NE(std::find(calls.begin() + static_cast<long>(lastWrite), calls.begin() + static_cast<long>(replace),
                        "commit"),
              calls.begin() + static_cast<long>(replace));
    Undo();
  }
}

// A search for a file about to be replaced that fails with anything but
// "not found" never lists the file as one the restore made: whichever
// search of the restore fails, the books after it, and after the undo
// where books were kept, are today's, none of them taken away by the undo.
TEST_F(KeptBooks, AFailingSearchNeverListsAFileAsNew) {
  BackUpTheSet();
  auto reset = [&] {
    for (const auto& e : fs::directory_iterator(Data())) fs::remove_all(e.path());
    PutTodaysBooks();
  };
  reset();
  const auto today = Snapshot("C:\\DATA");
  const uint64_t before = DosCallCount(DosFaultCall::FindFirst);
  RunEngine('r', "C:\\SAVE\\");
  const int searches = static_cast<int>(DosCallCount(DosFaultCall::FindFirst) - before);
  ASSERT_GT(searches, 0);
  for (int n = 1; n <= searches; ++n) {
    SCOPED_TRACE("search " + std::to_string(n) + " of " + std::to_string(searches) + " fails");
    reset();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      DosFailNthCall(DosFaultCall::FindFirst, n, DosErrorAccessDenied);
      RunEngine('r', "C:\\SAVE\\");
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (fs::exists(Kept() / KeptListName)) Undo();
    ExpectSame(today, Snapshot("C:\\DATA"));
  }
}

// Nothing happens while another run holds the directory or another
// program holds a company file.
TEST_F(KeptBooks, UndoWaitsForNobody) {
  BackUpTheSet();
  PutTodaysBooks();
  // A real record-manager file, which a program can hold.
  std::string host;
  ASSERT_EQ(DosHostPath("C:\\DATA\\MOX4D.DB", host), DosOk);
  fs::remove(host);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(host.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table t(x); insert into t values(1);", nullptr, nullptr, nullptr), SQLITE_OK);
  RunEngine('r', "C:\\SAVE\\");
  const auto restored = Snapshot("C:\\DATA");
  SetRecordFileBusyWait(100);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  for (int what = 0; what < 2; ++what) {
    SCOPED_TRACE(what == 0 ? "a run holds the directory" : "a program holds a company file");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int lock = 0;
      if (what == 0) DosLockDirectory("C:\\DATA", &lock);
      if (what == 1) sqlite3_exec(db, "begin exclusive;", nullptr, nullptr, nullptr);
      char c = 'x';
      if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) _exit(1);
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::vector<std::string> lines = Undo(UndoHeldElsewhere);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nothing was changed"), std::string::npos) << lines[0];
    auto now = Snapshot("C:\\DATA");
    now.erase("MOX4D.DB-JOURNAL");  // the holder's
    now.erase("KOP4LOCK.$$$");
    ExpectSame(restored, now);
    EXPECT_TRUE(fs::exists(Kept() / KeptListName));
    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  SetRecordFileBusyWait(0);
  sqlite3_close(db);
  Undo();
  EXPECT_EQ(ReadHost(Data() / "MOX4C.DB"), "today's C");
}

}  // namespace
