// The header at the start of every backup disk's volume file.
#pragma once

#include <cstdint>

constexpr int VolumeHeaderSize = 78;
constexpr int16_t SetFormatVersion = 2;
constexpr const char* VolumeFileName = "KOP4BACK.@@@";

// Volume files grow in whole blocks; reads and writes of the stream are
// sized so that they end on block boundaries of the file.
constexpr int BlockSize = 2048;

// The largest multiple of BlockSize that is not above x (x >= 0).
constexpr int WholeBlocks(int x) { return x - x % BlockSize; }

struct VolumeHeader {
  int16_t iVersion = 0;     // format version, always 2
  int16_t iDiskNo = 0;      // number of this disk in the set, from 1
  int32_t lFirstEntry = 0;  // offset in the volume file of the first entry
                            // header that begins on this disk, 0 for none
  char cLastDisk = 0;       // 'Y' last disk, 'N' finished non-last disk
  int32_t lStarted = 0;     // time the disk was started (seconds since 1970)
  uint8_t caReserved[65] = {};
};

// Field by field, little-endian, exactly VolumeHeaderSize bytes.
void WriteVolumeHeader(const VolumeHeader& header, uint8_t* out);
void ReadVolumeHeader(const uint8_t* in, VolumeHeader* header);

// The header a disk gets when it is started: version 2, the disk number,
// no first entry yet, the start time, and the last-disk flag carried over
// (0 before the first disk, 'N' after a disk change).
VolumeHeader MakeProvisionalHeader(int diskNo, int32_t started, char lastDisk);

// What a reader finds when it opens a disk.
enum VolumeCheck {
  VolumeOk = 0,
  VolumeShort = 1,         // fewer than VolumeHeaderSize bytes
  VolumeBadVersion = 2,    // iVersion is not 2
  VolumeWrongDisk = 3,     // iDiskNo is not the disk asked for
};

// Checks the first `got` bytes of a volume file against the disk number
// expected. The header is decoded into *header whenever it is whole, so the
// caller can name the version or disk number it found.
VolumeCheck CheckVolumeHeader(const uint8_t* bytes, int got, int expectedDisk,
                              VolumeHeader* header);
