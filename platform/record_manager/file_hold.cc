#include "platform/record_manager/file_hold.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/host_hooks.h"
#include "platform/core/monotonic_clock.h"
#include "platform/core/process_exit.h"
#include "platform/dos/dos.h"
#include "platform/record_manager/file_wait.h"
#include "platform/record_manager/held_connection.h"
#include "platform/record_manager/sqlite_setup.h"

namespace {

std::vector<sqlite3*> gHolds;  // hold n is slot n - 1; null: free
int gBusyWaitMs = RecordFileBusyWaitMs;

const char SqliteMagic[16] = "SQLite format 3";  // and its terminator

bool IsSqliteFile(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char head[16] = {};
  bool sqlite = pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                std::memcmp(head, SqliteMagic, sizeof head) == 0;
  // Closed before SQLite takes its locks: a close drops this process's
  // locks on the file.
  close(fd);
  return sqlite;
}

// The same through a handle the caller keeps open past the hold.
bool IsSqliteFile(int handle) {
  char head[16] = {};
  uint32_t got = 0;
  return DosPeekFile(handle, head, sizeof head, &got) == DosOk && got == sizeof head &&
         std::memcmp(head, SqliteMagic, sizeof head) == 0;
}

bool Busy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// A run that ends while it holds files (a fatal error in the middle of a
// copy, the end of a key script at a disk prompt) lets them go.
void ReleaseEveryHold() {
  for (size_t i = 0; i < gHolds.size(); ++i) ReleaseRecordFile(static_cast<int>(i) + 1);
}

// How a hold waits for a file another program keeps busy: for the busy
// wait at most, trying again every few milliseconds, keeping the screen
// current and telling the program of a long wait.
struct HoldWait {
  uint64_t lUntil = 0;
  const char* pDosPath = nullptr;
};

int WaitWhileBusy(void* context, int tries) {
  auto* wait = static_cast<HoldWait*>(context);
  uint64_t now = MonotonicMilliseconds();
  if (tries == 0) wait->lUntil = now + static_cast<uint64_t>(gBusyWaitMs);
  if (now >= wait->lUntil) return 0;
  NoteFileBusy(wait->pDosPath);
  HostBusy();
  struct timespec pause = {0, 5000000};  // 5 ms
  nanosleep(&pause, nullptr);
  return 1;
}

}  // namespace

void SetRecordFileBusyWait(int milliseconds) { gBusyWaitMs = milliseconds < 0 ? 0 : milliseconds; }

int RecordFileBusyWait() { return gBusyWaitMs; }

sqlite3* HeldConnection(int hold) {
  if (hold < 1 || hold > static_cast<int>(gHolds.size())) return nullptr;
  return gHolds[static_cast<size_t>(hold - 1)];
}

namespace {

// Holds the SQLite file at hostPath (dosPath names it in what the program
// is told).
int HoldSqliteFile(const std::string& hostPath, const char* dosPath, int kind, int* hold) {
  // Read and write even for a shared hold: recovering a hot journal writes.
  SetUpSqlite();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    db = nullptr;
    if (kind == FileHoldExclusive ||
        sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return FileHoldNothing;
    }
  }
  sqlite3_busy_timeout(db, gBusyWaitMs);
  // An exclusive hold keeps its lock on the file itself, also for a file
  // kept with a write-ahead log, where a write transaction alone leaves
  // readers in: every connection to such a file holds a lock on it while it
  // is open, so another program that only has the file open keeps the hold
  // out as well. Its index of the log is then its own, in memory.
  if (kind == FileHoldExclusive &&
      sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return FileHoldNothing;
  }
  // BEGIN alone takes no lock: the first read takes the shared lock (and
  // rolls a hot journal back); BEGIN EXCLUSIVE takes every lock at once.
  // The read is of the header's schema counter, which needs no parse of
  // the file's schema.
  const char* begin = kind == FileHoldExclusive ? "BEGIN EXCLUSIVE; PRAGMA schema_version"
                                                : "BEGIN; PRAGMA schema_version";
  HoldWait wait;
  wait.pDosPath = dosPath;
  sqlite3_busy_handler(db, &WaitWhileBusy, &wait);
  rc = sqlite3_exec(db, begin, nullptr, nullptr, nullptr);
  NoteFileAnswered();
  sqlite3_busy_timeout(db, gBusyWaitMs);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return Busy(rc) ? FileHoldBusy : FileHoldNothing;
  }
  static bool releasedAtExit = false;
  if (!releasedAtExit) {
    AtProcessExit(&ReleaseEveryHold);
    releasedAtExit = true;
  }
  size_t slot = 0;
  while (slot < gHolds.size() && gHolds[slot] != nullptr) ++slot;
  if (slot == gHolds.size()) gHolds.push_back(nullptr);
  gHolds[slot] = db;
  *hold = static_cast<int>(slot) + 1;
  return FileHoldTaken;
}

}  // namespace

int HoldRecordFile(const char* dosPath, int kind, int* hold) {
  *hold = 0;
  std::string hostPath;
  if (DosHostPath(dosPath, hostPath) != DosOk || !IsSqliteFile(hostPath)) return FileHoldNothing;
  return HoldSqliteFile(hostPath, dosPath, kind, hold);
}

int HoldOpenRecordFile(int handle, const char* dosPath, int kind, int* hold, bool* recordFile) {
  *hold = 0;
  *recordFile = false;
  std::string hostPath;
  if (DosHandleHostPath(handle, hostPath) != DosOk || !IsSqliteFile(handle)) return FileHoldNothing;
  *recordFile = true;
  return HoldSqliteFile(hostPath, dosPath, kind, hold);
}

void ReleaseRecordFile(int hold) {
  if (hold < 1 || hold > static_cast<int>(gHolds.size())) return;
  sqlite3*& db = gHolds[static_cast<size_t>(hold - 1)];
  if (db == nullptr) return;
  // Nothing was written: the transaction ends without a trace.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  db = nullptr;
}
