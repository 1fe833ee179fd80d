#include "data/record_file.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "data/record_manager_call.h"
#include "platform/core/allocator.h"

namespace {

constexpr int FileNameSize = 14;   // name and extension, NUL-terminated
constexpr int StatKeyBufferSize = 64;
constexpr uint32_t NoPosition = 0xFFFFFFFFu;

// One physically open file.
struct FileEntry {
  uint8_t cInUse = 0;
  int16_t iOwner = -1;    // handle slot that opened it
  int16_t iHolder = -1;   // handle slot whose position the record manager holds
  uint8_t caPositionBlock[PositionBlockSize] = {};
  char caName[FileNameSize] = {};
};

// One open RecordFile.
struct HandleEntry {
  uint8_t cInUse = 0;
  int16_t iFile = 0;
  int16_t iKeyNumber = 0;
  uint32_t lSavedPosition = NoPosition;
  // Its file was closed by the handle that opened it: the file entry may
  // serve another file by now and must not be reached through this one.
  uint8_t cFileClosed = 0;
};

struct RecordFileTables {
  FileEntry files[FileTableSize];
  HandleEntry handles[HandleTableSize];
  uint8_t* pScratch = nullptr;   // position work; grown to the largest data length
  uint32_t lScratchSize = 0;
};

RecordFileTables gTables;

// The caller's data length never claims more than its buffer holds.
void BoundDataLength(RecordFile* rf) {
  if (rf->iDataLength > rf->iDataBufferSize) rf->iDataLength = rf->iDataBufferSize;
}

int Call(int op, FileEntry& f, RecordFile* rf) {
  BoundDataLength(rf);
  return RecordManagerCall(op, f.caPositionBlock, rf->pDataBuffer, &rf->iDataLength,
                           rf->pKeyBuffer, rf->iKeyBufferSize, rf->iKeyNumber);
}

// Grows the scratch buffer to at least size bytes (and at least a position).
// Fails leaving it empty, as a smaller buffer is released first.
bool GrowScratch(uint32_t size) {
  size = std::max<uint32_t>(size, 4);
  if (gTables.lScratchSize >= size) return true;
  FarFree(gTables.pScratch);
  gTables.pScratch = static_cast<uint8_t*>(FarAlloc(size));
  gTables.lScratchSize = gTables.pScratch != nullptr ? size : 0;
  return gTables.pScratch != nullptr;
}

// Handle slot and file entry of an open RecordFile, or null; status says
// why not (-1, or the record manager's "not open" for a closed file).
HandleEntry* HandleOf(const RecordFile* rf, FileEntry** file, int* status) {
  *status = -1;
  if (rf == nullptr || rf->iHandleSlot < 0 || rf->iHandleSlot >= HandleTableSize) return nullptr;
  HandleEntry& h = gTables.handles[rf->iHandleSlot];
  if (!h.cInUse || h.iFile < 0 || h.iFile >= FileTableSize) return nullptr;
  if (h.cFileClosed) {
    *status = StatusFileNotOpen;
    return nullptr;
  }
  *file = &gTables.files[h.iFile];
  return &h;
}

// Position work goes through the scratch buffer, offered whole (a record
// shorter than a position still has one), with its own length, so the
// caller's record and data length stay as they are.
int PositionCall(int op, FileEntry& f, RecordFile* rf) {
  uint16_t length = static_cast<uint16_t>(std::min<uint32_t>(gTables.lScratchSize, 0xFFFF));
  return RecordManagerCall(op, f.caPositionBlock, gTables.pScratch, &length, rf->pKeyBuffer,
                           rf->iKeyBufferSize, rf->iKeyNumber);
}

void SavePosition(HandleEntry& h, FileEntry& f, RecordFile* rf) {
  if (!GrowScratch(rf->iDataBufferSize)) return;
  if (PositionCall(OpGetPosition, f, rf) == 0) {
    const uint8_t* p = gTables.pScratch;
    h.lSavedPosition = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
}

int RestorePosition(HandleEntry& h, FileEntry& f, RecordFile* rf) {
  if (!GrowScratch(rf->iDataBufferSize)) return -2;
  for (int i = 0; i < 4; ++i) gTables.pScratch[i] = static_cast<uint8_t>(h.lSavedPosition >> (8 * i));
  int status = PositionCall(OpGetDirect, f, rf);
  if (status != 0) return status;
  SavePosition(h, f, rf);
  f.iHolder = rf->iHandleSlot;
  return 0;
}

// File name and extension of a path: what follows the last separator.
std::string NameOfPath(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

}  // namespace

RecordFile* CreateRecordFile(int dataLength, int keyLength) {
  if (dataLength < 0 || dataLength > 0xFFFF || keyLength < 0 || keyLength > 0xFFFF) return nullptr;
  RecordFile* rf = static_cast<RecordFile*>(FarAlloc(sizeof(RecordFile)));
  if (rf == nullptr) return nullptr;
  rf->pDataBuffer = static_cast<char*>(FarAlloc(dataLength));
  if (rf->pDataBuffer == nullptr) {
    FarFree(rf);
    return nullptr;
  }
  rf->pKeyBuffer = static_cast<char*>(FarAlloc(keyLength));
  if (rf->pKeyBuffer == nullptr) {
    FarFree(rf->pDataBuffer);
    FarFree(rf);
    return nullptr;
  }
  rf->iHandleSlot = -1;
  rf->iDataLength = static_cast<uint16_t>(dataLength);
  rf->iKeyLength = static_cast<uint16_t>(keyLength);
  rf->iKeyNumber = 0;
  rf->iPadKey = 1;
  rf->iDataBufferSize = static_cast<uint16_t>(dataLength);
  rf->iKeyBufferSize = static_cast<uint16_t>(keyLength);
  return rf;
}

void FreeRecordFile(RecordFile* rf) {
  if (rf == nullptr) return;
  FarFree(rf->pDataBuffer);
  FarFree(rf->pKeyBuffer);
  FarFree(rf);
}

int OpenRecordFile(RecordFile* rf, int mode, const char* path) {
  if (rf == nullptr || path == nullptr) return -1;
  std::string name = NameOfPath(path);
  // A name that does not fit the file table could be mistaken for another.
  if (name.empty() || name.size() >= static_cast<size_t>(FileNameSize)) return 11;

  int slot = 0;
  while (slot < HandleTableSize && gTables.handles[slot].cInUse) ++slot;
  if (slot == HandleTableSize) return -1;

  int freeEntry = -1;
  int file = -1;
  for (int i = 0; i < FileTableSize; ++i) {
    FileEntry& f = gTables.files[i];
    if (!f.cInUse) {
      if (freeEntry < 0) freeEntry = i;
    } else if (strcasecmp(f.caName, name.c_str()) == 0) {
      file = i;
      break;
    }
  }
  if (file < 0) {
    if (freeEntry < 0) return -1;
    if (!GrowScratch(rf->iDataBufferSize)) return -2;
    FileEntry& f = gTables.files[freeEntry];
    std::string key = path;  // the record manager reads the path from the key buffer
    uint16_t savedNumber = rf->iKeyNumber;
    BoundDataLength(rf);
    int status = RecordManagerCall(OpOpen, f.caPositionBlock, rf->pDataBuffer, &rf->iDataLength,
                                   key.data(), static_cast<uint32_t>(key.size() + 1),
                                   mode != 0 ? -1 : 99);
    rf->iKeyNumber = savedNumber;
    if (status != 0) return status;
    std::memset(f.caName, 0, sizeof f.caName);
    std::memcpy(f.caName, name.c_str(), name.size());
    f.iOwner = static_cast<int16_t>(slot);
    f.iHolder = -1;
    f.cInUse = 1;
    file = freeEntry;
  }
  HandleEntry& h = gTables.handles[slot];
  h.iFile = static_cast<int16_t>(file);
  h.iKeyNumber = static_cast<int16_t>(rf->iKeyNumber);
  h.lSavedPosition = NoPosition;
  h.cFileClosed = 0;
  h.cInUse = 1;
  rf->iHandleSlot = static_cast<int16_t>(slot);
  return 0;
}

int CloseRecordFile(RecordFile* rf) {
  if (rf == nullptr || rf->iHandleSlot < 0 || rf->iHandleSlot >= HandleTableSize) return -1;
  HandleEntry& h = gTables.handles[rf->iHandleSlot];
  // A slot given back already may belong to another RecordFile by now.
  if (!h.cInUse || h.iFile < 0 || h.iFile >= FileTableSize) return -1;
  FileEntry& f = gTables.files[h.iFile];
  if (h.cFileClosed) {
    // Nothing of the file is left to give back.
  } else if (f.cInUse && f.iOwner == rf->iHandleSlot) {
    BoundDataLength(rf);
    int status = RecordManagerCall(OpClose, f.caPositionBlock, rf->pDataBuffer, &rf->iDataLength,
                                   rf->pKeyBuffer, rf->iKeyBufferSize, 0);
    if (status != 0) return status;
    f = FileEntry{};
    for (int i = 0; i < HandleTableSize; ++i) {
      HandleEntry& other = gTables.handles[i];
      if (i != rf->iHandleSlot && other.cInUse && other.iFile == h.iFile) other.cFileClosed = 1;
    }
  } else if (f.iHolder == rf->iHandleSlot) {
    f.iHolder = -1;
  }
  h = HandleEntry{};
  return 0;
}

int GetEqualRecord(RecordFile* rf) {
  FileEntry* f = nullptr;
  int refused = 0;
  HandleEntry* h = HandleOf(rf, &f, &refused);
  if (h == nullptr) return refused;
  h->iKeyNumber = static_cast<int16_t>(rf->iKeyNumber);
  int keyLength = std::min<int>(rf->iKeyLength, rf->iKeyBufferSize);
  if (rf->iPadKey && keyLength > 0) {
    const void* nul = std::memchr(rf->pKeyBuffer, 0, rf->iKeyBufferSize);
    int text = nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - rf->pKeyBuffer)
                              : rf->iKeyBufferSize;
    if (text < keyLength - 1) {
      std::memset(rf->pKeyBuffer + text, ' ', keyLength - 1 - text);
      rf->pKeyBuffer[keyLength - 1] = '\0';
    }
  }
  int status = Call(OpGetEqual, *f, rf);
  if (status == 0) {
    SavePosition(*h, *f, rf);
    f->iHolder = rf->iHandleSlot;
  } else if (f->iHolder != rf->iHandleSlot) {
    // A failed read may still have moved the record manager (a record too
    // long for the buffer is read in part): whoever held the position has
    // to restore it.
    f->iHolder = -1;
  }
  return status;
}

int GetNextRecord(RecordFile* rf) {
  FileEntry* f = nullptr;
  int refused = 0;
  HandleEntry* h = HandleOf(rf, &f, &refused);
  if (h == nullptr) return refused;
  h->iKeyNumber = static_cast<int16_t>(rf->iKeyNumber);
  if (f->iHolder != rf->iHandleSlot) {
    int status = RestorePosition(*h, *f, rf);
    if (status != 0) return status;
  }
  int status = Call(OpGetNext, *f, rf);
  if (status == 0) {
    SavePosition(*h, *f, rf);
    f->iHolder = rf->iHandleSlot;
  }
  return status;
}

int StatRecordFile(RecordFile* rf, uint8_t* buffer) {
  FileEntry* f = nullptr;
  int refused = 0;
  if (HandleOf(rf, &f, &refused) == nullptr) return refused;
  if (buffer == nullptr) return -1;
  uint8_t key[StatKeyBufferSize] = {};
  uint16_t length = StatBufferSize;
  return RecordManagerCall(OpStat, f->caPositionBlock, buffer, &length, key, sizeof key, 0);
}

void ResetRecordFileTables() {
  FarFree(gTables.pScratch);
  gTables = RecordFileTables{};
}
