#include "backup/stream_reader.h"

#include <cstring>

#include "common/little_endian.h"

void StartStream(StreamReader* reader, uint8_t* buffer, int capacity,
                 const VolumeHeader& first, VolumeSource source) {
  reader->pBuffer = buffer;
  reader->iCapacity = capacity;
  reader->iFill = 0;
  reader->iPendingHeader = VolumeHeaderSize;
  reader->bEndOfSet = false;
  reader->sVolume = first;
  reader->sSource = source;
}

// Reads up to want bytes behind the held ones; -1 on an error.
static int ReadMore(StreamReader* reader, int want) {
  if (want <= 0) return 0;
  int got = reader->sSource.ReadVolume(reader->sSource.context,
                                       reader->pBuffer + reader->iFill, want);
  if (got > want) got = -1;  // a source that overruns is broken
  return got;
}

int FillStream(StreamReader* reader) {
  for (;;) {
    if (reader->iFill >= BlockSize) return WholeBlocks(reader->iFill);
    if (reader->bEndOfSet) return reader->iFill;

    int want = WholeBlocks(reader->iCapacity - reader->iFill) - reader->iPendingHeader;
    int got = ReadMore(reader, want);
    // A failed read is not the end of a disk: going on would drop bytes
    // from the middle of the stream without a word.
    if (got < 0) return StreamReadFailed;
    if (got != 0) reader->iPendingHeader = 0;
    reader->iFill += got;
    if (got == want) return WholeBlocks(reader->iFill);

    // This disk has run out. On the last disk the set ends; on any other
    // the next disk follows, however little this one held (a diskette
    // with little room left holds less than one read).
    if (reader->sVolume.cLastDisk == 'Y') {
      reader->bEndOfSet = true;
      return reader->iFill;
    }
    VolumeHeader next;
    int changed = reader->sSource.ChangeVolume(reader->sSource.context, &next);
    if (changed != 0) return changed;
    reader->sVolume = next;
    reader->iPendingHeader = VolumeHeaderSize;
  }
}

void ConsumeStream(StreamReader* reader, int n) {
  if (n <= 0) return;
  if (n >= reader->iFill) {
    reader->iFill = 0;
    return;
  }
  std::memmove(reader->pBuffer, reader->pBuffer + n, reader->iFill - n);
  reader->iFill -= n;
}

int TakeEntryHeader(StreamReader* reader, EntryHeader* header) {
  int avail = FillStream(reader);
  if (avail < 0) return avail;
  if (avail == 0) return EntrySetComplete;
  if (avail < EntryHeaderSize) return EntryCutInHeader;
  ReadEntryHeader(reader->pBuffer, header);
  ConsumeStream(reader, EntryHeaderSize);
  return EntryReadOk;
}

int NextDataPiece(StreamReader* reader, int64_t remaining,
                  const uint8_t** data, int* count) {
  int avail = FillStream(reader);
  if (avail < 0) return avail;
  if (avail == 0) return EntryCutInData;
  *data = reader->pBuffer;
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
  if (reader->sSource.SkipVolume != nullptr && reader->iPendingHeader == 0 && !reader->bEndOfSet &&
      remaining >= BlockSize) {
    int64_t skipped = reader->sSource.SkipVolume(reader->sSource.context, remaining / BlockSize * BlockSize);
    if (skipped < 0) return StreamReadFailed;
    if (skipped > 0) {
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
  *stored = GetLittle16(reader->pBuffer);
  ConsumeStream(reader, ChecksumSize);
  return EntryReadOk;
}
