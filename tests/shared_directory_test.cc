// Runs that meet: two mox4menu runs on one directory, a run killed in the
// middle and the run after it, links and stale files planted under the
// engines' temporary names, and other programs holding company files
// (the sqlite3 shell in a write transaction). Real processes, real files;
// a run is stopped in the middle by the DOS fault switch's pause barrier.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>
#include <vector>

#include "tests/menu_result.h"
#include "tests/shared_directory_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace shared_directory;

// A second run that meets a run in one of its directories shows message
// 660 naming that directory and changes nothing; the first then ends as if
// alone.
TEST_F(SharedDirectory, OneRunAtATimePerDirectory) {
  MakeSet();
  struct Case {
    const char* what;
    const char* firstOperation;  // on C:\COMPANY, with C:\SAVE
    const char* secondOperation;
    const char* secondData;
    const char* secondDrive;
    const char* named;
  };
  const Case cases[] = {
      {"two restores into one directory", "restore", "restore", "C:\\COMPANY", "C:\\\\SAVE", "C:\\COMPANY"},
      {"a backup beside a restore", "restore", "backup", "C:\\COMPANY", "C:\\\\OTHER", "C:\\COMPANY"},
      {"two backups to one target", "backup", "backup", "C:\\COMPANY2", "C:\\\\SAVE", "C:\\SAVE\\"},
      {"a restore from a set being written", "backup", "restore", "C:\\COMPANY2", "C:\\\\SAVE", "C:\\SAVE\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Barrier barrier(dir_ / "barrier");
    // The first run stops as it creates its first temporary file, holding
    // its directories.
    pid_t first = Start("first", c.firstOperation, "C:\\COMPANY", SaveKeys,
                        {"MOX4_DOS_FAULTS=create:1:pause", barrier.Env()});
    ASSERT_GT(barrier.Reached(), 0) << Errors("first");
    std::map<std::string, std::string> before = Tree(C());

    // The second: its box is on the screen when its keys run out (3).
    std::string keys = std::string("Enter \"") + c.secondDrive + "\" Enter";
    EXPECT_EQ(Run("second", c.secondOperation, c.secondData, keys), 3);
    std::string screen = Screen("second");
    EXPECT_NE(screen.find("Another backup or restore is using"), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string(c.named) + " "), std::string::npos) << screen;
    EXPECT_EQ(Tree(C()), before) << "the refused run changed nothing";

    // Dismissed, the refusal is an ordinary end: the company header after
    // it waits while a restore holds the company file.
    pid_t second = Start("second", c.secondOperation, c.secondData, keys + " Enter");
    barrier.Release();
    EXPECT_EQ(WaitFor(first), 0) << Errors("first");
    EXPECT_EQ(WaitFor(second), 0) << Errors("second");
    EXPECT_EQ(Tree(C() / "COMPANY"), original_);
    EXPECT_TRUE(SetIsSound(C() / "SAVE"));
    for (const char* folder : {"COMPANY", "COMPANY2", "SAVE", "OTHER"}) {
      EXPECT_EQ(Leftovers(C() / folder), std::vector<std::string>{}) << folder;
    }
  }
}

// A restore killed in the middle of a file leaves its temporary file and
// its lock file; with links and a thousand stale files planted under the
// temporary names as well, the next restore puts every file back, follows
// no link and leaves nothing behind. The same for a backup to a directory.
TEST_F(SharedDirectory, AKilledRunAndPlantedNamesDoNotStopTheNext) {
  MakeSet();
  for (const char* operation : {"restore", "backup"}) {
    SCOPED_TRACE(operation);
    fs::path folder = C() / (std::string(operation) == "restore" ? "COMPANY" : "SAVE");
    Barrier barrier(dir_ / "barrier");
    pid_t menu = Start("killed", operation, "C:\\COMPANY", SaveKeys, {"MOX4_DOS_FAULTS=write:2:pause", barrier.Env()});
    pid_t module = barrier.Reached();
    ASSERT_GT(module, 0) << Errors("killed");
    kill(module, SIGKILL);
    barrier.Release();
    EXPECT_EQ(WaitFor(menu), 128 + SIGKILL);
    EXPECT_FALSE(Leftovers(folder).empty()) << "the killed run left its files";

    char series = std::string(operation) == "restore" ? 'R' : 'B';
    fs::create_symlink(dir_ / "OUTSIDE" / "nothing", folder / (std::string("KOP4") + series + "001.$$$"));
    fs::create_symlink(dir_ / "OUTSIDE" / "victim", folder / (std::string("KOP4") + series + "002.$$$"));
    for (int i = 3; i < 1000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "KOP4%c%03d.$$$", series, i);
      std::ofstream(folder / name) << "stale " << i;
    }
    EXPECT_EQ(Run("next", operation, "C:\\COMPANY", SaveKeys), 0) << Errors("next");
    EXPECT_EQ(Screen("next").find("Can't create"), std::string::npos);
    EXPECT_EQ(ReadAll(dir_ / "OUTSIDE" / "victim"), "not to be touched");
    EXPECT_FALSE(fs::exists(dir_ / "OUTSIDE" / "nothing"));
    // What is left is the link that leads nowhere: no file of ours.
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{std::string("KOP4") + series + "001.$$$"});
    fs::remove(folder / (std::string("KOP4") + series + "001.$$$"));
    EXPECT_EQ(Tree(C() / "COMPANY"), original_);
    EXPECT_TRUE(SetIsSound(C() / "SAVE"));
  }
}

// The sqlite3 shell writes a company file while the module runs.
TEST_F(SharedDirectory, CompanyFilesInUseByAnotherProgram) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  // One company file of 500 rows, big enough that the backup's second
  // write falls in the middle of its copy.
  fs::remove_all(C() / "BOOKS");
  fs::create_directories(C() / "BOOKS");
  fs::copy(C() / "COMPANY" / "Mox4Gnrl.db", C() / "BOOKS");  // the company header's file
  fs::path db = C() / "BOOKS" / "Mox4Big.db";
  {
    SqliteShell shell(dir_, db);
    shell.Run("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
              " INSERT INTO t SELECT i, randomblob(400) FROM n;");
  }
  std::string before = ReadAll(db);
  const std::string saveKeys = SaveKeys;

  // A writer whose transaction is open but not committed: the backup reads
  // the file in a read transaction, and while the copy is under way the
  // writer cannot commit. The copy is the file as it was.
  {
    SqliteShell writer(dir_, db);
    writer.Run("BEGIN IMMEDIATE; UPDATE t SET v = zeroblob(400) WHERE id <= 250;");
    Barrier barrier(dir_ / "barrier");
    pid_t backup = Start("backup", "backup", "C:\\BOOKS", saveKeys, {"MOX4_DOS_FAULTS=write:2:pause", barrier.Env()});
    ASSERT_GT(barrier.Reached(), 0) << Errors("backup");
    EXPECT_NE(writer.Run("COMMIT;").find("locked"), std::string::npos) << "no commit in the middle of the copy";
    barrier.Release();
    EXPECT_EQ(WaitFor(backup), 0) << Errors("backup");
    EXPECT_EQ(writer.Run("COMMIT;"), "");
  }
  fs::create_directories(C() / "COPY");
  ASSERT_EQ(Run("restore", "restore", "C:\\COPY", saveKeys), 0) << Errors("restore");
  EXPECT_EQ(ReadAll(C() / "COPY" / "MOX4BIG.DB"), before);

  // A writer that died in the middle of a transaction, its changes half in
  // the file: the backup recovers the file first and copies it whole.
  std::string committed = ReadAll(db);
  {
    SqliteShell writer(dir_, db);
    writer.Run("PRAGMA cache_size = 1; BEGIN; UPDATE t SET v = randomblob(400);");
    writer.Kill();
  }
  ASSERT_TRUE(fs::exists(C() / "BOOKS" / "Mox4Big.db-journal"));
  ASSERT_NE(ReadAll(db), committed) << "the writer's changes reached the file";
  ASSERT_EQ(Run("backup", "backup", "C:\\BOOKS", saveKeys), 0) << Errors("backup");
  fs::remove_all(C() / "COPY");
  fs::create_directories(C() / "COPY");
  ASSERT_EQ(Run("restore", "restore", "C:\\COPY", saveKeys), 0) << Errors("restore");
  EXPECT_EQ(ReadAll(C() / "COPY" / "MOX4BIG.DB"), committed);
  {
    SqliteShell check(dir_, C() / "COPY" / "MOX4BIG.DB");
    EXPECT_EQ(check.Run("PRAGMA integrity_check; SELECT count(*) FROM t;"), "ok\n500\n");
  }

  // A writer that holds the file locked: the backup waits its while, names
  // the file and goes on without it; the restore names it and replaces
  // nothing.
  SqliteShell writer(dir_, db);
  writer.Run("BEGIN EXCLUSIVE; UPDATE t SET v = zeroblob(10) WHERE id = 1;");
  std::ofstream(C() / "BOOKS" / "Mox4Note.db") << "a plain file is copied as it is";
  EXPECT_EQ(Run("busy", "backup", "C:\\BOOKS", saveKeys), 3);
  std::string screen = Screen("busy");
  EXPECT_NE(screen.find("Another program kept the data file"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\BOOKS\\MOX4BIG.DB "), std::string::npos) << screen;
  EXPECT_EQ(Run("busy", "backup", "C:\\BOOKS", saveKeys + " Enter"), 0) << Errors("busy");
  EXPECT_TRUE(SetIsSound(C() / "SAVE"));
  std::string list = std::string(MOX4_BINARY_DIR) + "/mox4set list '" + (C() / "SAVE").string() + "' > list.txt";
  ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && " + list).c_str()), 0);
  EXPECT_EQ(ReadAll(dir_ / "list.txt").find("MOX4BIG.DB"), std::string::npos);
  EXPECT_NE(ReadAll(dir_ / "list.txt").find("MOX4NOTE.DB"), std::string::npos);

  std::map<std::string, std::string> held = Tree(C() / "BOOKS");
  EXPECT_EQ(Run("refused", "restore", "C:\\BOOKS", saveKeys), 3);
  screen = Screen("refused");
  EXPECT_NE(screen.find("Another program is using the data file"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\BOOKS\\MOX4BIG.DB "), std::string::npos) << screen;
  EXPECT_EQ(Tree(C() / "BOOKS"), held) << "nothing replaced";
  EXPECT_EQ(writer.Run("COMMIT;"), "");
}

// The demo company onto 1.44 MB diskettes: a key at the prompt for disk 2
// with disk 1 still in the drive names it and asks again; disk 1 stays.
TEST_F(SharedDirectory, TheDisketteStillInTheDriveIsKept) {
  fs::path floppy = dir_ / "floppy";
  fs::create_directories(floppy);
  EXPECT_EQ(WaitFor(Start("floppy", "backup", "C:\\COMPANY", "Enter Enter Enter Space Space", {}, floppy.string())),
            3);
  std::string screen = Screen("floppy");
  EXPECT_NE(screen.find("This diskette is disk 1 of the backup being made."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Insert disk 2."), std::string::npos) << screen;
  std::string disk = ReadAll(floppy / "KOP4BACK.@@@");
  ASSERT_EQ(disk.size(), 1457664u);
  EXPECT_EQ(disk.substr(0, 4), std::string("\x02\x00\x01\x00", 4)) << "version 2, disk 1";
  EXPECT_EQ(disk[8], 'N');
  EXPECT_EQ(disk.substr(78, 11), std::string("MOX4ACCT.DB", 11)) << "the first entry is still there";
}

}  // namespace
