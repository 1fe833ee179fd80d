// Reads the backup stream back from its disks. The stream is cut between
// disks at arbitrary bytes, so the reader keeps the bytes of the current
// disk in the caller's transfer buffer and, when a disk runs out before its
// last-disk flag says the set ends, asks its source for the next disk and
// goes on there. Entry headers, data and checksums are taken from the front
// of the buffer and come back whole however the disks cut them.
//
// Reads are sized so that each ends on a block boundary of the volume file:
// the first read on a disk is shortened by the header bytes.
#pragma once

#include <cstdint>

#include "backup/entry_header.h"
#include "backup/stream_continuity.h"
#include "backup/volume_header.h"

// Failures the reader passes up (all negative).
enum StreamFailure {
  StreamCloseFailed = -1,   // the finished disk could not be closed
  StreamDiskRefused = -2,   // the operator refused the next disk
  StreamDiskFailed = -3,    // the next disk could not be opened or checked
  StreamReadFailed = -4,    // a read from the volume file failed
  StreamDiskForeign = -5,   // the next disk is of another backup, and the
                            // source has no way to ask for another
};

// Where the bytes come from: the open volume file, positioned behind its
// header, and the way to the next disk.
struct VolumeSource {
  // Reads up to n bytes into `into`; returns the count, or -1 on an error.
  int (*ReadVolume)(void* context, uint8_t* into, int n);
  // Closes the current volume file, gets the next disk and opens it with
  // its header checked; fills *header and returns 0, or a StreamFailure.
  int (*ChangeVolume)(void* context, VolumeHeader* header);
  void* context;
  // Stream bytes the volume file just opened holds (its length less the
  // header), or -1 when that cannot be told. Optional.
  int64_t (*VolumeLength)(void* context) = nullptr;
  // The disk just opened does not continue the stream (see
  // stream_continuity.h): closes it, says so, and opens the same disk
  // number again, filling *header; returns 0, or a StreamFailure. Optional:
  // without it such a disk ends the stream with StreamDiskForeign. Nothing
  // read from a disk that does not fit is ever handed out.
  int (*RejectVolume)(void* context, const DiskMismatch& why, VolumeHeader* header) = nullptr;
  // Moves on by up to n bytes (whole blocks) without reading them, never
  // past the end of the volume file; returns the count, 0 at its end, or -1
  // on an error. May be null: everything is read then.
  int64_t (*SkipVolume)(void* context, int64_t n) = nullptr;
};

struct StreamReader {
  uint8_t* pBuffer = nullptr;
  int iCapacity = 0;        // bytes the buffer holds
  int iFill = 0;            // stream bytes held, from the front on
  int iFront = 0;           // where the bytes held begin in the buffer: what
                            // is taken is not moved down until the next read
  int64_t lNextReadNeeds = 0;  // when above 0, the next read is kept to the
                               // whole blocks that hold this many bytes (data
                               // passed over: what follows is likely skipped)
  int iPendingHeader = 0;   // header bytes still in front of the next read
  bool bEndOfSet = false;   // the last disk has no more bytes to give
  VolumeHeader sVolume;     // header of the disk now open
  VolumeSource sSource{};
  // Where entries begin, followed as bytes are read, to check each disk.
  StreamContinuity sContinuity;
  StreamContinuity sBeforeDisk;  // as it was before the disk now open
  VolumeHeader sBefore;          // header of the disk before it
  int64_t lDiskLength = -1;      // stream bytes the disk now open holds
  bool bDiskCheckWaits = false;  // its check needs its first bytes
  bool bPromiseBroken = false;   // the set ended before the entry the last
                                 // disk says begins on it
};

// Starts reading on a disk just opened (its header already read and
// checked). The buffer must hold at least two blocks and one entry header.
void StartStream(StreamReader* reader, uint8_t* buffer, int capacity,
                 const VolumeHeader& first, VolumeSource source);

// Makes stream bytes available at the front (StreamFront): returns how many
// may be used (whole blocks while the set goes on, everything held at its
// end, 0 when the set is complete), or a StreamFailure.
int FillStream(StreamReader* reader);

// The first of the stream bytes held.
inline const uint8_t* StreamFront(const StreamReader* reader) { return reader->pBuffer + reader->iFront; }

// Drops n bytes from the front.
void ConsumeStream(StreamReader* reader, int n);

// What taking a piece of an entry finds, besides a StreamFailure.
enum EntryRead {
  EntryReadOk = 0,
  EntrySetComplete = 1,     // the stream ended between entries
  EntryCutInHeader = 2,     // the stream ended inside an entry header
  EntryCutInData = 3,       // the stream ended inside a file's data
  EntryCutInChecksum = 4,   // the stream ended before a checksum
};

// Takes the next entry header from the stream. At the end of the set an
// entry that the last disk's header promises and the stream does not hold
// is EntryCutInHeader.
int TakeEntryHeader(StreamReader* reader, EntryHeader* header);

// Makes the next piece of an entry's data available: on EntryReadOk,
// *data points at *count bytes (at least 1, at most remaining) at the front;
// the caller uses them and then consumes *count.
int NextDataPiece(StreamReader* reader, int64_t remaining,
                  const uint8_t** data, int* count);

// Passes over up to remaining bytes of an entry's data without handing
// them out: what the buffer holds is dropped, and whole blocks beyond it
// are skipped on the disk where the source can; the bytes of the last
// block are read alone (with the checksum and the next header), not with a
// buffer full of what follows. On EntryReadOk, *count (at least 1, at most
// remaining) bytes were passed over.
int PassOverData(StreamReader* reader, int64_t remaining, int64_t* count);

// Takes the two checksum bytes after an entry's data.
int TakeChecksum(StreamReader* reader, uint16_t* stored);
