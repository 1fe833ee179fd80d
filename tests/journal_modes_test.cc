// Company files as SQLite keeps them: in rollback-journal mode and in
// write-ahead-log mode, written by the sqlite3 shell beside the module.
// A backup holds every row committed before it took the file; a restore
// leaves nothing of the old file's journals that the next open would apply
// to the restored file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/shared_directory_fixture.h"

namespace {

using namespace shared_directory;

class JournalModes : public SharedDirectory {
 protected:
  // C:\BOOKS: the company header's file and Mox4Big.db with rows 1..count
  // in table t, kept in the journal mode given ("delete" or "wal").
  void MakeBooks(const std::string& mode, int count) {
    fs::remove_all(Books());
    fs::create_directories(Books());
    fs::copy(C() / "COMPANY" / "Mox4Gnrl.db", Books());
    SqliteShell shell(dir_, Big());
    EXPECT_EQ(shell.Run("PRAGMA journal_mode=" + mode + ";"), mode + "\n");
    shell.Run("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);" + Rows(1, count));
  }
  static std::string Rows(int from, int to) {
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(to) + ") INSERT INTO t SELECT i, randomblob(300) FROM n;";
  }
  fs::path Books() const { return C() / "BOOKS"; }
  fs::path Big() const { return Books() / "Mox4Big.db"; }

  // integrity_check, the row count and the highest id of a company file.
  std::string Check(const fs::path& db) {
    SqliteShell check(dir_, db);
    return check.Run("PRAGMA integrity_check; SELECT count(*) || ' ' || max(id) FROM t;");
  }
  static std::string Sound(int rows) { return "ok\n" + std::to_string(rows) + " " + std::to_string(rows) + "\n"; }

  // Restores C:\SAVE into a new folder C:\name; the restored file.
  fs::path RestoreCopy(const std::string& name) {
    fs::remove_all(C() / name);
    fs::create_directories(C() / name);
    EXPECT_EQ(Run("copy", "restore", "C:\\" + name, SaveKeys), 0) << Errors("copy");
    return C() / name / "MOX4BIG.DB";
  }

  // What the set in C:\SAVE lists.
  std::string SetList() {
    std::string command = "cd '" + dir_.string() + "' && " + MOX4_BINARY_DIR + "/mox4set list '" +
                          (C() / "SAVE").string() + "' > list.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadAll(dir_ / "list.txt");
  }

  static bool Beside(const fs::path& db, const char* ending) {
    return fs::exists(fs::symlink_status(db.string() + ending));
  }
};

// Rows committed through a connection that stays open: the backup holds
// them whichever journal the file keeps, and the set has one entry for the
// file and none for its log. A restore over the file while that connection
// is open is refused; once it is closed, the restore brings every row back.
TEST_F(JournalModes, CommittedRowsWithTheConnectionKeptOpen) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  for (std::string mode : {"wal", "delete"}) {
    SCOPED_TRACE(mode);
    MakeBooks(mode, 800);
    {
      SqliteShell writer(dir_, Big());
      writer.Run(Rows(801, 850));
      if (mode == "wal") {
        ASSERT_TRUE(Beside(Big(), "-wal")) << "the rows are in the log";
      }
      ASSERT_EQ(Run("backup", "backup", "C:\\BOOKS", SaveKeys), 0) << Errors("backup");
      std::string list = SetList();
      EXPECT_NE(list.find("MOX4BIG.DB"), std::string::npos) << list;
      EXPECT_EQ(list.find("-WAL"), std::string::npos) << list;
      EXPECT_EQ(list.find("-SHM"), std::string::npos) << list;
      EXPECT_EQ(Check(RestoreCopy("COPY")), Sound(850));
      EXPECT_EQ(Leftovers(Books()), std::vector<std::string>{});

      if (mode == "wal") {
        // Its connection holds the file even between transactions.
        writer.Run(Rows(851, 900));
        auto held = Tree(Books());
        EXPECT_EQ(Run("held", "restore", "C:\\BOOKS", SaveKeys), 3);
        std::string screen = Screen("held");
        EXPECT_NE(screen.find("Another program is using the data file"), std::string::npos) << screen;
        EXPECT_NE(screen.find("C:\\BOOKS\\MOX4BIG.DB "), std::string::npos) << screen;
        EXPECT_EQ(Tree(Books()), held) << "nothing replaced";
      }
    }
    ASSERT_EQ(Run("restore", "restore", "C:\\BOOKS", SaveKeys), 0) << Errors("restore");
    EXPECT_EQ(Screen("restore").find("journal"), std::string::npos) << Screen("restore");
    EXPECT_EQ(Check(Big()), Sound(850));
  }
}

// A writer commits one row at a time while backups run: every set is one
// consistent state (rows 1..n, nothing missing between) that holds at least
// every row committed before the backup started.
TEST_F(JournalModes, AWriterCommittingInALoopDuringBackups) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  for (std::string mode : {"wal", "delete"}) {
    SCOPED_TRACE(mode);
    MakeBooks(mode, 2000);
    std::atomic<int> committed{2000};
    std::atomic<bool> stop{false};
    std::thread writing([&] {
      SqliteShell writer(dir_, Big());
      writer.Run(".timeout 10000");
      for (int id = 2001; !stop; ++id) {
        writer.Run("INSERT INTO t VALUES(" + std::to_string(id) + ", randomblob(300));");
        committed = id;
        // A moment between commits, as a person's program leaves: a
        // writer that never lets go keeps a reader of a rollback-journal
        // file out for good.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    for (int run = 0; run < 4; ++run) {
      SCOPED_TRACE(run);
      int before = committed;
      ASSERT_EQ(Run("backup", "backup", "C:\\BOOKS", SaveKeys), 0) << Errors("backup");
      EXPECT_EQ(Screen("backup").find("busy for too long"), std::string::npos);
      std::string check = Check(RestoreCopy("COPY"));
      int rows = 0, highest = 0;
      ASSERT_EQ(std::sscanf(check.c_str(), "ok\n%d %d", &rows, &highest), 2) << check;
      EXPECT_EQ(rows, highest) << "one consistent state";
      EXPECT_GE(rows, before) << "every row committed before the backup";
    }
    stop = true;
    writing.join();
    EXPECT_GT(committed, 2000) << "the writer went on during the backups";
    EXPECT_EQ(Leftovers(Books()), std::vector<std::string>{});
  }
}

// A writer killed in the middle of a transaction leaves its journal (and,
// in WAL mode, a log that holds commits of its own as well): a restore over
// the file brings back exactly the set, and nothing of the old journal is
// applied to it afterwards; the undo after it brings back every row the
// old file had committed.
TEST_F(JournalModes, ARestoreOverAWriterKilledMidTransaction) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  for (std::string mode : {"wal", "delete"}) {
    for (int committedAfter : {1, 400}) {
      SCOPED_TRACE(mode + ", " + std::to_string(committedAfter) + " rows committed after the backup");
      MakeBooks(mode, 1100);
      ASSERT_EQ(Run("backup", "backup", "C:\\BOOKS", SaveKeys), 0) << Errors("backup");
      {
        SqliteShell shell(dir_, Big());
        shell.Run("DELETE FROM t WHERE id > 720;");
      }
      {
        SqliteShell writer(dir_, Big());
        writer.Run("PRAGMA cache_size = 1;");
        writer.Run(Rows(2001, 2000 + committedAfter));
        writer.Run("BEGIN; UPDATE t SET v = randomblob(300);" + Rows(5001, 6000));
        writer.Kill();
      }
      ASSERT_TRUE(Beside(Big(), mode == "wal" ? "-wal" : "-journal"));
      ASSERT_EQ(Run("restore", "restore", "C:\\BOOKS", SaveKeys), 0) << Errors("restore");
      EXPECT_EQ(Screen("restore").find("journal"), std::string::npos) << Screen("restore");
      EXPECT_FALSE(Beside(Big(), "-wal"));
      EXPECT_FALSE(Beside(Big(), "-journal"));
      EXPECT_FALSE(Beside(Big(), "-shm"));
      EXPECT_EQ(Check(Big()), Sound(1100));
      EXPECT_EQ(Leftovers(Books()), std::vector<std::string>{});
      // The books kept before the restore are the file as committed, the
      // rows that were only in its log included.
      ASSERT_EQ(Run("undo", "undo", "C:\\BOOKS", ""), 0) << Errors("undo");
      EXPECT_EQ(Check(Big()),
                "ok\n" + std::to_string(720 + committedAfter) + " " + std::to_string(2000 + committedAfter) + "\n");
    }
  }
}

// A journal that cannot be removed (here a folder under the log's name):
// the file there is kept as it is, message 666 names it, and the other
// files are restored.
TEST_F(JournalModes, AJournalThatCannotBeClearedKeepsTheFile) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  MakeBooks("delete", 100);
  ASSERT_EQ(Run("backup", "backup", "C:\\BOOKS", SaveKeys), 0) << Errors("backup");
  {
    SqliteShell shell(dir_, Big());
    shell.Run("DELETE FROM t WHERE id > 50;");
  }
  std::string kept = ReadAll(Big());
  fs::create_directories(Big().string() + "-journal");
  std::ofstream(Books() / "Mox4Gnrl.db", std::ios::binary | std::ios::trunc) << "changed";
  EXPECT_EQ(Run("stuck", "restore", "C:\\BOOKS", SaveKeys), 3);
  std::string screen = Screen("stuck");
  EXPECT_NE(screen.find("has a journal beside it that cannot be cleared"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\BOOKS\\MOX4BIG.DB "), std::string::npos) << screen;
  ASSERT_EQ(Run("stuck", "restore", "C:\\BOOKS", SaveKeys + std::string(" Enter")), 0) << Errors("stuck");
  EXPECT_TRUE(ReadAll(Big()) == kept) << "the file there is kept";
  EXPECT_TRUE(ReadAll(Books() / "Mox4Gnrl.db") == ReadAll(C() / "COMPANY" / "Mox4Gnrl.db")) << "the others restored";
  EXPECT_EQ(Leftovers(Books()), std::vector<std::string>{});
}

}  // namespace
