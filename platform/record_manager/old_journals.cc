#include "platform/record_manager/old_journals.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos.h"
#include "platform/record_manager/file_hold.h"
#include "platform/record_manager/held_connection.h"

namespace {

const char* const JournalEndings[] = {"-wal", "-shm", "-journal"};

bool AnyJournal(const std::string& hostPath) {
  struct stat st;
  for (const char* ending : JournalEndings) {
    if (lstat((hostPath + ending).c_str(), &st) == 0) return true;
  }
  return false;
}

// A held file kept with a write-ahead log has the whole log moved into it
// and the log emptied. The hold's lock stays all the while (its locking
// mode keeps it between transactions), and its transaction is taken up
// again after. Its connection is told to keep the log file when it closes:
// closing would otherwise remove whatever then lies under the log's name,
// which by then belongs to the file that took the old one's place.
bool EmptyWriteAheadLog(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  bool wal = sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
             sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr &&
             std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "wal";
  sqlite3_finalize(statement);
  if (!wal) return true;
  int keep = 1;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep) != SQLITE_OK) return false;
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  int busy = -1, logged = -1, moved = -1;
  bool emptied = sqlite3_prepare_v2(db, "PRAGMA main.wal_checkpoint(TRUNCATE)", -1, &statement, nullptr) == SQLITE_OK &&
                 sqlite3_step(statement) == SQLITE_ROW;
  if (emptied) {
    busy = sqlite3_column_int(statement, 0);
    logged = sqlite3_column_int(statement, 1);
    moved = sqlite3_column_int(statement, 2);
  }
  sqlite3_finalize(statement);
  sqlite3_exec(db, "BEGIN EXCLUSIVE; PRAGMA schema_version", nullptr, nullptr, nullptr);
  return emptied && busy == 0 && logged == moved;
}

}  // namespace

int ClearOldJournals(const char* dosPath, int* hold) {
  std::string hostPath;
  if (DosHostPath(dosPath, hostPath) != DosOk) return OldJournalsStuck;
  if (*hold == 0) {
    if (!AnyJournal(hostPath)) return OldJournalsCleared;
    // Not held from the start (it was not there, or is no file of ours):
    // held now, or its journals serve no file that anything could open.
    if (HoldRecordFile(dosPath, FileHoldExclusive, hold) == FileHoldBusy) return OldJournalsHeld;
  }
  sqlite3* db = HeldConnection(*hold);
  if (db != nullptr && !EmptyWriteAheadLog(db)) return OldJournalsStuck;
  // What is left belongs to no open connection: the hold keeps every other
  // out, and its own works without them now (a rollback journal is only
  // opened by a write, and the hold writes nothing).
  for (const char* ending : JournalEndings) {
    if (unlink((hostPath + ending).c_str()) != 0 && errno != ENOENT) return OldJournalsStuck;
  }
  return OldJournalsCleared;
}
