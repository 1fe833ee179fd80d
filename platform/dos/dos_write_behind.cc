// The write half of an open file's buffers: writes gathered into host writes
// of WriteBehindBytes, and the start of their way to the medium.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_file_buffers.h"
#include "platform/dos/dos_names.h"

namespace {

// Writes are held only while the host file system has this much more free
// than the most that all handles together could hold.
constexpr int64_t HostFreeMargin = int64_t{64} << 20;

}  // namespace

void DosFileBuffers::Start(int fd, int64_t hostSize) {
  Reset();
  iFd = fd;
  lHostSize = hostSize;
}

void DosFileBuffers::Reset() {
  iFd = -1;
  lHostSize = 0;
  lAheadStart = 0;
  lAheadBytes = 0;
  bReadingOn = false;
  bMoved = false;
  held.clear();
  lHeldStart = 0;
  lUnflushedStart = -1;
}

// Large files are handed to the medium while they are written, 256 KiB at
// a time, so that the flush that finishes them has little left to wait
// for; a finished file starts on its way at once. Nothing waits here.
void DosFileBuffers::StartWriteBack(int64_t start, int64_t end, bool finishing) {
  constexpr int64_t WriteBackChunk = 256 << 10;
  if (lUnflushedStart < 0 || start < lUnflushedStart) lUnflushedStart = start;
  if (end > lUnflushedStart && (finishing || end - lUnflushedStart >= WriteBackChunk)) {
    sync_file_range(iFd, lUnflushedStart, end - lUnflushedStart, SYNC_FILE_RANGE_WRITE);
    lUnflushedStart = end;
  }
}

// Writes to the host file at position; *written is what went. An error
// with nothing written is returned as the DOS code, a later one as a short
// count.
int DosFileBuffers::WriteAt(const unsigned char* data, int64_t count, int64_t position, int64_t* written,
                            bool finishing) {
  int64_t total = 0;
  int result = DosOk;
  while (total < count) {
    ssize_t n = pwrite(iFd, data + total, static_cast<size_t>(count - total), position + total);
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
    lHostSize = std::max(lHostSize, position + total);
    StartWriteBack(position, position + total, finishing);
  } else if (finishing && lUnflushedStart >= 0) {
    StartWriteBack(lUnflushedStart, lHostSize, true);
  }
  return result;
}

// Whether the host file system has room for a fresh buffer of held bytes.
bool DosFileBuffers::HostHasRoom() const {
  struct statvfs vfs;
  if (fstatvfs(iFd, &vfs) != 0) return false;
  int64_t freeBytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  return freeBytes >= HostFreeMargin + DosMaxOpenFiles * WriteBehindBytes;
}

int DosFileBuffers::HandOver(bool finishing) {
  if (held.empty()) {
    if (finishing && lUnflushedStart >= 0) StartWriteBack(lUnflushedStart, lHostSize, true);
    return DosOk;
  }
  int64_t count = static_cast<int64_t>(held.size());
  int64_t written = 0;
  int result = WriteAt(held.data(), count, lHeldStart, &written, finishing);
  held.clear();
  if (result == DosOk && written != count) result = DosErrorWriteFault;
  return result;
}

int DosFileBuffers::Write(int64_t position, const unsigned char* data, int64_t count, bool roomKnown,
                          int64_t* written) {
  *written = 0;
  bool follows = !held.empty() && position == lHeldStart + static_cast<int64_t>(held.size());
  bool fits = count < WriteBehindBytes &&
              (held.empty() || (follows && static_cast<int64_t>(held.size()) + count <= WriteBehindBytes));
  if (!fits) {
    int result = HandOver(false);
    if (result != DosOk) return result;
  }
  if (count < WriteBehindBytes && held.empty()) {
    // A fresh buffer: only where the room for it is certain.
    if (!roomKnown && !HostHasRoom()) return WriteAt(data, count, position, written, false);
    if (held.capacity() == 0) held.reserve(static_cast<size_t>(WriteBehindBytes));
    lHeldStart = position;
  }
  if (count < WriteBehindBytes) {
    held.insert(held.end(), data, data + count);
    *written = count;
    return DosOk;
  }
  return WriteAt(data, count, position, written, false);
}
