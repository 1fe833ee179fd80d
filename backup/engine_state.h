// The run state that the backup and restore engines share: one instance for
// the process, filled by the form's engine start and used by one run.
#pragma once

#include <cstdint>

#include "backup/entry_header.h"
#include "backup/volume_header.h"

constexpr int TransferBufferSize = 15 * BlockSize + EntryHeaderSize;  // 30816
constexpr int64_t FreeSpaceMargin = 100000;
constexpr int EnginePathSize = 56;  // 55 characters and the terminator
constexpr int NoVolumeHandle = -1;

// Entry headers in the transfer buffer whose first byte has not gone to a
// disk yet; every entry takes at least a header and a checksum.
constexpr int TrackedHeadersMax = TransferBufferSize / (EntryHeaderSize + ChecksumSize) + 1;

struct EngineState {
  char caDrive[EnginePathSize] = {};  // upper case, ends in a backslash
  char cMode = 0;                     // 'b' or 'r'
  char caVolumePath[EnginePathSize + 16] = {};  // drive text + "KOP4BACK.@@@"
  int iDiskNo = 0;                    // 0 before the first disk
  VolumeHeader sVolume;
  EntryHeader sEntry;
  uint8_t* pTransferBuffer = nullptr; // TransferBufferSize bytes
  int iFill = 0;                      // stream bytes held, from the start
  int iPendingHeader = 0;             // header bytes in front of the next write
  int iVolumeHandle = NoVolumeHandle; // the open volume file, or none

  // Entry tracker: stream positions of the headers not yet written, the
  // stream bytes written so far and where the current disk's slice began.
  int64_t laTracked[TrackedHeadersMax] = {};
  int iTrackedFirst = 0;
  int iTrackedCount = 0;
  int64_t lStreamWritten = 0;
  int64_t lDiskStreamStart = 0;
};

extern EngineState gEngineState;

// Sets up the run state for one run: the mode letter (either case), the
// drive text (made upper case, a backslash appended when missing) and the
// transfer buffer the caller owns. Returns 0, or 1 when the drive text
// does not fit its 55 characters (nothing is set then).
int StartEngineRun(char mode, const char* driveText, uint8_t* transferBuffer);

// A drive text that names a directory on a fixed drive rather than a
// diskette drive: any letter above B:, or a path from the root.
bool IsFixedTarget(const char* driveText);

// 'A' or 'B' when the drive text names a diskette drive that gets the disk
// test and the erasure, else 0.
char DisketteLetter(const char* driveText);

// The current time as the disks store it, seconds since 1970.
int32_t EngineClock();
