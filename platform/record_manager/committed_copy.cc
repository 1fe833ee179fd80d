#include "platform/record_manager/committed_copy.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/record_manager/held_connection.h"
#include "platform/record_manager/sqlite_setup.h"

namespace {

// The journal mode the connection works in, lower case ("delete", "wal").
std::string JournalMode(sqlite3* db) {
  std::string mode;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    if (text != nullptr) mode = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(statement);
  return mode;
}

}  // namespace

bool HeldFileIsWhole(int hold) {
  sqlite3* held = HeldConnection(hold);
  if (held == nullptr) return true;  // nothing held: a plain file
  if (JournalMode(held) != "wal") return true;
  // The checkpoint needs a connection outside any transaction. It moves
  // no page past what any reader still reads, the hold's own view among
  // them, so when it has moved every page of the log the file is the
  // hold's view, and stays so while the hold lasts: later commits stay in
  // the log.
  const char* path = sqlite3_db_filename(held, "main");
  if (path == nullptr || *path == 0) return false;
  SetUpSqlite();
  sqlite3* db = nullptr;
  bool whole = false;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, RecordFileBusyWait());
    int logged = -1, moved = -1;
    // A read first: a connection learns the file's journal mode from it.
    whole = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &moved) == SQLITE_OK &&
            logged >= 0 && logged == moved;
  }
  sqlite3_close(db);
  return whole;
}

bool SnapshotHeldFile(int hold, const char* dosPath) {
  sqlite3* held = HeldConnection(hold);
  std::string hostPath;
  if (held == nullptr || DosHostPath(dosPath, hostPath) != DosOk) return false;
  SetUpSqlite();
  sqlite3* db = nullptr;
  bool made = false;
  // The snapshot is a scratch file: no journal of its own, no flushes. The
  // backup reads it within the hold's transaction, so it is the hold's view.
  if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", held, "main");
    if (backup != nullptr) {
      int stepped = sqlite3_backup_step(backup, -1);
      made = sqlite3_backup_finish(backup) == SQLITE_OK && stepped == SQLITE_DONE;
    }
  }
  sqlite3_close(db);
  return made;
}
