/*
 * Carries out numbered record operations on open files and serves them to interrupt callers that
 * pass far pointers. An interrupt entry turns the caller's parameter block into a request, which
 * TryRecordManagerOperation hands once to a handler working on the record store;
 * RecordManagerOperation repeats busy tries until one is answered. Open files live in gOpen, and
 * the position block that an open fills in must come with later calls on that file. Each entry
 * also remembers a current record, set by reads and by inserts into keyed files, which get-next
 * and get-position need.
 */
#include "platform/record_manager/record_manager.h"

#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/host_hooks.h"
#include "platform/pc/cpu.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc_memory.h"
#include "platform/record_manager/far_buffers.h"
#include "platform/record_manager/file_definition.h"
#include "platform/record_manager/file_wait.h"
#include "platform/record_manager/record_store.h"

namespace {

// What this process holds open. The position block names its entry: a mark,
// the entry's index and the entry's generation, so that a stale or foreign
// block is recognised as "not open".
struct OpenFile {
  RecordStore* pStore = nullptr;
  // The name it was opened under and the file that had the name then.
  std::string sDosPath;
  std::string sHostPath;
  bool bReadOnly = false;
  bool bFastWrites = false;
  dev_t iDevice = 0;
  ino_t iInode = 0;
  uint32_t lGeneration = 0;
  int64_t lCurrentId = 0;          // 0: no current record
  int iCurrentKey = 0;
  std::string sCurrentKey;         // encoded value of the current record's key
};

constexpr uint8_t PositionMark[4] = {'M', '4', 'P', 'B'};
constexpr int MaxOpenFiles = 255;

// Slots are freed in place and never erased, since position blocks hold their indexes. Opening a
// file may grow the vector and move its elements, so an OpenFile pointer must not be kept across
// an open.
std::vector<OpenFile> gOpen;
uint32_t gNextGeneration = 1;
uint32_t gOperationCounts[64] = {};
int gLastOpenMode = 0;
uint32_t gBusyCount = 0;
RecordManagerCallTrace gLastCall;

uint16_t GetWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetDword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutDword(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Finds the entry from the block's mark in bytes 0 to 3, index in 4 and 5 and generation in 6 to
// 9. The generation differs once the slot has been reused, so a block copied before a close does
// not reach the next file in that slot.
OpenFile* FileOf(const uint8_t* block) {
  if (block == nullptr || std::memcmp(block, PositionMark, 4) != 0) return nullptr;
  uint16_t index = GetWord(block + 4);
  if (index >= gOpen.size()) return nullptr;
  OpenFile& f = gOpen[index];
  if (f.pStore == nullptr || f.lGeneration != GetDword(block + 6)) return nullptr;
  return &f;
}

// At the end of the process every file still open is closed, as DOS closes
// a program's files: a run that ends early (a fatal error) leaves no
// connection behind.
void CloseEveryOpenFile() {
  for (OpenFile& f : gOpen) {
    CloseRecordStore(f.pStore);
    f = OpenFile{};
  }
}

// The path in a key buffer: NUL-terminated within the buffer.
bool PathFromKeyBuffer(const RecordManagerRequest& r, std::string& dosPath) {
  if (r.pKeyBuffer == nullptr) return false;
  const void* end = std::memchr(r.pKeyBuffer, 0, r.lKeyBufferSize);
  if (end == nullptr) return false;
  dosPath.assign(reinterpret_cast<const char*>(r.pKeyBuffer));
  return !dosPath.empty();
}

// The caller's stated length and the bytes really there both limit the room; a null buffer has
// none.
uint32_t DataRoom(const RecordManagerRequest& r) {
  return r.pDataBuffer == nullptr ? 0 : std::min<uint32_t>(r.iDataLength, r.lDataBufferSize);
}

// Hands a read record to the caller: the bytes that fit, the key of
// reference's value into the key buffer (as much as it holds).
int DeliverRecord(RecordManagerRequest& r, OpenFile& f, int key, const StoredRecord& rec) {
  const FileDefinition& d = StoreDefinition(f.pStore);
  uint32_t room = DataRoom(r);
  uint32_t length = static_cast<uint32_t>(rec.sData.size());
  // A record that does not fit is still delivered in part and becomes current: 100 bytes into a
  // room of 60 copy 60, set the length to 60 and return RmDataBufferTooShort, and get-next goes on
  // from that record.
  uint32_t copy = std::min(room, length);
  if (copy > 0) std::memcpy(r.pDataBuffer, rec.sData.data(), copy);
  r.iDataLength = static_cast<uint16_t>(copy);
  // The key value is built from the whole record, not from the part copied, and only when the
  // record has at least its fixed length.
  if (rec.sData.size() >= d.iRecordLength && r.pKeyBuffer != nullptr) {
    std::string value =
        KeyValueFromRecord(d, key, reinterpret_cast<const uint8_t*>(rec.sData.data()));
    std::memcpy(r.pKeyBuffer, value.data(), std::min<size_t>(value.size(), r.lKeyBufferSize));
  }
  f.lCurrentId = rec.lId;
  f.iCurrentKey = key;
  f.sCurrentKey = rec.sEncodedKey;
  return copy < length ? RmDataBufferTooShort : 0;
}

int CheckKeyNumber(const OpenFile& f, int key) {
  return key >= 0 && key < StoreDefinition(f.pStore).KeyCount() ? 0 : RmInvalidKeyNumber;
}

int DoOpen(RecordManagerRequest& r, bool& busy) {
  if (r.pPositionBlock == nullptr) return RmInvalidOperation;
  std::string dosPath, hostPath;
  if (!PathFromKeyBuffer(r, dosPath)) return RmInvalidFileName;
  if (DosHostPath(dosPath.c_str(), hostPath) != 0) return RmFileNotFound;
  // The first free slot is reused; with none free, index equals the size, and a slot is appended
  // only once the store has opened.
  size_t index = 0;
  while (index < gOpen.size() && gOpen[index].pStore != nullptr) ++index;
  if (index >= static_cast<size_t>(MaxOpenFiles)) return RmFileTableFull;
  RecordStore* store = nullptr;
  // In an open the key number carries the mode: -2 opens read-only, -1 with fast writes, other
  // values with neither.
  int mode = r.iKeyNumber;
  gLastOpenMode = mode;
  int status = OpenRecordStore(hostPath, mode == -2, mode == -1, &store, busy);
  if (status != 0 || busy) return status;
  struct stat named {};
  stat(hostPath.c_str(), &named);
  static bool closedAtExit = false;
  if (!closedAtExit) closedAtExit = std::atexit(CloseEveryOpenFile) == 0;
  if (index == gOpen.size()) gOpen.emplace_back();
  OpenFile& f = gOpen[index];
  f = OpenFile{};
  f.pStore = store;
  f.sDosPath = dosPath;
  f.sHostPath = hostPath;
  f.bReadOnly = mode == -2;
  f.bFastWrites = mode == -1;
  f.iDevice = named.st_dev;
  f.iInode = named.st_ino;
  f.lGeneration = gNextGeneration++;
  std::memset(r.pPositionBlock, 0, RecordPositionBlockSize);
  std::memcpy(r.pPositionBlock, PositionMark, 4);
  PutWord(r.pPositionBlock + 4, static_cast<uint16_t>(index));
  PutDword(r.pPositionBlock + 6, f.lGeneration);
  return 0;
}

int DoCreate(RecordManagerRequest& r, bool& busy) {
  std::string dosPath, hostPath;
  if (!PathFromKeyBuffer(r, dosPath)) return RmInvalidFileName;
  if (DosHostPath(dosPath.c_str(), hostPath) != 0) return RmCreateIoError;
  FileDefinition d;
  int status = ParseFileDescription(r.pDataBuffer, DataRoom(r), d);
  if (status != 0) return status;
  if (r.iKeyNumber == -1 && access(hostPath.c_str(), F_OK) == 0) return RmFileExists;
  return CreateRecordStore(hostPath, d, busy);
}

int DoStat(RecordManagerRequest& r, OpenFile& f, bool& busy) {
  uint32_t records = 0;
  std::vector<uint32_t> distinct;
  int status = CountStoredRecords(f.pStore, records, distinct, busy);
  if (status != 0 || busy) return status;
  uint32_t written = FormatFileDescription(StoreDefinition(f.pStore), r.pDataBuffer, DataRoom(r), records,
                                    &distinct);
  if (written == 0) return RmDataBufferTooShort;
  r.iDataLength = static_cast<uint16_t>(written);
  return 0;
}

int DoInsert(RecordManagerRequest& r, OpenFile& f, bool& busy) {
  const FileDefinition& d = StoreDefinition(f.pStore);
  int key = r.iKeyNumber;
  // Unlike the reads, an insert with an unusable key number does not fail for it but takes key 0,
  // and the position then follows key 0.
  if (CheckKeyNumber(f, key) != 0) key = 0;
  // Exactly the fixed length is stored: with a record length of 8, a room of 20 gives up its first
  // 8 bytes and a room of 7 is refused.
  if (DataRoom(r) < d.iRecordLength) return RmDataBufferTooShort;
  std::string data(reinterpret_cast<const char*>(r.pDataBuffer), d.iRecordLength);
  StoredRecord rec;
  int status = InsertStoredRecord(f.pStore, data, key, rec, busy);
  if (status != 0 || busy) return status;
  // A file without keys has no key order to stand in, so its insert leaves the current record as
  // it was.
  if (d.KeyCount() > 0) {
    f.lCurrentId = rec.lId;
    f.iCurrentKey = key;
    f.sCurrentKey = rec.sEncodedKey;
    if (r.pKeyBuffer != nullptr) {
      std::string value = KeyValueFromRecord(d, key, r.pDataBuffer);
      std::memcpy(r.pKeyBuffer, value.data(), std::min<size_t>(value.size(), r.lKeyBufferSize));
    }
  }
  return 0;
}

int DoGetEqual(RecordManagerRequest& r, OpenFile& f, bool& busy) {
  int key = r.iKeyNumber;
  if (int st = CheckKeyNumber(f, key); st != 0) return st;
  const FileDefinition& d = StoreDefinition(f.pStore);
  int length = d.KeyLength(key);
  // EncodeKeyValue is given no length, so the buffer must be known to hold the full key
  // beforehand.
  if (r.pKeyBuffer == nullptr || r.lKeyBufferSize < static_cast<uint32_t>(length)) return RmKeyBufferTooShort;
  std::string encoded = EncodeKeyValue(d, key, r.pKeyBuffer);
  StoredRecord rec;
  int status = FindEqualRecord(f.pStore, key, encoded, rec, busy);
  if (status != 0 || busy) return status;
  return DeliverRecord(r, f, key, rec);
}

int DoGetNext(RecordManagerRequest& r, OpenFile& f, bool& busy) {
  int key = r.iKeyNumber;
  if (int st = CheckKeyNumber(f, key); st != 0) return st;
  // Moving on needs a current record reached along this same key, because the saved key value
  // belongs to that key alone. A failed search leaves the position as it was.
  if (f.lCurrentId == 0) return RmInvalidPositioning;
  if (f.iCurrentKey != key) return RmDifferentKeyNumber;
  StoredRecord rec;
  int status = FindNextRecord(f.pStore, key, f.sCurrentKey, f.lCurrentId, rec, busy);
  if (status != 0 || busy) return status;
  return DeliverRecord(r, f, key, rec);
}

int DoGetFirst(RecordManagerRequest& r, OpenFile& f, bool& busy) {
  int key = r.iKeyNumber;
  if (int st = CheckKeyNumber(f, key); st != 0) return st;
  StoredRecord rec;
  int status = FindFirstRecord(f.pStore, key, rec, busy);
  if (status != 0 || busy) return status;
  return DeliverRecord(r, f, key, rec);
}

int DoGetPosition(RecordManagerRequest& r, OpenFile& f) {
  if (f.lCurrentId == 0) return RmInvalidPositioning;
  if (DataRoom(r) < 4) return RmDataBufferTooShort;
  // The address is the record's id as four bytes, low byte first, the form that DoGetDirect takes
  // back from the data buffer.
  PutDword(r.pDataBuffer, static_cast<uint32_t>(f.lCurrentId));
  r.iDataLength = 4;
  return 0;
}

int DoGetDirect(RecordManagerRequest& r, OpenFile& f, bool& busy) {
  int key = r.iKeyNumber;
  if (int st = CheckKeyNumber(f, key); st != 0) return st;
  if (DataRoom(r) < 4) return RmDataBufferTooShort;
  uint32_t position = GetDword(r.pDataBuffer);
  if (position == 0 || position == 0xFFFFFFFFu) return RmInvalidRecordAddress;
  StoredRecord rec;
  int status = FindRecordById(f.pStore, key, position, rec, busy);
  if (status != 0 || busy) return status;
  return DeliverRecord(r, f, key, rec);
}

// A file that another file has replaced under its name since it was opened
// (a restore puts a new file in its place) is opened again, so that reads
// and writes go to the file that has the name, never to the one replaced.
int FollowReplacedFile(OpenFile& f, bool& busy) {
  struct stat named {};
  // A name that cannot be looked up counts as not replaced, so a file deleted or moved away stays
  // in use through the store already open.
  if (stat(f.sHostPath.c_str(), &named) != 0 || (named.st_dev == f.iDevice && named.st_ino == f.iInode)) return 0;
  RecordStore* store = nullptr;
  int status = OpenRecordStore(f.sHostPath, f.bReadOnly, f.bFastWrites, &store, busy);
  if (status != 0 || busy) return status;
  // The old store is closed only once the new one is open, so a busy or failed try leaves the
  // entry as it was and the next call tries again. The position is kept: its id and key value then
  // apply to the new file.
  CloseRecordStore(f.pStore);
  f.pStore = store;
  f.iDevice = named.st_dev;
  f.iInode = named.st_ino;
  return 0;
}

int DoClose(RecordManagerRequest& r, OpenFile& f) {
  CloseRecordStore(f.pStore);
  f = OpenFile{};
  std::memset(r.pPositionBlock, 0, RecordPositionBlockSize);
  return 0;
}

// The file a call that found it busy waits for, as the caller named it.
std::string BusyFile(const RecordManagerRequest& r, const OpenFile* f) {
  std::string dosPath;
  if (f != nullptr) return f->sDosPath;
  PathFromKeyBuffer(r, dosPath);
  return dosPath;
}

}  // namespace

int TryRecordManagerOperation(RecordManagerRequest& r, bool& busy) {
  busy = false;
  int status;
  int op = r.iOperation;
  OpenFile* f = nullptr;
  if (op == 0) {
    status = DoOpen(r, busy);
  } else if (op == 14) {
    status = DoCreate(r, busy);
  } else {
    f = FileOf(r.pPositionBlock);
    if (f == nullptr) {
      status = RmFileNotOpen;
    } else if (op != 1 && ((status = FollowReplacedFile(*f, busy)) != 0 || busy)) {
      // not reopened: its status, or busy
    } else {
      switch (op) {
        case 1: status = DoClose(r, *f); break;
        case 2: status = DoInsert(r, *f, busy); break;
        case 5: status = DoGetEqual(r, *f, busy); break;
        case 6: status = DoGetNext(r, *f, busy); break;
        case 12: status = DoGetFirst(r, *f, busy); break;
        case 15: status = DoStat(r, *f, busy); break;
        case 22: status = DoGetPosition(r, *f); break;
        case 23: status = DoGetDirect(r, *f, busy); break;
        default: status = RmInvalidOperation; break;
      }
    }
  }
  // Each busy try is counted and either starts the wait or lets its age be tested for the notice.
  // Any answer, an error status included, ends the wait.
  if (busy) {
    ++gBusyCount;
    NoteFileBusy(BusyFile(r, f).c_str());
  } else {
    NoteFileAnswered();
  }
  if (!busy && op >= 0 && op < 64) ++gOperationCounts[op];
  return status;
}

// The same request can be tried again as it stands because the handlers return on busy before they
// write to its fields or buffers. There is no limit on the number of tries.
int RecordManagerOperation(RecordManagerRequest& r) {
  for (;;) {
    bool busy = false;
    int status = TryRecordManagerOperation(r, busy);
    if (!busy) return status;
    RecordManagerYield();
  }
}

void RecordManagerYield() {
  // A wait may be long: the screen goes on showing what it should (a
  // notice of the wait among it).
  HostBusy();
  sched_yield();
  struct timespec pause = {0, 1000000};  // 1 ms
  nanosleep(&pause, nullptr);
}

uint32_t RecordManagerOperationCount(int operation) {
  return operation >= 0 && operation < 64 ? gOperationCounts[operation] : 0;
}

int RecordManagerLastOpenMode() { return gLastOpenMode; }
uint32_t RecordManagerBusyCount() { return gBusyCount; }
const RecordManagerCallTrace& RecordManagerLastCall() { return gLastCall; }
void CountRecordManagerBusy() { ++gBusyCount; }

namespace {

enum class Variant { None, SingleUser, MultiUser };

// The record manager's entry is at offset 0x33 of vector 7Bh; the byte after
// the entry marks the multi-user variant.
Variant LoadedVariant() {
  uint16_t segment, offset;
  GetInterruptVector(0x7B, segment, offset);
  if (offset != 0x33 || segment == 0) return Variant::None;
  return PeekByte(LinearAddress(segment, offset) + 1) == 'M' ? Variant::MultiUser
                                                               : Variant::SingleUser;
}

// Runs the call that DS:DX names. Returns false when the record manager was
// busy and nothing was done.
bool ServeParameterBlock(CpuRegs& regs, bool wait) {
  uint8_t* block = ResolveFarPointer(MakeFarPointer(regs.ds, regs.dx), ParamBlockSize);
  if (block == nullptr) return true;
  uint8_t* status = ResolveFarPointer(GetDword(block + RmpStatusWord), 2);
  // The trace is filled before the checks below, so that a call turned away for a missing status
  // word or a wrong interface id is recorded too.
  gLastCall.iAx = regs.ax;
  gLastCall.iBx = regs.bx;
  std::memcpy(gLastCall.caBlock, block, ParamBlockSize);
  gLastCall.pStatusWord = status;
  gLastCall.iStatusAtEntry = status != nullptr ? GetWord(status) : 0;
  gLastCall.pDataBuffer = ResolveFarPointer(GetDword(block + RmpDataBuffer), 0);
  gLastCall.pPositionPlus38 = ResolveFarPointer(GetDword(block + RmpPositionPlus38), 0);
  gLastCall.pPositionBlock = ResolveFarPointer(GetDword(block + RmpPositionBlock), 0);
  gLastCall.pKeyBuffer = ResolveFarPointer(GetDword(block + RmpKeyBuffer), 0);
  if (status == nullptr) return true;
  if (GetWord(block + RmpInterfaceId) != InterfaceId) {
    PutWord(status, RmInvalidOperation);
    return true;
  }
  RecordManagerRequest r;
  r.iOperation = GetWord(block + RmpOperation);
  uint32_t data = GetDword(block + RmpDataBuffer);
  uint32_t key = GetDword(block + RmpKeyBuffer);
  r.pPositionBlock = ResolveFarPointer(GetDword(block + RmpPositionBlock), RecordPositionBlockSize);
  r.pDataBuffer = ResolveFarPointer(data, 0);
  r.lDataBufferSize = FarBytesAvailable(data);
  r.iDataLength = GetWord(block + RmpDataLength);
  r.pKeyBuffer = ResolveFarPointer(key, 0);
  // The length byte caps the key buffer at 255 bytes even where the segment has more room.
  r.lKeyBufferSize = std::min<uint32_t>(FarBytesAvailable(key), block[RmpKeyBufferLength]);
  // The byte is taken as signed so that the open modes come through: 0xFF becomes -1 and 0xFE
  // becomes -2.
  r.iKeyNumber = static_cast<int8_t>(block[RmpKeyNumber]);
  int result;
  if (wait) {
    result = RecordManagerOperation(r);
  } else {
    bool busy = false;
    result = TryRecordManagerOperation(r, busy);
    // Nothing has been written to the parameter block or the status word yet, so the caller can
    // issue the same call again.
    if (busy) return false;
  }
  PutWord(block + RmpDataLength, r.iDataLength);
  PutWord(status, static_cast<uint16_t>(result));
  return true;
}

// Only the low 16 bits fit the register; a process id of 65536 would give 0 and is reported as 1
// instead.
uint16_t ProcessId() {
  uint16_t id = static_cast<uint16_t>(getpid());
  return id == 0 ? 1 : id;
}

}  // namespace

// Carry tells the caller that no record manager is loaded. Otherwise this entry stays inside the
// call until the file is free, unlike the multiplex entry, which tries once.
void RecordManagerInterrupt(CpuRegs& regs) {
  if (LoadedVariant() == Variant::None) {
    regs.bCarry = true;
    return;
  }
  regs.bCarry = false;
  gLastCall.iInterrupt = 0x7B;
  ServeParameterBlock(regs, true);
}

void RecordManagerMultiplex(CpuRegs& regs) {
  bool multi = LoadedVariant() == Variant::MultiUser;
  // Functions 0xAB01 and 0xAB02 are served alike: AL 0 means done, with the process id in BX,
  // while AL 1 means busy and leaves the repeat to the caller. Without the multi-user variant the
  // registers stay as they were.
  switch (regs.ax) {
    case 0xAB00:
      if (multi) regs.set_al('M');
      return;
    case 0xAB01:
    case 0xAB02:
      if (!multi) return;
      gLastCall.iInterrupt = 0x2F;
      if (ServeParameterBlock(regs, false)) {
        regs.set_al(0);
        regs.bx = ProcessId();
      } else {
        regs.set_al(1);
      }
      return;
    default:
      return;
  }
}

void RecordManagerYieldInterrupt(CpuRegs& regs) {
  if (regs.ax == 0x0200) RecordManagerYield();
}
