#include "backup/stream_continuity.h"

#include <cstring>

void StartContinuity(StreamContinuity* c, const VolumeHeader& first) {
  *c = StreamContinuity();
  c->sDisk = first;
}

void FeedContinuity(StreamContinuity* c, const uint8_t* bytes, int n) {
  while (n > 0 && !c->bLost) {
    if (c->lRead < c->lNextHeader) {
      int64_t skip = c->lNextHeader - c->lRead;
      int step = skip < n ? static_cast<int>(skip) : n;
      c->lRead += step;
      bytes += step;
      n -= step;
      continue;
    }
    if (c->iHeaderBytes == 0 && c->lFirstOnDisk < 0 && c->lRead >= c->lDiskStart) c->lFirstOnDisk = c->lRead;
    int step = EntryHeaderSize - c->iHeaderBytes;
    if (step > n) step = n;
    std::memcpy(c->caHeader + c->iHeaderBytes, bytes, static_cast<size_t>(step));
    c->iHeaderBytes += step;
    c->lRead += step;
    bytes += step;
    n -= step;
    if (c->iHeaderBytes < EntryHeaderSize) break;
    EntryHeader header;
    ReadEntryHeader(c->caHeader, &header);
    c->iHeaderBytes = 0;
    if (!IsDirectoryEntry(header) && header.lStoredLen < 0) {
      c->bLost = true;
      break;
    }
    c->lNextHeader = c->lRead + EntryDataLength(header) + EntryChecksumLength(header);
  }
  if (c->bLost) c->lRead += n;
}

int64_t BytesBeforeNextHeader(const StreamContinuity& c) {
  if (c.bLost) return INT64_MAX;
  if (c.iHeaderBytes > 0 || c.lRead >= c.lNextHeader) return 0;
  return c.lNextHeader - c.lRead;
}

void PassOverContinuity(StreamContinuity* c, int64_t n) { c->lRead += n; }

void EnterDisk(StreamContinuity* c, const VolumeHeader& next) {
  c->lDiskStart = c->lRead;
  c->lFirstOnDisk = -1;
  c->sDisk = next;
}

bool StartedBack(const VolumeHeader& before, const VolumeHeader& next) {
  return next.lStarted < before.lStarted;
}

DiskFit CheckDisk(const StreamContinuity& c, const VolumeHeader& before, int64_t length, int32_t* expected) {
  *expected = 0;
  const VolumeHeader& next = c.sDisk;
  if (static_cast<int64_t>(next.lStarted) < static_cast<int64_t>(before.lStarted) - StartedSlackSeconds) {
    return DiskStartedBefore;
  }
  // Where the first entry header on the disk begins: found, or known from
  // the entry before it. A header cut by the change tells once its data
  // length has come from this disk.
  int64_t first;
  if (c.lFirstOnDisk >= 0) {
    first = c.lFirstOnDisk;
  } else if (!c.bLost && c.iHeaderBytes == 0) {
    first = c.lNextHeader;
  } else {
    return c.bLost ? DiskFits : DiskUndecided;
  }
  int64_t at = first - c.lDiskStart;
  bool beyond = length >= 0 && at >= length;
  *expected = beyond || at > INT32_MAX - VolumeHeaderSize ? 0 : static_cast<int32_t>(VolumeHeaderSize + at);
  if (next.lFirstEntry == 0) {
    // None begins here: the entry that runs over must fill the disk (of a
    // disk whose length is not known that cannot be told).
    return length < 0 || beyond ? DiskFits : DiskFirstEntryElsewhere;
  }
  // One that the disk cannot hold is a promise the end of the set checks.
  return static_cast<int64_t>(next.lFirstEntry) == VolumeHeaderSize + at ? DiskFits : DiskFirstEntryElsewhere;
}

bool PromisedEntryMissing(const StreamContinuity& c) {
  if (c.sDisk.lFirstEntry == 0) return false;
  return static_cast<int64_t>(c.sDisk.lFirstEntry) - VolumeHeaderSize >= c.lRead - c.lDiskStart;
}
