#include "backup/stream_reader.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"

void StartStream(StreamReader* reader, uint8_t* buffer, int capacity,
                 const VolumeHeader& first, VolumeSource source) {
  reader->pBuffer = buffer;
  reader->iCapacity = capacity;
  reader->iFill = 0;
  reader->iFront = 0;
  reader->lNextReadNeeds = 0;
  reader->iPendingHeader = VolumeHeaderSize;
  reader->bEndOfSet = false;
  reader->sVolume = first;
  reader->sSource = source;
  StartContinuity(&reader->sContinuity, first);
  reader->bDiskCheckWaits = false;
  reader->bPromiseBroken = false;
  reader->lDiskLength = -1;
}

// Reads up to want bytes behind the held ones, which are first moved to
// the start of the buffer (less than a block: reads are made only then);
// -1 on an error.
static int ReadMore(StreamReader* reader, int want) {
  if (reader->iFront > 0) {
    std::memmove(reader->pBuffer, reader->pBuffer + reader->iFront, static_cast<size_t>(reader->iFill));
    reader->iFront = 0;
  }
  if (want <= 0) return 0;
  int got = reader->sSource.ReadVolume(reader->sSource.context,
                                       reader->pBuffer + reader->iFill, want);
  if (got > want) got = -1;  // a source that overruns is broken
  return got;
}

// The disk just opened does not fit: the reader goes back to the disk
// before and the source is asked for another.
static int RejectDisk(StreamReader* reader, DiskFit fit, int32_t expected, VolumeHeader* next) {
  DiskMismatch why;
  why.eFit = fit;
  why.sBefore = reader->sBefore;
  why.sFound = reader->sVolume;
  why.lExpectedFirst = expected;
  reader->sContinuity = reader->sBeforeDisk;
  reader->sVolume = reader->sBefore;
  reader->bDiskCheckWaits = false;
  if (reader->sSource.RejectVolume == nullptr) return StreamDiskForeign;
  return reader->sSource.RejectVolume(reader->sSource.context, why, next);
}

// Moves on to the disk just opened once it fits the stream; 0, or the
// failure that ends the stream.
static int TakeDisk(StreamReader* reader, VolumeHeader next) {
  for (;;) {
    reader->sBeforeDisk = reader->sContinuity;
    reader->sBefore = reader->sVolume;
    EnterDisk(&reader->sContinuity, next);
    reader->sVolume = next;
    reader->iPendingHeader = VolumeHeaderSize;
    reader->lDiskLength =
        reader->sSource.VolumeLength ? reader->sSource.VolumeLength(reader->sSource.context) : -1;
    int32_t expected = 0;
    DiskFit fit = CheckDisk(reader->sContinuity, reader->sBefore, reader->lDiskLength, &expected);
    reader->bDiskCheckWaits = fit == DiskUndecided;
    if (fit == DiskFits || fit == DiskUndecided) return 0;
    int rejected = RejectDisk(reader, fit, expected, &next);
    if (rejected != 0) return rejected;
  }
}

int FillStream(StreamReader* reader) {
  for (;;) {
    if (reader->iFill >= BlockSize) return WholeBlocks(reader->iFill);
    if (reader->bEndOfSet) return reader->iFill;

    int want = WholeBlocks(reader->iCapacity - reader->iFill) - reader->iPendingHeader;
    if (reader->lNextReadNeeds > 0) {
      // Still whole blocks of the volume file, as few as hold what is needed.
      int64_t needed = reader->lNextReadNeeds + reader->iPendingHeader + BlockSize - 1;
      needed -= needed % BlockSize;
      if (needed - reader->iPendingHeader < want) want = static_cast<int>(needed) - reader->iPendingHeader;
      reader->lNextReadNeeds = 0;
    }
    int got = ReadMore(reader, want);
    // A failed read is not the end of a disk: going on would drop bytes
    // from the middle of the stream without a word.
    if (got < 0) return StreamReadFailed;
    FeedContinuity(&reader->sContinuity, reader->pBuffer + reader->iFill, got);
    if (reader->bDiskCheckWaits) {
      // An entry header ran over onto this disk: its first bytes tell
      // where the next entry begins, before any of them is handed out.
      int32_t expected = 0;
      DiskFit fit = CheckDisk(reader->sContinuity, reader->sBefore, reader->lDiskLength, &expected);
      if (fit == DiskStartedBefore || fit == DiskFirstEntryElsewhere) {
        VolumeHeader next;
        int rejected = RejectDisk(reader, fit, expected, &next);
        if (rejected == 0) rejected = TakeDisk(reader, next);
        if (rejected != 0) return rejected;
        continue;
      }
      reader->bDiskCheckWaits = fit == DiskUndecided && got == want;
    }
    if (got != 0) reader->iPendingHeader = 0;
    reader->iFill += got;
    if (got == want) return WholeBlocks(reader->iFill);

    // This disk has run out. On the last disk the set ends; on any other
    // the next disk follows, however little this one held (a diskette
    // with little room left holds less than one read).
    if (reader->sVolume.cLastDisk == 'Y') {
      reader->bEndOfSet = true;
      reader->bPromiseBroken = PromisedEntryMissing(reader->sContinuity);
      return reader->iFill;
    }
    VolumeHeader next;
    int changed = reader->sSource.ChangeVolume(reader->sSource.context, &next);
    if (changed == 0) changed = TakeDisk(reader, next);
    if (changed != 0) return changed;
  }
}

void ConsumeStream(StreamReader* reader, int n) {
  if (n <= 0) return;
  if (n >= reader->iFill) {
    reader->iFill = 0;
    reader->iFront = 0;
    return;
  }
  reader->iFront += n;
  reader->iFill -= n;
}

int TakeEntryHeader(StreamReader* reader, EntryHeader* header) {
  int avail = FillStream(reader);
  if (avail < 0) return avail;
  if (avail == 0) return reader->bPromiseBroken ? EntryCutInHeader : EntrySetComplete;
  if (avail < EntryHeaderSize) return EntryCutInHeader;
  ReadEntryHeader(StreamFront(reader), header);
  ConsumeStream(reader, EntryHeaderSize);
  return EntryReadOk;
}

int NextDataPiece(StreamReader* reader, int64_t remaining,
                  const uint8_t** data, int* count) {
  int avail = FillStream(reader);
  if (avail < 0) return avail;
  if (avail == 0) return EntryCutInData;
  *data = StreamFront(reader);
  *count = remaining < avail ? static_cast<int>(remaining) : avail;
  return EntryReadOk;
}

int PassOverData(StreamReader* reader, int64_t remaining, int64_t* count) {
  if (reader->iFill > 0) {
    int n = remaining < reader->iFill ? static_cast<int>(remaining) : reader->iFill;
    ConsumeStream(reader, n);
    *count = n;
    return EntryReadOk;
  }
  // Behind the header of a disk the reads are whole blocks of the volume
  // file: skipping whole blocks keeps them so.
  // The skipped bytes are followed as data: they never hold a header.
  int64_t passable = std::min(remaining, BytesBeforeNextHeader(reader->sContinuity));
  if (reader->sSource.SkipVolume != nullptr && reader->iPendingHeader == 0 && !reader->bEndOfSet &&
      !reader->bDiskCheckWaits && passable >= BlockSize) {
    int64_t skipped = reader->sSource.SkipVolume(reader->sSource.context, passable / BlockSize * BlockSize);
    if (skipped < 0) return StreamReadFailed;
    if (skipped > 0) {
      // The read after a skip brings what is left of the data and what is
      // sure to follow it, with the block that taking a piece wants held
      // behind them: the next entry's data is likely passed over as well.
      reader->lNextReadNeeds = remaining - skipped + ChecksumSize + EntryHeaderSize + BlockSize;
      PassOverContinuity(&reader->sContinuity, skipped);
      *count = skipped;
      return EntryReadOk;
    }
  }
  const uint8_t* data = nullptr;
  int n = 0;
  int result = NextDataPiece(reader, remaining, &data, &n);
  if (result != EntryReadOk) return result;
  ConsumeStream(reader, n);
  *count = n;
  return EntryReadOk;
}

int TakeChecksum(StreamReader* reader, uint16_t* stored) {
  int avail = FillStream(reader);
  if (avail < 0) return avail;
  if (avail < ChecksumSize) return EntryCutInChecksum;
  *stored = GetLittle16(StreamFront(reader));
  ConsumeStream(reader, ChecksumSize);
  return EntryReadOk;
}
