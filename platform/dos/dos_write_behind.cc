#include "platform/dos/dos_file_buffers.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_read_ahead.h"

namespace {

// Writes are held only while the host file system has this much more free
// than the most that all handles together could hold.
constexpr int64_t HostFreeMargin = int64_t{64} << 20;

// Large files are handed to the medium while they are written, 256 KiB at
// a time, so that the flush that finishes them has little left to wait
// for; a finished file starts on its way at once. Nothing waits here.
void StartWriteBack(DosOpenFile& f, int64_t start, int64_t end, bool finishing) {
  constexpr int64_t WriteBackChunk = 256 << 10;
  if (f.lUnflushedStart < 0 || start < f.lUnflushedStart) f.lUnflushedStart = start;
  if (end > f.lUnflushedStart && (finishing || end - f.lUnflushedStart >= WriteBackChunk)) {
    sync_file_range(f.iFd, f.lUnflushedStart, end - f.lUnflushedStart, SYNC_FILE_RANGE_WRITE);
    f.lUnflushedStart = end;
  }
}

// Writes to the host file at position; *written is what went. An error
// with nothing written is returned as the DOS code, a later one as a short
// count.
int WriteAt(DosOpenFile& f, const unsigned char* data, int64_t count, int64_t position, int64_t* written,
            bool finishing) {
  int64_t total = 0;
  int result = DosOk;
  while (total < count) {
    ssize_t n = pwrite(f.iFd, data + total, static_cast<size_t>(count - total), position + total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total > 0) break;  // what went through is reported as a short write
      int code = DosErrorFromErrno(errno, DosErrorWriteFault);
      result = code == DosErrorDiskFull ? DosErrorDiskFull : DosErrorWriteFault;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  *written = total;
  if (total > 0) {
    f.lHostSize = std::max(f.lHostSize, position + total);
    StartWriteBack(f, position, position + total, finishing);
  } else if (finishing && f.lUnflushedStart >= 0) {
    StartWriteBack(f, f.lUnflushedStart, f.lHostSize, true);
  }
  return result;
}

// Whether the host file system has room for a fresh buffer of held bytes.
bool HostHasRoom(const DosOpenFile& f) {
  struct statvfs vfs;
  if (fstatvfs(f.iFd, &vfs) != 0) return false;
  int64_t freeBytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  return freeBytes >= HostFreeMargin + DosMaxOpenFiles * WriteBehindBytes;
}

bool HoldsAny(const DosOpenFile& f) { return f.bInUse && !f.held.empty(); }

void FlushAllAtExit() { FlushAllHeldWrites(); }

}  // namespace

int FlushHeldWrites(DosOpenFile& f, bool finishing) {
  if (f.held.empty()) {
    if (finishing && f.lUnflushedStart >= 0) StartWriteBack(f, f.lUnflushedStart, f.lHostSize, true);
    return DosOk;
  }
  int64_t count = static_cast<int64_t>(f.held.size());
  int64_t written = 0;
  int result = WriteAt(f, f.held.data(), count, f.lHeldStart, &written, finishing);
  f.held.clear();
  if (result == DosOk && written != count) result = DosErrorWriteFault;
  return result;
}

bool FlushHeldWritesOfFile(dev_t device, ino_t inode) {
  bool any = false;
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    DosOpenFile& f = slots[i];
    if (!HoldsAny(f) || f.iDevice != device || f.iInode != inode) continue;
    KeepFlushFailure(f, FlushHeldWrites(f, false));
    any = true;
  }
  return any;
}

bool FlushHeldWritesOf(const struct stat& st) {
  // Whoever asks may see the file changed: what was read ahead may be stale.
  DropReadAheadOf(st.st_dev, st.st_ino);
  return FlushHeldWritesOfFile(st.st_dev, st.st_ino);
}

void FlushAllHeldWrites() {
  DropAllReadAhead();  // as FlushHeldWritesOf, for every file
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    if (!HoldsAny(slots[i])) continue;
    KeepFlushFailure(slots[i], FlushHeldWrites(slots[i], false));
  }
}

int64_t HeldGrowthOnDrive(char letter) {
  int64_t growth = 0;
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    const DosOpenFile& f = slots[i];
    if (!HoldsAny(f) || f.lSize <= f.lHostSize || DriveOfHostPath(f.sHost) != letter) continue;
    growth += f.lSize - f.lHostSize;
  }
  return growth;
}

int WriteThroughOrGather(DosOpenFile& f, const unsigned char* data, int64_t count, bool roomKnown,
                         int64_t* written) {
  *written = 0;
  int64_t position = f.lPosition;
  bool follows = !f.held.empty() && position == f.lHeldStart + static_cast<int64_t>(f.held.size());
  bool fits = count < WriteBehindBytes &&
              (f.held.empty() || (follows && static_cast<int64_t>(f.held.size()) + count <= WriteBehindBytes));
  if (!fits) {
    int result = FlushHeldWrites(f, false);
    if (result != DosOk) return result;
  }
  if (count < WriteBehindBytes && f.held.empty()) {
    // A fresh buffer: only where the room for it is certain.
    if (roomKnown || HostHasRoom(f)) {
      static bool flushAtExit = false;
      if (!flushAtExit) flushAtExit = std::atexit(&FlushAllAtExit) == 0;
      if (f.held.capacity() == 0) f.held.reserve(static_cast<size_t>(WriteBehindBytes));
      f.lHeldStart = position;
    } else {
      return WriteAt(f, data, count, position, written, false);
    }
  }
  if (count < WriteBehindBytes) {
    f.held.insert(f.held.end(), data, data + count);
    *written = count;
    return DosOk;
  }
  return WriteAt(f, data, count, position, written, false);
}
