/*
 * Keeps open files in one fixed table for the whole process, a handle being its slot's index plus
 * DosFirstHandle.
 */
#include "platform/dos/dos_handles.h"

#include <utility>

#include "platform/dos/dos.h"

namespace {

DosOpenFile gOpenFiles[DosMaxOpenFiles];

}  // namespace

DosOpenFile* OpenFileSlots() { return gOpenFiles; }

void EmptySlot(DosOpenFile& f) {
  // Taken out before the slot is overwritten, since assigning a fresh record would replace them
  // and lose their memory.
  DosFileBuffers buffers = std::move(f.buffers);
  buffers.Reset();
  f = DosOpenFile{};
  f.buffers = std::move(buffers);
}

void KeepFlushFailure(DosOpenFile& f, int result) {
  // The first failure stays until it is taken; a later one does not replace it.
  if (result != DosOk && f.iDeferredError == 0) f.iDeferredError = result;
}

void ForgetArchiveBitOf(const struct stat& st) {
  for (DosOpenFile& f : gOpenFiles) {
    if (f.bInUse && f.iDevice == st.st_dev && f.iInode == st.st_ino) f.bArchiveKnown = false;
  }
}

int TakeDeferredError(DosOpenFile& f) {
  int deferred = f.iDeferredError;
  f.iDeferredError = 0;
  return deferred;
}

DosOpenFile* FindOpenFile(int handle) {
  int slot = handle - DosFirstHandle;
  if (slot < 0 || slot >= DosMaxOpenFiles || !gOpenFiles[slot].bInUse) return nullptr;
  return &gOpenFiles[slot];
}
