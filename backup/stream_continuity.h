// Which disk belongs to a set. The stream runs on from each disk to the
// next, so what has been read of it tells where the first entry header on
// the next disk must begin (the header size, 78, plus what is left of the
// entry that runs over, its checksum included), or that none begins there.
// A disk whose header disagrees, or that was started well before the disk
// before it, is a disk of another backup. The last disk is held to the same
// account: an entry its header promises must be there.
#pragma once

#include <cstdint>

#include "backup/entry_header.h"
#include "backup/volume_header.h"

// A disk started no more than this many seconds before the disk before it
// still belongs to the set when the stream runs on onto it: the clock may
// have been set back a little between two prompts.
constexpr int32_t StartedSlackSeconds = 3;

// Entry boundaries of the stream, followed over the bytes as they are read
// from the disks (not as they are used).
struct StreamContinuity {
  int64_t lRead = 0;          // stream bytes seen
  int64_t lNextHeader = 0;    // stream position of the next entry header
  uint8_t caHeader[EntryHeaderSize] = {};  // its bytes seen so far
  int iHeaderBytes = 0;
  bool bLost = false;         // a header with a negative data length: no
                              // boundary after it can be told
  int64_t lDiskStart = 0;     // stream position of the current disk's first byte
  int64_t lFirstOnDisk = -1;  // of the first entry header begun on it, -1 none yet
  VolumeHeader sDisk;         // header of the current disk
};

// How a disk fits the stream read before it.
enum DiskFit {
  DiskFits = 0,
  DiskStartedBefore = 1,        // started before the disk before it
  DiskFirstEntryElsewhere = 2,  // its first entry is not where the stream has it
  DiskUndecided = 3,            // an entry header cut by the change lacks bytes yet
};

// What the reader tells its source about a disk that does not fit.
struct DiskMismatch {
  DiskFit eFit = DiskFits;
  VolumeHeader sBefore;     // the disk before it
  VolumeHeader sFound;      // the disk that does not fit
  int32_t lExpectedFirst = 0;  // where its first entry must begin, 0 for none
};

void StartContinuity(StreamContinuity* c, const VolumeHeader& first);

// The next n stream bytes, as read from the current disk.
void FeedContinuity(StreamContinuity* c, const uint8_t* bytes, int n);

// Stream bytes that may be passed over unseen from here: those before the
// next entry header (any number once no boundary can be told).
int64_t BytesBeforeNextHeader(const StreamContinuity& c);
// The next n stream bytes, passed over unread (no more than
// BytesBeforeNextHeader).
void PassOverContinuity(StreamContinuity* c, int64_t n);

// The stream moves on to the disk with this header: its bytes follow.
void EnterDisk(StreamContinuity* c, const VolumeHeader& next);

// Checks the current disk, which holds `length` stream bytes (-1 when not
// known), against the disk before it and the stream read so far;
// *expected gets where its first entry must begin (0: none begins there).
DiskFit CheckDisk(const StreamContinuity& c, const VolumeHeader& before, int64_t length, int32_t* expected);

// The current disk is the last and has given all its bytes: true when its
// header promises an entry that it does not hold (the set was cut there).
bool PromisedEntryMissing(const StreamContinuity& c);

// A disk started before the disk before it (within the slack, when it fits).
bool StartedBack(const VolumeHeader& before, const VolumeHeader& next);
