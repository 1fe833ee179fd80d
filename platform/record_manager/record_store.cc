/*
 * Keeps each record file as one SQLite database: the record bytes, with one encoded blob column
 * and index per key, so that byte order in the index is key order. Open reads the definition back
 * and checks it, and the resulting store goes into the find, insert and count calls until it is
 * closed. These report a lock by setting busy and returning 0, so callers look at busy before they
 * use the status or the output. A walk is carried on by the last key value and id, which the
 * caller hands back.
 */
#include "platform/record_manager/record_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/record_manager/record_manager.h"
#include "platform/record_manager/sqlite_setup.h"

struct RecordStore {
  sqlite3* pDb = nullptr;
  FileDefinition sDefinition;
  bool bReadOnly = false;
};

namespace {

// Marks our files: "MOX4" as the database's application id.
constexpr int ApplicationId = 0x4D4F5834;

// Key columns and index names are made from key numbers only, never from data.
std::string KeyColumn(int key) { return "k" + std::to_string(key); }

// The low byte is SQLite's primary code, so extended codes match too: 2067, a unique index
// violated, is 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT. The fallback lets the caller say what a
// general error means at its place.
int StatusFor(int rc, int fallback) {
  switch (rc & 0xFF) {
    case SQLITE_FULL: return RmDiskFull;
    case SQLITE_READONLY: return RmAccessDenied;
    case SQLITE_CONSTRAINT: return RmDuplicateKey;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return RmNotRecordManagerFile;
    case SQLITE_CANTOPEN: return RmFileNotFound;
    default: return fallback;
  }
}

bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// A prepared statement that is finalized on every way out, so that no read
// keeps its lock past the call.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    iPrepare = sqlite3_prepare_v2(db, sql.c_str(), -1, &pStmt, nullptr);
  }
  ~Statement() { sqlite3_finalize(pStmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int PrepareResult() const { return iPrepare; }
  sqlite3_stmt* get() { return pStmt; }
  void BindBlob(int n, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a string that goes out of scope before
    // Step can be bound.
    sqlite3_bind_blob(pStmt, n, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void BindInt(int n, int64_t v) { sqlite3_bind_int64(pStmt, n, v); }
  int Step() { return sqlite3_step(pStmt); }
  std::string Blob(int column) {
    const void* p = sqlite3_column_blob(pStmt, column);
    int n = sqlite3_column_bytes(pStmt, column);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
  }
  int64_t Int(int column) { return sqlite3_column_int64(pStmt, column); }

 private:
  sqlite3_stmt* pStmt = nullptr;
  int iPrepare = SQLITE_OK;
};

int Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Reads one record row (id, data, key) from a stepped statement.
int RowResult(Statement& s, int rc, int notFound, StoredRecord& out, bool& busy) {
  if (IsBusy(rc)) {
    busy = true;
    return 0;
  }
  if (rc == SQLITE_DONE) return notFound;
  if (rc != SQLITE_ROW) return StatusFor(rc, RmIoError);
  out.lId = s.Int(0);
  out.sData = s.Blob(1);
  out.sEncodedKey = s.Blob(2);
  return 0;
}

int PrepareResult(Statement& s, bool& busy) {
  int rc = s.PrepareResult();
  if (rc == SQLITE_OK) return 0;
  if (IsBusy(rc)) {
    busy = true;
    return 0;
  }
  return StatusFor(rc, RmIoError);
}

// Reads the application id, the file row and the segments in turn. It appends to d.segments, so d
// must come in empty. A missing table is a general SQL error, which StatusFor turns into
// RmIoError; here that means a foreign database and is answered as RmNotRecordManagerFile.
int ReadDefinition(sqlite3* db, FileDefinition& d, bool& busy) {
  int appId = 0;
  {
    Statement s(db, "PRAGMA application_id");
    if (int st = PrepareResult(s, busy); st != 0 || busy) return st == RmIoError ? RmNotRecordManagerFile : st;
    int rc = s.Step();
    if (IsBusy(rc)) {
      busy = true;
      return 0;
    }
    if (rc != SQLITE_ROW) return StatusFor(rc, RmNotRecordManagerFile);
    appId = static_cast<int>(s.Int(0));
  }
  if (appId != ApplicationId) return RmNotRecordManagerFile;
  {
    Statement s(db, "SELECT record_length, page_size, file_flags FROM mox4_file");
    if (int st = PrepareResult(s, busy); st != 0 || busy) return st == RmIoError ? RmNotRecordManagerFile : st;
    int rc = s.Step();
    if (IsBusy(rc)) {
      busy = true;
      return 0;
    }
    if (rc != SQLITE_ROW) return RmNotRecordManagerFile;
    d.iRecordLength = static_cast<uint16_t>(s.Int(0));
    d.iPageSize = static_cast<uint16_t>(s.Int(1));
    d.iFileFlags = static_cast<uint16_t>(s.Int(2));
  }
  // The order counts: a key's number follows from where its segments stand in the list.
  Statement s(db, "SELECT position, length, flags, type FROM mox4_segment ORDER BY number");
  if (int st = PrepareResult(s, busy); st != 0 || busy) return st == RmIoError ? RmNotRecordManagerFile : st;
  for (;;) {
    int rc = s.Step();
    if (IsBusy(rc)) {
      busy = true;
      return 0;
    }
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return RmNotRecordManagerFile;
    KeySegment seg;
    seg.iPosition = static_cast<uint16_t>(s.Int(0));
    seg.iLength = static_cast<uint16_t>(s.Int(1));
    seg.iFlags = static_cast<uint16_t>(s.Int(2));
    seg.cType = static_cast<uint8_t>(s.Int(3));
    d.segments.push_back(seg);
  }
  return CheckDefinition(d) == 0 ? 0 : RmNotRecordManagerFile;
}

}  // namespace

int CreateRecordStore(const std::string& hostPath, const FileDefinition& d, bool& busy) {
  busy = false;
  // Comes before the removal below, so a bad definition costs no existing file.
  if (int st = CheckDefinition(d); st != 0) return st;
  // A new file replaces an old one of the same name completely.
  if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return RmCreateIoError;
  // A journal left from the old file could look to SQLite like an interrupted transaction of the
  // new one and be played back into it.
  unlink((hostPath + "-journal").c_str());
  SetUpSqlite();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return RmCreateIoError;
  }
  // The page size has to be set before the first table is written, and the journal mode outside a
  // transaction. From BEGIN on, tables, indexes and definition rows belong to one transaction.
  std::string sql = "PRAGMA page_size=" + std::to_string(d.iPageSize) +
                    "; PRAGMA journal_mode=DELETE; PRAGMA application_id=" +
                    std::to_string(ApplicationId) +
                    "; BEGIN;"
                    " CREATE TABLE mox4_file(record_length INTEGER NOT NULL,"
                    " page_size INTEGER NOT NULL, file_flags INTEGER NOT NULL);"
                    " CREATE TABLE mox4_segment(number INTEGER PRIMARY KEY, position INTEGER NOT NULL,"
                    " length INTEGER NOT NULL, flags INTEGER NOT NULL, type INTEGER NOT NULL);"
                    " CREATE TABLE mox4_record(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
  int keys = d.KeyCount();
  for (int k = 0; k < keys; ++k) sql += ", " + KeyColumn(k) + " BLOB NOT NULL";
  sql += ");";
  for (int k = 0; k < keys; ++k) {
    // The first segment's flag speaks for the whole key. A key without KeyDuplicates gets a unique
    // index, and that index is what later refuses a repeated value on insert.
    const KeySegment& first = d.segments[d.FirstSegment(k)];
    bool unique = (first.iFlags & KeyDuplicates) == 0;
    sql += std::string(unique ? " CREATE UNIQUE INDEX " : " CREATE INDEX ") + "mox4_key" +
           std::to_string(k) + " ON mox4_record(" + KeyColumn(k) + ");";
  }
  rc = Exec(db, sql);
  if (rc == SQLITE_OK) {
    Statement f(db, "INSERT INTO mox4_file VALUES (?1, ?2, ?3)");
    f.BindInt(1, d.iRecordLength);
    f.BindInt(2, d.iPageSize);
    f.BindInt(3, d.iFileFlags);
    rc = f.PrepareResult() == SQLITE_OK && f.Step() == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  }
  for (size_t i = 0; rc == SQLITE_OK && i < d.segments.size(); ++i) {
    Statement s(db, "INSERT INTO mox4_segment VALUES (?1, ?2, ?3, ?4, ?5)");
    const KeySegment& seg = d.segments[i];
    s.BindInt(1, static_cast<int64_t>(i));
    s.BindInt(2, seg.iPosition);
    s.BindInt(3, seg.iLength);
    s.BindInt(4, seg.iFlags);
    s.BindInt(5, seg.cType);
    rc = s.PrepareResult() == SQLITE_OK && s.Step() == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  }
  if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    unlink(hostPath.c_str());
    return StatusFor(rc, RmCreateIoError) == RmDiskFull ? RmDiskFull : RmCreateIoError;
  }
  return 0;
}

int OpenRecordStore(const std::string& hostPath, bool readOnly, bool fastWrites,
                    RecordStore** out, bool& busy) {
  busy = false;
  *out = nullptr;
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0) return RmFileNotFound;
  if (!S_ISREG(st.st_mode)) return RmInvalidFileName;
  // A file without write permission still opens, for reading; an insert then answers
  // RmAccessDenied.
  if (!readOnly && access(hostPath.c_str(), W_OK) != 0) readOnly = true;
  sqlite3* db = nullptr;
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  SetUpSqlite();
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return StatusFor(rc, RmIoError);
  }
  FileDefinition d;
  // SQLite puts off reading until the first statement, so a text file gets past the open above and
  // is found out here. On busy the status is 0 and no store is handed out.
  int status = ReadDefinition(db, d, busy);
  if (status != 0 || busy) {
    sqlite3_close(db);
    return status;
  }
  // Commits no longer wait for the disk, so a power failure can damage the file. The setting
  // belongs to this connection and is not stored.
  if (fastWrites) Exec(db, "PRAGMA synchronous=OFF");
  RecordStore* store = new RecordStore;
  store->pDb = db;
  store->sDefinition = d;
  store->bReadOnly = readOnly;
  *out = store;
  return 0;
}

void CloseRecordStore(RecordStore* store) {
  if (store == nullptr) return;
  sqlite3_close(store->pDb);
  delete store;
}

const FileDefinition& StoreDefinition(const RecordStore* store) { return store->sDefinition; }

// Wants the value as EncodeKeyValue gives it, and a key number the file has, since the column name
// is made from it. Among duplicates the lowest id comes first, so FindNextRecord can pass through
// the others.
int FindEqualRecord(RecordStore* store, int key, const std::string& encoded, StoredRecord& out,
                    bool& busy) {
  busy = false;
  std::string column = KeyColumn(key);
  Statement s(store->pDb, "SELECT id, data, " + column + " FROM mox4_record WHERE " + column +
                              " = ?1 ORDER BY id LIMIT 1");
  if (int st = PrepareResult(s, busy); st != 0 || busy) return st;
  s.BindBlob(1, encoded);
  return RowResult(s, s.Step(), RmKeyNotFound, out, busy);
}

// Id breaks ties here as in FindNextRecord; with a different order a walk could skip or repeat
// duplicates. No row at all means an empty file and answers RmEndOfFile.
int FindFirstRecord(RecordStore* store, int key, StoredRecord& out, bool& busy) {
  busy = false;
  std::string column = KeyColumn(key);
  Statement s(store->pDb, "SELECT id, data, " + column + " FROM mox4_record ORDER BY " + column +
                              ", id LIMIT 1");
  if (int st = PrepareResult(s, busy); st != 0 || busy) return st;
  return RowResult(s, s.Step(), RmEndOfFile, out, busy);
}

// Compares key and id as a pair: a greater key, or the same key with a greater id. With entries
// (A, 3), (A, 7) and (B, 1), the call after (A, 3) gives (A, 7), and the next gives (B, 1). The
// record named by afterId need not exist any more.
int FindNextRecord(RecordStore* store, int key, const std::string& encoded, int64_t afterId,
                   StoredRecord& out, bool& busy) {
  busy = false;
  std::string column = KeyColumn(key);
  Statement s(store->pDb, "SELECT id, data, " + column + " FROM mox4_record WHERE (" + column +
                              ", id) > (?1, ?2) ORDER BY " + column + ", id LIMIT 1");
  if (int st = PrepareResult(s, busy); st != 0 || busy) return st;
  s.BindBlob(1, encoded);
  s.BindInt(2, afterId);
  return RowResult(s, s.Step(), RmEndOfFile, out, busy);
}

int FindRecordById(RecordStore* store, int key, int64_t id, StoredRecord& out, bool& busy) {
  busy = false;
  Statement s(store->pDb,
              "SELECT id, data, " + KeyColumn(key) + " FROM mox4_record WHERE id = ?1");
  if (int st = PrepareResult(s, busy); st != 0 || busy) return st;
  s.BindInt(1, id);
  return RowResult(s, s.Step(), RmInvalidRecordAddress, out, busy);
}

// Inserts in one transaction and fills out with the new id, bytes and encoded key. These are set
// before the commit, so they hold only when the status is 0 and busy is false.
int InsertStoredRecord(RecordStore* store, const std::string& data, int key, StoredRecord& out,
                       bool& busy) {
  busy = false;
  if (store->bReadOnly) return RmAccessDenied;
  const FileDefinition& d = store->sDefinition;
  int keys = d.KeyCount();
  // Taking the write lock first: when another process holds it, nothing has
  // happened yet and the whole call can simply be tried again.
  int rc = Exec(store->pDb, "BEGIN IMMEDIATE");
  if (IsBusy(rc)) {
    busy = true;
    return 0;
  }
  if (rc != SQLITE_OK) return StatusFor(rc, RmIoError);
  std::string sql = "INSERT INTO mox4_record(data";
  for (int k = 0; k < keys; ++k) sql += ", " + KeyColumn(k);
  sql += ") VALUES (?1";
  for (int k = 0; k < keys; ++k) sql += ", ?" + std::to_string(k + 2);
  sql += ")";
  int status = 0;
  {
    Statement s(store->pDb, sql);
    if (s.PrepareResult() != SQLITE_OK) {
      status = StatusFor(s.PrepareResult(), RmIoError);
    } else {
      const uint8_t* record = reinterpret_cast<const uint8_t*>(data.data());
      s.BindBlob(1, data);
      for (int k = 0; k < keys; ++k) {
        // Gathers the key's segments into one value and encodes that. The data must be a full
        // record long, since the segments are read at their offsets.
        std::string value = KeyValueFromRecord(d, k, record);
        std::string encoded = EncodeKeyValue(d, k, reinterpret_cast<const uint8_t*>(value.data()));
        s.BindBlob(k + 2, encoded);
        if (k == key) out.sEncodedKey = encoded;
      }
      rc = s.Step();
      if (rc != SQLITE_DONE) status = StatusFor(rc, RmIoError);
      out.lId = sqlite3_last_insert_rowid(store->pDb);
      out.sData = data;
      // Positions go to the caller as 4 bytes and 0xFFFFFFFF is kept out of use, so the last id
      // accepted is 0xFFFFFFFE. A larger one is rolled back.
      if (status == 0 && out.lId >= 0xFFFFFFFFll) status = RmDiskFull;
    }
  }
  if (status != 0) {
    Exec(store->pDb, "ROLLBACK");
    return status;
  }
  // Readers hold their locks for one statement only: the commit waits for
  // them to finish, giving up the processor between tries.
  for (;;) {
    // A busy commit leaves the transaction open with its changes, so the commit alone is tried
    // again and the insert is not repeated.
    rc = Exec(store->pDb, "COMMIT");
    if (!IsBusy(rc)) break;
    CountRecordManagerBusy();
    RecordManagerYield();
  }
  if (rc != SQLITE_OK) {
    Exec(store->pDb, "ROLLBACK");
    return StatusFor(rc, RmIoError);
  }
  return 0;
}

// One statement gives all the counts, so they describe the same moment. The outputs are changed
// only after a row has arrived.
int CountStoredRecords(RecordStore* store, uint32_t& records, std::vector<uint32_t>& distinct,
                       bool& busy) {
  busy = false;
  int keys = store->sDefinition.KeyCount();
  std::string sql = "SELECT count(*)";
  for (int k = 0; k < keys; ++k) sql += ", count(DISTINCT " + KeyColumn(k) + ")";
  sql += " FROM mox4_record";
  Statement s(store->pDb, sql);
  if (int st = PrepareResult(s, busy); st != 0 || busy) return st;
  int rc = s.Step();
  if (IsBusy(rc)) {
    busy = true;
    return 0;
  }
  if (rc != SQLITE_ROW) return StatusFor(rc, RmIoError);
  records = static_cast<uint32_t>(s.Int(0));
  distinct.clear();
  for (int k = 0; k < keys; ++k) distinct.push_back(static_cast<uint32_t>(s.Int(k + 1)));
  return 0;
}
