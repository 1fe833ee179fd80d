#include "backup/backup_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backup/committed_copy.h"
#include "backup/company_file_list.h"
#include "backup/disk_prompt.h"
#include "backup/engine_state.h"
#include "backup/erase_confirm.h"
#include "backup/erase_disk.h"
#include "backup/error_box.h"
#include "backup/file_access.h"
#include "backup/progress_window.h"
#include "backup/run_locks.h"
#include "backup/set_checksum.h"
#include "backup/temporary_file.h"
#include "common/little_endian.h"
#include "messages/message_box.h"
#include "platform/dos/dos.h"
#include "platform/core/process_exit.h"
#include "platform/record_manager/file_hold.h"
#include "screen/windows.h"

namespace {

// Who may read the set: no more users than may read the files it holds.
DosAccess gSetAccess;

EngineState& s = gEngineState;
// What only the backup keeps through the run lives in the run state, which
// StartEngineRun resets; these names stand for its parts.
Window& gProgress = s.sBackup.sProgress;

// On a fixed target the set is written under a temporary name beside the
// volume file and takes the volume file's name when it is finished, so a
// run that breaks off leaves the set of the run before as it was (the
// space check already asks for room beside it). Diskettes are erased
// before use and take the volume file itself.
std::string& gWritingPath = s.sBackup.sWritingPath;  // empty when none is written

void RemovePartialSet() {
  if (gWritingPath.empty()) return;
  if (s.iVolumeHandle != NoVolumeHandle) DosClose(s.iVolumeHandle);
  s.iVolumeHandle = NoVolumeHandle;
  DosDelete(gWritingPath.c_str());
  gWritingPath.clear();
}

// When each disk of this run was started, by disk number: a diskette that
// carries one of these headers is a disk of the set being made.
std::vector<int32_t>& gStartedTimes = s.sBackup.aStartedTimes;

// The finished set of a fixed target replaces the one before in one step;
// the new name is flushed to the medium as well, and a set whose name may
// not have reached it is no finished set.
void PutSetInPlace() {
  if (DosReplace(gWritingPath.c_str(), s.caVolumePath) != DosOk) FatalErrorBox("Can Not Create %s", s.caVolumePath);
  gWritingPath.clear();
  // Its contents went to the medium before the rename: only the name is left.
  if (DosCommitName(s.caVolumePath) != DosOk) FatalErrorBox("Write error for file %s", s.caVolumePath);
}

// The files stored in the set whose archive bit is to be cleared, with the
// attributes they had: only once the whole set is finished, so that a run
// that breaks off leaves every file marked as not backed up.
StoredFiles& gArchived = s.sBackup.aArchived;

void ClearArchiveBits() {
  for (size_t i = 0; i < gArchived.Size(); ++i) {
    DosSetAttributes(gArchived.Path(i).c_str(), static_cast<uint16_t>(gArchived.Attrib(i) & ~AttribArchive));
  }
  gArchived.Clear();
}

constexpr uint16_t EveryAttribute =
    DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrDirectory | DosAttrArchive;

// Writes to the volume file; with no volume file open (a later disk was
// refused) every write fails, so it can never reach another open file.
int WriteVolume(const uint8_t* data, int count, uint32_t* written) {
  *written = 0;
  if (count <= 0) return DosOk;
  if (s.iVolumeHandle == NoVolumeHandle) return DosErrorInvalidHandle;
  int result = DosWrite(s.iVolumeHandle, data, static_cast<uint32_t>(count), written);
  if (result != DosOk) *written = 0;
  return result;
}

// Entry tracker: the first header whose first byte goes to this disk sets
// the disk's lFirstEntry.
void TrackHeader(int64_t streamPosition) {
  int slot = (s.iTrackedFirst + s.iTrackedCount) % TrackedHeadersMax;
  s.laTracked[slot] = streamPosition;
  ++s.iTrackedCount;
}

void RecordWrite(int64_t count) {
  int64_t end = s.lStreamWritten + count;
  while (s.iTrackedCount > 0 && s.laTracked[s.iTrackedFirst] < end) {
    if (s.sVolume.lFirstEntry == 0) {
      s.sVolume.lFirstEntry =
          static_cast<int32_t>(VolumeHeaderSize + (s.laTracked[s.iTrackedFirst] - s.lDiskStreamStart));
    }
    s.iTrackedFirst = (s.iTrackedFirst + 1) % TrackedHeadersMax;
    --s.iTrackedCount;
  }
  s.lStreamWritten = end;
}

// The disk of this run that the diskette in the drive holds, or 0: its
// volume file's header names an earlier disk number and that disk's start
// time in this run. -1: it has a volume file that cannot be read, which
// may be a disk of this run just as well.
int DiskOfThisSet() {
  int handle = NoVolumeHandle;
  int opened = DosOpen(s.caVolumePath, DosAccessRead, &handle);
  if (opened == DosErrorFileNotFound || opened == DosErrorPathNotFound || opened == DosErrorAccessDenied) return 0;
  if (opened != DosOk) return -1;
  uint8_t bytes[VolumeHeaderSize];
  uint32_t got = 0;
  int result = DosRead(handle, bytes, VolumeHeaderSize, &got);
  DosClose(handle);
  if (result != DosOk) return -1;
  if (got != VolumeHeaderSize) return 0;
  VolumeHeader header;
  ReadVolumeHeader(bytes, &header);
  int disk = header.iDiskNo;
  bool ours = header.iVersion == SetFormatVersion && disk >= 1 && disk < s.iDiskNo &&
              static_cast<size_t>(disk) < gStartedTimes.size() && gStartedTimes[disk] == header.lStarted;
  return ours ? disk : 0;
}

// The prompt for the next diskette (then erased); false when the operator
// refuses it. A diskette that is already a disk of this set, or may be one
// since its volume file cannot be read, is never erased: the operator is
// told and asked again.
bool PromptForDisk() {
  static const DiskPromptLayout layout = {12, 23, 15, 57, 0, "Insert backup disk number %d", true};
  char letter = DisketteLetter(s.caDrive);
  for (;;) {
    if (!AskForDisk(layout, s.iDiskNo, letter)) return false;
    int disk = s.iDiskNo > 1 ? DiskOfThisSet() : 0;
    if (disk == 0) {
      char drive[3] = {letter, ':', 0};
      if (letter == 0 || ConfirmErase(drive)) break;
      continue;
    }
    if (disk < 0) {
      ShowMessage(655);
      continue;
    }
    std::string found = std::to_string(disk);
    std::string wanted = std::to_string(s.iDiskNo);
    ShowMessageWith(661, found.c_str(), wanted.c_str());
  }
  if (letter != 0) {
    char drive[3] = {letter, ':', 0};
    EraseDisk(drive);
  }
  return true;
}

// Starts the next disk; false when the operator refused it (no volume file
// is open then).
bool StartDisk() {
  ++s.iDiskNo;
  if (!IsFixedTarget(s.caDrive) && !PromptForDisk()) return false;

  // A disk is never started "before" the disk before it, even when the
  // clock was set back between the prompts: readers take such a disk for
  // one of another backup.
  int32_t started = EngineClock();
  if (s.iDiskNo > 1 && static_cast<size_t>(s.iDiskNo - 1) < gStartedTimes.size() &&
      started < gStartedTimes[s.iDiskNo - 1]) {
    started = gStartedTimes[s.iDiskNo - 1];
  }
  s.sVolume = MakeProvisionalHeader(s.iDiskNo, started, s.sVolume.cLastDisk);
  if (gStartedTimes.size() <= static_cast<size_t>(s.iDiskNo)) gStartedTimes.resize(s.iDiskNo + 1);
  gStartedTimes[s.iDiskNo] = s.sVolume.lStarted;
  s.lDiskStreamStart = s.lStreamWritten;
  int handle = NoVolumeHandle;
  int created;
  if (IsFixedTarget(s.caDrive)) {
    // A set before that is read-only, or a folder of its name, refuses
    // the new set, as creating over it would.
    uint16_t attributes = 0;
    if (DosGetAttributes(s.caVolumePath, &attributes) == DosOk &&
        (attributes & (DosAttrReadOnly | DosAttrDirectory)) != 0) {
      FatalErrorBox("Can Not Create %s", s.caVolumePath);
    }
    created = CreateTemporaryFile(s.caDrive, 'B', VolumeFileName, gWritingPath, &handle);
  } else {
    // Made new (for this user alone until given its access) unless a file
    // of its name outlived the erasure.
    created = DosCreateNew(s.caVolumePath, 0, &handle);
    if (created == DosErrorFileExists) created = DosCreate(s.caVolumePath, 0, &handle);
  }
  if (created != DosOk) FatalErrorBox("Can Not Create %s", s.caVolumePath);
  DosGiveAccess(handle, gSetAccess);
  s.iVolumeHandle = handle;
  s.iPendingHeader = VolumeHeaderSize;
  uint8_t header[VolumeHeaderSize];
  WriteVolumeHeader(s.sVolume, header);
  uint32_t written = 0;
  if (WriteVolume(header, VolumeHeaderSize, &written) != DosOk || written != VolumeHeaderSize) {
    FatalErrorBox("Write error for file %s", s.caVolumePath);
  }
  return true;
}

// Rewrites the header with its final flag and first-entry offset, flushes
// the volume file to the medium and closes it.
void FinishDisk(char flag) {
  s.sVolume.cLastDisk = flag;
  uint32_t position = 0;
  if (s.iVolumeHandle == NoVolumeHandle ||
      DosSeek(s.iVolumeHandle, 0, DosSeekStart, &position) != DosOk) {
    FatalErrorBox("Lseek error for file %s", s.caVolumePath);
  }
  uint8_t header[VolumeHeaderSize];
  WriteVolumeHeader(s.sVolume, header);
  uint32_t written = 0;
  // A set written under its temporary name has its directory flushed once
  // it is in place.
  bool replaces = !gWritingPath.empty();
  if (WriteVolume(header, VolumeHeaderSize, &written) != DosOk || written != VolumeHeaderSize ||
      (replaces ? DosCommitData(s.iVolumeHandle) : DosCommit(s.iVolumeHandle)) != DosOk) {
    FatalErrorBox("Write error for file %s", s.caVolumePath);
  }
  int closed = DosClose(s.iVolumeHandle);
  s.iVolumeHandle = NoVolumeHandle;
  if (closed != DosOk) FatalErrorBox("Error in closing %s", s.caVolumePath);
  if (!gWritingPath.empty()) PutSetInPlace();
}

// The disk is full: finish it and start the next. A fixed target has no
// next disk, and the volume file stays as it is.
void ChangeDisks(const char* writeErrorFormat) {
  if (IsFixedTarget(s.caDrive)) FatalErrorBox(writeErrorFormat, s.caVolumePath);
  FinishDisk('N');
  StartDisk();
}

void DropFront(int count) {
  if (count <= 0) return;
  std::memmove(s.pTransferBuffer, s.pTransferBuffer + count, s.iFill - count);
  s.iFill -= count;
}

// Makes room in the transfer buffer, writing whole blocks out when it is
// full, and returns the free space in whole blocks.
int BufferRoom() {
  int room = WholeBlocks(TransferBufferSize - s.iFill);
  if (room > 0) return room;

  uint8_t* buffer = s.pTransferBuffer;
  int n = WholeBlocks(s.iFill) - s.iPendingHeader;
  uint32_t written = 0;
  int result = WriteVolume(buffer, n, &written);
  int moved = 0;
  bool wroteOnThisDisk = true;
  if (result == DosOk && static_cast<int>(written) == n) {
    RecordWrite(n);
    moved = n;
  } else {
    // Disk full. When not one byte went, try block by block to fill what
    // is left of the disk.
    int w = static_cast<int>(written);
    if (result != DosOk) {
      w = 0;
      while (n - w >= BlockSize) {
        uint32_t piece = 0;
        WriteVolume(buffer + w, BlockSize, &piece);
        w += static_cast<int>(piece);
        if (piece != static_cast<uint32_t>(BlockSize)) break;
      }
    }
    RecordWrite(w);
    ChangeDisks("Write Error %s");
    moved = w;
    int m = WholeBlocks(s.iFill - w) - s.iPendingHeader;
    if (m > 0) {
      if (WriteVolume(buffer + w, m, &written) != DosOk || static_cast<int>(written) != m) {
        FatalErrorBox("Write Error %s", s.caVolumePath);
      }
      RecordWrite(m);
      moved += m;
    } else {
      // Nothing on the new disk yet: its first write stays shortened by
      // the header so that it still grows in whole blocks.
      wroteOnThisDisk = false;
    }
  }
  DropFront(moved);
  if (wroteOnThisDisk) s.iPendingHeader = 0;
  return WholeBlocks(TransferBufferSize - s.iFill);
}

void FinalFlush() {
  if (s.iFill > 0) {
    uint32_t written = 0;
    WriteVolume(s.pTransferBuffer, s.iFill, &written);
    if (static_cast<int>(written) == s.iFill) {
      RecordWrite(s.iFill);
    } else {
      RecordWrite(written);
      ChangeDisks("Write error %s");
      int rest = s.iFill - static_cast<int>(written);
      uint32_t more = 0;
      if (WriteVolume(s.pTransferBuffer + written, rest, &more) != DosOk ||
          static_cast<int>(more) != rest) {
        FatalErrorBox("Write error %s", s.caVolumePath);
      }
      RecordWrite(rest);
    }
  }
  s.iFill = 0;
  s.iPendingHeader = 0;
}

// A last-write time in the signed 32 bits an entry has for it: anything
// outside is held at the nearer end.
int32_t StoredTime(int64_t seconds) {
  if (seconds < INT32_MIN) seconds = INT32_MIN;
  if (seconds > INT32_MAX) seconds = INT32_MAX;
  return static_cast<int32_t>(seconds);
}

std::string DosStyle(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The name (upper case) of the file last stored in the set. A host that
// tells case apart may hold two files whose names differ only in case; the
// set has one name for both, so the second is left out as one that cannot
// be opened rather than restored over the first. The directory search
// gives names in order without regard to case, so such a file comes right
// after the one stored: the last name is all the run keeps of them.
std::string& gLastInSet = s.sBackup.sLastInSet;

bool NameInSet(const std::string& name) { return name == gLastInSet; }

// The file is read under the name the directory search gave, so that of
// two names that differ only in case each opens its own file; the texts
// and the entry show it upper case. Its status and its open are one look-up
// of the name; a directory or a device is not opened, nor a file whose name
// the set cannot take.
void BackupFile(const std::string& sourcePath) {
  std::string path = DosStyle(sourcePath);
  std::string access = sourcePath;
  for (char& c : access) {
    if (c == '/') c = '\\';
  }
  size_t slash = path.find_last_of('\\');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  bool storable = name.size() <= EntryNameSize - 1 && !NameInSet(name);
  DosFileInfo info;
  bool found = false;
  int handle = NoVolumeHandle;
  int opened = storable ? DosOpenWithStatus(access.c_str(), DosAccessRead, &handle, &info, &found)
                        : DosGetFileStatus(access.c_str(), &info);
  if (!storable) found = opened == DosOk;
  if (!found) {
    char line[160];
    std::snprintf(line, sizeof line, "Missing: %s ", path.c_str());
    PrintInWindow(gProgress, line, 2, 1, gProgress.iFrameAttribute);
    return;
  }
  // Closes what is open of the file when it is left out.
  auto leaveOut = [&]() {
    if (storable && opened == DosOk) DosClose(handle);
  };
  if (info.eKind == DosFileKind::CharacterDevice) return;

  EntryHeader& entry = s.sEntry;
  entry = EntryHeader();
  SetEntryName(&entry, name.c_str());
  entry.lSaved = EngineClock();
  entry.iAttrib = info.iAttrib;
  uint16_t kind = info.eKind == DosFileKind::Directory ? ModeDirectory : ModeRegular;
  entry.sStatus = MakeFileStatus(info.iDrive, ModeFromAttributes(kind, info.iAttrib, name.c_str()),
                                 static_cast<int32_t>(info.lSize), StoredTime(info.lModified));
  if (kind == ModeDirectory) return;

  ShowProgressLine(gProgress, "Backup", path.c_str(), info.lSize);

  // A name or a size the entry cannot hold would come back as another
  // file: leave such a file out, and say which and why. Of two names that
  // differ only in case the box names the one left out, as it is spelt.
  if (info.lSize > INT32_MAX) {
    leaveOut();
    ErrorBoxText(" %s is too large for a backup set ", path.c_str());
    return;
  }
  if (!storable) {
    ErrorBoxText("Can Not Open %s ", access.c_str());
    return;
  }
  if (opened != DosOk) {
    ErrorBoxText("Can Not Open %s ", path.c_str());
    return;
  }
  // A record-manager file is copied inside a read transaction, as its own
  // readers read it, so that no writer commits in the middle of the copy;
  // one kept busy too long is left out, and the run goes on. The handle
  // stays open until the hold is let go.
  int hold = 0;
  bool recordFile = false;
  if (HoldOpenRecordFile(handle, access.c_str(), FileHoldShared, &hold, &recordFile) == FileHoldBusy) {
    DosClose(handle);
    ShowMessageWith(662, path.c_str());
    return;
  }
  // The status again: recovering a file can change it. What is read is
  // the database as committed, which may be a snapshot of it.
  int source = NoVolumeHandle;
  if ((recordFile && DosGetHandleStatus(handle, &info) != DosOk) ||
      OpenCommittedCopy(access, hold, handle, &source, &info) != DosOk) {
    ReleaseRecordFile(hold);
    DosClose(handle);
    ErrorBoxText("Can Not Open %s ", path.c_str());
    return;
  }
  if (info.lSize > INT32_MAX) {
    CloseCommittedCopy(source, handle);
    ReleaseRecordFile(hold);
    DosClose(handle);
    ErrorBoxText(" %s is too large for a backup set ", path.c_str());
    return;
  }
  entry.sStatus = MakeFileStatus(entry.sStatus.iDevice, entry.sStatus.iMode, static_cast<int32_t>(info.lSize),
                                 StoredTime(info.lModified));
  gLastInSet = name;
  entry.lStoredLen = entry.sStatus.lSize;
  entry.cPacked = 'N';

  BufferRoom();
  TrackHeader(s.lStreamWritten + s.iFill);
  WriteEntryHeader(entry, s.pTransferBuffer + s.iFill);
  s.iFill += EntryHeaderSize;

  int64_t remaining = entry.lStoredLen;
  uint16_t sum = 0;
  while (remaining != 0) {
    int room = BufferRoom();
    int n = remaining < room ? static_cast<int>(remaining) : room;
    uint32_t got = 0;
    uint8_t* into = s.pTransferBuffer + s.iFill;
    if (DosRead(source, into, static_cast<uint32_t>(n), &got) != DosOk ||
        got != static_cast<uint32_t>(n)) {
      FatalErrorBox("Read Error File %s", path.c_str());
    }
    sum = AddToChecksum(sum, into, static_cast<size_t>(n));
    s.iFill += n;
    remaining -= n;
  }

  BufferRoom();
  PutLittle16(s.pTransferBuffer + s.iFill, sum);
  s.iFill += ChecksumSize;

  // The hold goes first: closing a descriptor of the file drops every lock
  // this process has on it, the hold's among them.
  ReleaseRecordFile(hold);
  int closed = CloseCommittedCopy(source, handle);
  if (DosClose(handle) != DosOk || closed != DosOk) FatalErrorBox("Error closing %s", path.c_str());
  if (entry.iAttrib & AttribArchive) gArchived.Add(access, entry.iAttrib);
}

// Fixed target: the free space must take every file plus the margin.
bool SpaceCheck(const CompanyFileList& files) {
  DosDiskSpace space;
  int result;
  if (s.caDrive[0] == '\\' || s.caDrive[0] == '/') {
    // A path from the root lies on the file system that holds it.
    result = DosGetPathFreeSpace(s.caDrive, &space);
  } else {
    result = DosGetFreeSpace(s.caDrive[0] - 64, &space);
  }
  uint32_t freeBytes = 0;
  if (result == DosOk) {
    freeBytes = static_cast<uint32_t>(space.iAvailableClusters) * space.iSectorsPerCluster *
                space.iBytesPerSector;
  }

  if (files.Empty()) {
    ShowMessage(530);
    return false;
  }
  // A file too large for a set is left out, and needs no room.
  if (files.SetBytes() + FreeSpaceMargin > static_cast<int64_t>(freeBytes)) {
    ShowMessage(29);
    return false;
  }
  return true;
}

}  // namespace

void RunBackup(const char* directory) {
  AtProcessExit(&RemovePartialSet);
  std::string pattern = std::string(directory) + "\\mox4*.db";
  // The files are listed before anything is written: a search that breaks
  // off ends the run with the set before kept (and, on diskettes, before
  // the diskette is erased).
  CompanyFileList files;
  if (ListCompanyFiles(pattern, EveryAttribute, files) != DosOk) {
    FatalErrorBox("Read Error File %s", DosStyle(directory).c_str());
  }
  // Who may read the set: as the data files allow, found as the run's
  // locks were taken.
  if (!DataAccessFoundAtLock(directory, &gSetAccess)) gSetAccess = SetAccessFor(directory);
  bool fixed = IsFixedTarget(s.caDrive);
  if (fixed) {
    if (!SpaceCheck(files)) return;
  } else {
    ShowMessage(28);
  }
  if (!StartDisk()) return;

  OpenProgressWindow(gProgress);
  gLastInSet.clear();
  gArchived.Clear();
  // The names and files of the run are of no use after it, however it ends.
  struct RunOver {
    ~RunOver() {
      gLastInSet.clear();
      gArchived.Clear();
    }
  } runOver;
  if (files.Empty()) ShowMessage(530);
  for (const CompanyFile& file : files) BackupFile(std::string(directory) + "\\" + file.sName);
  FinalFlush();
  FinishDisk('Y');
  ClearArchiveBits();
  CloseWindow(gProgress);
}
