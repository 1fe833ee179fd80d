// The read half of an open file's buffers: reads served from host reads of
// ReadAheadBytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_file_buffers.h"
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

}  // namespace

// Fills the buffer from position with what the file holds there, up to
// the buffer's size, and at least what is asked for when it fits (the size
// known only saves reading further than needed: a file grown since is read
// on by the next fill); false when the host failed.
bool DosFileBuffers::Fill(int64_t position, int64_t asked, int64_t knownSize) {
  if (!ahead) ahead.reset(new unsigned char[ReadAheadBytes]);  // not cleared: only what is read is used
  int64_t want = std::min(ReadAheadBytes, std::max(asked, knownSize - position));
  // A handle that reads on is read in order: let the host read ahead too,
  // once there is more to read than this fill takes.
  if (!bReadingOn && knownSize - position > want) {
    posix_fadvise(iFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    bReadingOn = true;
  }
  int64_t got = 0;
  int result = ReadAt(iFd, ahead.get(), want, position, &got);
  lAheadStart = position;
  lAheadBytes = got;
  return result == DosOk;
}

// Copies what the buffer holds at position, up to count bytes.
int64_t DosFileBuffers::Serve(unsigned char* data, int64_t count, int64_t position) const {
  int64_t end = lAheadStart + lAheadBytes;
  if (lAheadBytes == 0 || position < lAheadStart || position >= end) return 0;
  int64_t n = std::min(count, end - position);
  std::memcpy(data, ahead.get() + (position - lAheadStart), static_cast<size_t>(n));
  return n;
}

int DosFileBuffers::Read(int64_t position, int64_t knownSize, unsigned char* data, int64_t count, int64_t* got) {
  int64_t total = Serve(data, count, position);
  if (total < count) {
    int64_t left = count - total;
    int64_t more = 0;
    if (left < ReadAheadBytes && !bMoved && Fill(position + total, left, knownSize)) {
      more = Serve(data + total, left, position + total);
    } else {
      // A large read, the first after a move, or the host failed somewhere
      // in the buffer's range: read just what was asked.
      DropReadAhead();
      int result = ReadAt(iFd, data + total, left, position + total, &more);
      if (result != DosOk && total == 0) {
        *got = 0;
        return result;
      }
    }
    total += more;
  }
  bMoved = false;
  *got = total;
  return DosOk;
}

int DosFileBuffers::Look(int64_t position, unsigned char* data, int64_t count, int64_t* got) {
  int64_t total = Serve(data, count, position);
  if (total < count) {
    if (!ahead) ahead.reset(new unsigned char[ReadAheadBytes]);
    int64_t want = std::min(count - total, ReadAheadBytes);
    int64_t more = 0;
    int result = ReadAt(iFd, ahead.get(), want, position + total, &more);
    if (result != DosOk) {
      DropReadAhead();
      if (total == 0) {
        *got = 0;
        return result;
      }
      more = 0;
    } else {
      lAheadStart = position + total;
      lAheadBytes = more;
      more = Serve(data + total, count - total, position + total);
    }
    total += more;
  }
  *got = total;
  return DosOk;
}
