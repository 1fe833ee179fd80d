#include "platform/dos/dos_read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace {

// Reads up to count bytes at position, retrying interrupted reads; *got is
// what came. The DOS error when the host failed before any byte came.
int ReadAt(int fd, unsigned char* data, int64_t count, int64_t position, int64_t* got) {
  int64_t total = 0;
  while (total < count) {
    ssize_t n = pread(fd, data + total, static_cast<size_t>(count - total), position + total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total > 0) break;
      *got = 0;
      return DosReadErrorFromErrno(errno);
    }
    if (n == 0) break;
    total += n;
  }
  *got = total;
  return DosOk;
}

// Fills the buffer from position with what the file holds there, up to
// the buffer's size, and at least what is asked for when it fits (the size
// kept in the handle only saves reading further than needed: a file grown
// since is read on by the next fill); false when the host failed.
bool Fill(DosOpenFile& f, int64_t position, int64_t asked) {
  if (!f.bReadingOn) {
    if (!f.ahead) f.ahead.reset(new unsigned char[ReadAheadBytes]);  // not cleared: only what is read is used
    // A handle that reads on is read in order: let the host read ahead too.
    posix_fadvise(f.iFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    f.bReadingOn = true;
  }
  int64_t want = std::min(ReadAheadBytes, std::max(asked, f.lSize - position));
  int64_t got = 0;
  int result = ReadAt(f.iFd, f.ahead.get(), want, position, &got);
  f.lAheadStart = position;
  f.lAheadBytes = got;
  return result == DosOk;
}

// Copies what the buffer holds at position, up to count bytes.
int64_t Serve(const DosOpenFile& f, unsigned char* data, int64_t count, int64_t position) {
  int64_t end = f.lAheadStart + f.lAheadBytes;
  if (f.lAheadBytes == 0 || position < f.lAheadStart || position >= end) return 0;
  int64_t n = std::min(count, end - position);
  std::memcpy(data, f.ahead.get() + (position - f.lAheadStart), static_cast<size_t>(n));
  return n;
}

}  // namespace

int ReadThroughAhead(DosOpenFile& f, unsigned char* data, int64_t count, int64_t* got) {
  int64_t position = f.lPosition;
  int64_t total = Serve(f, data, count, position);
  if (total < count) {
    int64_t left = count - total;
    int64_t more = 0;
    if (left < ReadAheadBytes && Fill(f, position + total, left)) {
      more = Serve(f, data + total, left, position + total);
    } else {
      // A large read, or the host failed somewhere in the buffer's range:
      // read just what was asked.
      DropReadAhead(f);
      int result = ReadAt(f.iFd, data + total, left, position + total, &more);
      if (result != DosOk && total == 0) {
        *got = 0;
        return result;
      }
    }
    total += more;
  }
  *got = total;
  return DosOk;
}

void DropReadAhead(DosOpenFile& f) { f.lAheadBytes = 0; }

void DropReadAheadOf(dev_t device, ino_t inode) {
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    DosOpenFile& f = slots[i];
    if (f.bInUse && f.iDevice == device && f.iInode == inode) DropReadAhead(f);
  }
}

void DropAllReadAhead() {
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) DropReadAhead(slots[i]);
}
