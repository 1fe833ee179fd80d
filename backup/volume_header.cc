/*
 * Converts the volume header between its struct and a packed byte layout, and judges one read
 * back. Writer and reader repeat the same offsets, so a change to one needs the same change in the
 * other. A provisional header exists only in memory until WriteVolumeHeader encodes it.
 */
#include "backup/volume_header.h"

#include <cstring>

#include "common/little_endian.h"

void WriteVolumeHeader(const VolumeHeader& header, uint8_t* out) {
  PutLittle16(out + 0, static_cast<uint16_t>(header.iVersion));
  PutLittle16(out + 2, static_cast<uint16_t>(header.iDiskNo));
  PutLittle32(out + 4, static_cast<uint32_t>(header.lFirstEntry));
  out[8] = static_cast<uint8_t>(header.cLastDisk);
  // The one-byte flag before it puts this field at odd offset 9, without padding; the reserved
  // bytes fill 13 to 77.
  PutLittle32(out + 9, static_cast<uint32_t>(header.lStarted));
  std::memcpy(out + 13, header.caReserved, sizeof header.caReserved);
}

void ReadVolumeHeader(const uint8_t* in, VolumeHeader* header) {
  header->iVersion = static_cast<int16_t>(GetLittle16(in + 0));
  header->iDiskNo = static_cast<int16_t>(GetLittle16(in + 2));
  header->lFirstEntry = static_cast<int32_t>(GetLittle32(in + 4));
  header->cLastDisk = static_cast<char>(in[8]);
  header->lStarted = static_cast<int32_t>(GetLittle32(in + 9));
  std::memcpy(header->caReserved, in + 13, sizeof header->caReserved);
}

VolumeHeader MakeProvisionalHeader(int diskNo, int32_t started, char lastDisk) {
  VolumeHeader header;
  header.iVersion = SetFormatVersion;
  header.iDiskNo = static_cast<int16_t>(diskNo);
  header.lFirstEntry = 0;
  header.cLastDisk = lastDisk;
  header.lStarted = started;
  return header;
}

VolumeCheck CheckVolumeHeader(const uint8_t* bytes, int got, int expectedDisk,
                              VolumeHeader* header) {
  // Too few bytes leave *header untouched.
  if (got < VolumeHeaderSize) return VolumeShort;
  ReadVolumeHeader(bytes, header);
  // With version and disk number both wrong, the version is reported.
  if (header->iVersion != SetFormatVersion) return VolumeBadVersion;
  if (header->iDiskNo != expectedDisk) return VolumeWrongDisk;
  return VolumeOk;
}
