// The state of one backup or restore run: one instance for the process,
// filled by the form's engine start and used by one run. All that a run
// keeps lives here, so that the start of the next run finds nothing of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backup/entry_header.h"
#include "backup/stream_reader.h"
#include "backup/volume_header.h"
#include "platform/core/packed_names.h"
#include "screen/windows.h"

constexpr int TransferBufferSize = 15 * BlockSize + EntryHeaderSize;  // 30816
constexpr int64_t FreeSpaceMargin = 100000;
constexpr int EnginePathSize = 56;  // 55 characters and the terminator
constexpr int NoVolumeHandle = -1;

// Entry headers in the transfer buffer whose first byte has not gone to a
// disk yet; every entry takes at least a header and a checksum.
constexpr int TrackedHeadersMax = TransferBufferSize / (EntryHeaderSize + ChecksumSize) + 1;

// The files stored in the set whose archive bit is cleared once the set is
// finished, with the attributes they had; the paths in one buffer, so that
// a run of many thousand files keeps them in little memory.
class StoredFiles {
 public:
  void Add(std::string_view path, uint16_t attrib) {
    sPaths.Add(path);
    aAttribs.push_back(attrib);
  }
  void Clear() {
    sPaths.Clear();
    std::vector<uint16_t>().swap(aAttribs);
  }
  size_t Size() const { return aAttribs.size(); }
  std::string Path(size_t i) const { return std::string(sPaths[i]); }
  uint16_t Attrib(size_t i) const { return aAttribs[i]; }

 private:
  PackedNames sPaths;
  std::vector<uint16_t> aAttribs;
};

// What only the backup keeps through its run.
struct BackupRunState {
  Window sProgress;
  std::string sWritingPath;                     // a fixed target's set under its temporary name; empty when none
  std::vector<int32_t> aStartedTimes;           // when each disk of the run was started, by disk number
  StoredFiles aArchived;                        // files whose archive bit goes once the set is finished
  std::string sLastInSet;                       // upper-case name of the file last stored
  void Clear();
};

// A restored file complete under its temporary name, waiting to be put in
// place.
struct WaitingFile {
  std::string sTarget;
  std::string sTemporary;
  int iHandle = NoVolumeHandle;
  uint16_t iAttrib = 0;  // given before its flush
};

// What only the restore keeps through its run.
struct RestoreRunState {
  Window sProgress;
  StreamReader sReader;
  int iOutputHandle = NoVolumeHandle;  // the restored file being written
  std::string sTemporaryPath;          // its temporary name; empty when none is open
  std::vector<int> aCompanyHolds;      // the company files held through the run
  std::string sPlacedPath;             // a file put in place whose directory is still to be flushed
  std::vector<WaitingFile> aWaiting;   // finished files to be put in place, in stream order
  void Clear();
};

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

  // What each engine keeps besides. A field added to either is cleared by
  // its Clear(), which keeps the memory of names and lists for the next
  // run of the process.
  BackupRunState sBackup;
  RestoreRunState sRestore;
};

extern EngineState gEngineState;

// Sets up the run state for one run: everything of the run before goes;
// the mode letter (either case), the drive text (made upper case, a
// backslash appended when missing) and the transfer buffer the caller owns.
// Returns 0, or 1 when the drive text does not fit its 55 characters
// (nothing is set then).
int StartEngineRun(char mode, const char* driveText, uint8_t* transferBuffer);

// A drive text that names a directory on a fixed drive rather than a
// diskette drive: any letter above B:, or a path from the root.
bool IsFixedTarget(const char* driveText);

// 'A' or 'B' when the drive text names a diskette drive that gets the disk
// test and the erasure, else 0.
char DisketteLetter(const char* driveText);

// The current time as the disks store it, seconds since 1970.
int32_t EngineClock();

// Tests put a clock of their own in place of the host's (one that is set
// back between two disks, say); nullptr puts the host's back.
using EngineClockSource = int32_t (*)();
void SetEngineClock(EngineClockSource source);
