#include "backup/restore_engine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backup/company_file_list.h"
#include "backup/disk_prompt.h"
#include "backup/engine_state.h"
#include "backup/entry_name.h"
#include "backup/error_box.h"
#include "backup/file_access.h"
#include "backup/foreign_disk.h"
#include "backup/keep_books.h"
#include "backup/kept_list.h"
#include "backup/old_journals_check.h"
#include "backup/progress_window.h"
#include "backup/set_checksum.h"
#include "backup/stream_reader.h"
#include "backup/temporary_file.h"
#include "messages/message_box.h"
#include "platform/pc/console_output.h"
#include "platform/dos/dos.h"
#include "platform/core/process_exit.h"
#include "platform/record_manager/file_hold.h"
#include "screen/windows.h"

namespace {

EngineState& s = gEngineState;
// What only the restore keeps through the run lives in the run state, which
// StartEngineRun resets; these names stand for its parts.
Window& gProgress = s.sRestore.sProgress;
StreamReader& gReader = s.sRestore.sReader;

// A fixed source has no prompt between attempts to open its volume file.
constexpr int FixedSourceAttempts = 3;

// Each file is written under a temporary name beside its target and put in
// place when it is complete, so a restore that breaks off never leaves a
// half-written file where a good one was. On a fatal end the temporary file
// is removed. Its name is one that no entry beside the target has (the set
// and the data directory may hold files of any name).
int& gOutputHandle = s.sRestore.iOutputHandle;
std::string& gTemporaryPath = s.sRestore.sTemporaryPath;  // empty when none is open
// The company files that were there at the start, held for the whole run
// so that no other program reads or writes them while they are replaced.
std::vector<int>& gCompanyHolds = s.sRestore.aCompanyHolds;
// What the data directory gives the files the run makes anew there.
DosAccess gNewFileAccess;
// A file put in place in this run: at the end its directory, which holds
// the new names, goes to the medium.
std::string& gPlacedPath = s.sRestore.sPlacedPath;

void RemoveTemporaryFile() {
  if (gOutputHandle != NoVolumeHandle) DosClose(gOutputHandle);
  gOutputHandle = NoVolumeHandle;
  if (!gTemporaryPath.empty()) DeleteTemporaryFile(gTemporaryPath);
  gTemporaryPath.clear();
}

void CloseVolume() {
  if (s.iVolumeHandle != NoVolumeHandle) DosClose(s.iVolumeHandle);
  s.iVolumeHandle = NoVolumeHandle;
}

bool Fixed() { return IsFixedTarget(s.caDrive); }

// The prompt for the next disk; false when the operator refuses it.
bool NextDisk() {
  if (Fixed()) {
    ++s.iDiskNo;
    return true;
  }
  static const DiskPromptLayout layout = {12, 23, 16, 58, 1, "Insert Restore backup disk %d", false};
  ++s.iDiskNo;
  return AskForDisk(layout, s.iDiskNo, DisketteLetter(s.caDrive));
}

// Opens the volume file of the disk asked for and checks its header; false
// when the disk cannot be used (its box has been shown).
bool OpenDisk() {
  int attempts = 0;
  for (;;) {
    int handle = NoVolumeHandle;
    if (DosOpen(s.caVolumePath, DosAccessRead, &handle) != DosOk) {
      if (Fixed()) {
        if (++attempts < FixedSourceAttempts) continue;
        ShowMessage(27);
        return false;
      }
      ShowMessage(27);
      --s.iDiskNo;
      if (!NextDisk()) return false;
      continue;
    }
    s.iVolumeHandle = handle;
    s.iPendingHeader = VolumeHeaderSize;
    uint8_t bytes[VolumeHeaderSize];
    uint32_t got = 0;
    if (DosRead(handle, bytes, VolumeHeaderSize, &got) != DosOk) got = 0;
    VolumeHeader header;
    switch (CheckVolumeHeader(bytes, static_cast<int>(got), s.iDiskNo, &header)) {
      case VolumeOk:
        s.sVolume = header;
        return true;
      case VolumeShort:
        CloseVolume();
        ErrorBoxText("Read error for file %s", s.caVolumePath);
        return false;
      case VolumeBadVersion:
        CloseVolume();
        ErrorBoxNumbers("This disk was backed with version %d", header.iVersion, 0);
        return false;
      case VolumeWrongDisk:
        CloseVolume();
        ErrorBoxNumbers(" This is NOT disk number %d its %d ", s.iDiskNo, header.iDiskNo);
        // A directory holds one disk: asking again would show the same.
        if (Fixed()) return false;
        --s.iDiskNo;
        if (!NextDisk()) return false;
        continue;
    }
  }
}

int ReadVolume(void*, uint8_t* into, int count) {
  if (s.iVolumeHandle == NoVolumeHandle) return -1;
  uint32_t got = 0;
  if (DosRead(s.iVolumeHandle, into, static_cast<uint32_t>(count), &got) != DosOk) return -1;
  return static_cast<int>(got);
}

int ChangeVolume(void*, VolumeHeader* header) {
  int closed = DosClose(s.iVolumeHandle);
  s.iVolumeHandle = NoVolumeHandle;
  if (closed != DosOk) return StreamCloseFailed;
  if (!NextDisk()) return StreamDiskRefused;
  if (!OpenDisk()) return StreamDiskFailed;
  *header = s.sVolume;
  return 0;
}

int64_t VolumeLength(void*) {
  DosFileInfo info;
  if (DosGetFileStatus(s.caVolumePath, &info) != DosOk) return -1;
  return info.lSize - VolumeHeaderSize;
}

// A disk of another backup: closed, the operator told, and asked for the
// disk again as for a wrong disk number.
int RejectVolume(void*, const DiskMismatch& why, VolumeHeader* header) {
  CloseVolume();
  TellForeignDisk(s.iDiskNo, why);
  if (Fixed()) return StreamDiskFailed;
  --s.iDiskNo;
  if (!NextDisk()) return StreamDiskRefused;
  if (!OpenDisk()) return StreamDiskFailed;
  *header = s.sVolume;
  return 0;
}

[[noreturn]] void StreamFailed(int failure) {
  switch (failure) {
    case StreamCloseFailed:
      FatalErrorBox("Error closing %s", s.caVolumePath);
    case StreamDiskFailed:
      ProcessExit(1);  // the disk's own box has been shown
    default:
      FatalErrorBox("Read error %s", s.caVolumePath);
  }
}

std::string UpperDosPath(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool SameNameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Makes every directory level of the path before its last part (failures
// ignored), so that a restore into a data directory not there yet makes it.
void MakeDirectoryLevels(const std::string& target) {
  for (size_t i = 1; i < target.size(); ++i) {
    if (target[i] == '\\') DosMakeDirectory(target.substr(0, i).c_str());
  }
}

// Creates the temporary file beside the target, making the directory
// levels of the target path when the first try fails.
bool CreateOutput(const std::string& target) {
  size_t slash = target.find_last_of('\\');
  std::string folder = target.substr(0, slash + 1);
  const char* targetName = target.c_str() + slash + 1;
  int handle = NoVolumeHandle;
  if (CreateTemporaryFile(folder, 'R', targetName, gTemporaryPath, &handle) != DosOk) {
    MakeDirectoryLevels(target);
    if (CreateTemporaryFile(folder, 'R', targetName, gTemporaryPath, &handle) != DosOk) {
      gTemporaryPath.clear();
      return false;
    }
  }
  gOutputHandle = handle;
  // Whoever may read and write the file it replaces may read and write it.
  DosGiveAccess(handle, AccessForFileAt(target, gNewFileAccess));
  return true;
}

// Puts the finished temporary file in the place of the target in one step,
// so that the old file stays until the new one is there; the target keeps
// the spelling its name already has. A read-only target is replaced too.
bool PutInPlace(const std::string& target) {
  if (DosReplace(gTemporaryPath.c_str(), target.c_str()) != DosOk) return false;
  gTemporaryPath.clear();
  gPlacedPath = target;
  return true;
}

// Every restored file lies in the data directory: one flush of it keeps
// their names too through a crash. False when the flush failed.
bool FlushPlacedNames() {
  if (gPlacedPath.empty()) return true;
  std::string placed = gPlacedPath;
  gPlacedPath.clear();
  return DosCommitName(placed.c_str()) == DosOk;
}

// Finished files wait in small batches before they are put in place, so
// that the host sends a batch's contents to the medium together rather
// than waiting for one file after the other. Each is still flushed before
// it takes its name, in the order of the set, so a run that breaks off
// leaves every target old or new.
constexpr size_t WaitingFilesMax = 16;
std::vector<WaitingFile>& gWaiting = s.sRestore.aWaiting;

// Flushes the waiting files all at once, then puts them in place in stream
// order: no name changes between the flushes, so the directory goes to the
// medium once for the batch rather than once for each file. A file that
// cannot be flushed or closed ends the run there: the files before it go in
// place, it and the files after it never do. atExit: the process is ending
// with its own box shown already.
void PlaceWaitingFiles(bool atExit) {
  size_t flushed = 0;
  bool committed = true, closed = true;
  int commitResult = DosOk;
  std::vector<int> handles, results(gWaiting.size());
  for (const WaitingFile& file : gWaiting) {
    // The attributes go to the medium with the bytes, before the name.
    DosSetFileAttributes(file.iHandle, file.iAttrib);
    handles.push_back(file.iHandle);
  }
  DosCommitDataOfAll(handles.data(), static_cast<int>(handles.size()), results.data());
  for (; flushed < gWaiting.size(); ++flushed) {
    WaitingFile& file = gWaiting[flushed];
    commitResult = results[flushed];
    committed = commitResult == DosOk;
    closed = DosClose(file.iHandle) == DosOk;
    file.iHandle = NoVolumeHandle;
    if (!committed || !closed) break;
  }
  std::vector<WaitingFile> batch;
  batch.swap(gWaiting);
  // An old file's log goes into it before it is kept, so that the kept
  // books hold every row it had committed.
  std::vector<std::string> targets;
  std::vector<bool> cleared(batch.size(), false);
  for (size_t i = 0; i < flushed; ++i) {
    cleared[i] = ClearJournalsBeforeReplace(batch[i].sTarget, atExit);
    if (cleared[i]) targets.push_back(batch[i].sTarget);
  }
  if (!KeepBeforePlacing(targets, atExit)) flushed = 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    WaitingFile& file = batch[i];
    if (i >= flushed || !cleared[i]) {
      if (file.iHandle != NoVolumeHandle) DosClose(file.iHandle);
      DeleteTemporaryFile(file.sTemporary);
    } else if (DosReplace(file.sTemporary.c_str(), file.sTarget.c_str()) != DosOk) {
      DeleteTemporaryFile(file.sTemporary);
      if (!atExit) ErrorBoxText(" Can't create %s ", file.sTarget.c_str());
    } else {
      gPlacedPath = file.sTarget;
    }
  }
  if (flushed == batch.size() || atExit || KeepingStopped()) return;
  const std::string& failed = batch[flushed].sTarget;
  if (!committed) FatalWriteErrorBox(failed.c_str(), commitResult == DosErrorDiskFull);
  ConsolePrintf("Error in closing %s\n", failed.c_str());
  ProcessExit(1);
}

// Whatever ends the process: no temporary file stays, the files finished
// go in place and the new names are kept as far as they can be (the end
// has its own box already).
void EndRestoreAtExit() {
  RemoveTemporaryFile();
  PlaceWaitingFiles(true);
  FlushPlacedNames();
  // After a fatal end's box the operator learns where the books are kept;
  // any other end (a key script used up) says nothing more.
  EndKeepingBooks(false, ProcessExitStatus() == 1);
}

// The ordinary end of a run: a data directory whose new names may not
// have reached the medium is a write error.
void EndRestore(const char* directory) {
  RemoveTemporaryFile();
  PlaceWaitingFiles(false);
  if (!FlushPlacedNames()) FatalErrorBox("Write error for file %s", UpperDosPath(directory).c_str());
}

// Gives the output file the entry's date and time.
void SetOutputTime() {
  uint16_t date = 0, time = 0;
  DosPackDateTime(ModifiedSeconds(s.sEntry), &date, &time);
  DosSetFileTime(gOutputHandle, date, time);
}

// Gives the output file its date and time, sends its contents to the
// medium and closes it; the name it is given next is flushed with the data
// directory at the end of the run.
void CloseOutput(const std::string& target) {
  SetOutputTime();
  int committed = DosCommitData(gOutputHandle);
  if (committed != DosOk) FatalWriteErrorBox(target.c_str(), committed == DosErrorDiskFull);
  int closed = DosClose(gOutputHandle);
  gOutputHandle = NoVolumeHandle;
  if (closed != DosOk) {
    ConsolePrintf("Error in closing %s\n", target.c_str());
    ProcessExit(1);
  }
}

void FinishFile(const std::string& target);

// The name a damaged copy is kept under beside the good file: the
// extension becomes BAD (BAD.BAD when it already was), which no company
// file pattern takes for a data file.
std::string DamagedCopyPath(const std::string& target) {
  size_t slash = target.find_last_of('\\');
  size_t dot = target.find_last_of('.');
  if (dot == std::string::npos || dot < slash) return target + ".BAD";
  if (SameNameNoCase(target.c_str() + dot, ".BAD")) return target + ".BAD";
  return target.substr(0, dot) + ".BAD";
}

bool ExistsAsFile(const std::string& path) {
  DosFileInfo info;
  return DosGetFileStatus(path.c_str(), &info) == DosOk && info.eKind == DosFileKind::Regular;
}

// A file whose checksum does not match. Over a file already there, the
// damaged copy never takes its place: that file is kept as it was and the
// copy goes beside it, and the box says where. With no file there, the
// damaged copy is restored as it came.
void FinishDamagedFile(const std::string& target) {
  PlaceWaitingFiles(false);
  if (!ExistsAsFile(target)) {
    ErrorBoxText("CHECKSUM ERROR for file %s", target.c_str());
    FinishFile(target);
    return;
  }
  CloseOutput(target);
  std::string copy = DamagedCopyPath(target);
  std::string checksum = "CHECKSUM ERROR for file " + target;
  std::string where = "Damaged copy: " + copy;
  bool kept = KeepBeforePlacing({copy}, false) && PutInPlace(copy);
  if (!kept) RemoveTemporaryFile();
  const char* lines[] = {checksum.c_str(), "The file there is kept as it was.", kept ? where.c_str() : PressAnyKeyLine,
                         kept ? PressAnyKeyLine : nullptr, nullptr};
  ErrorBox(lines);
}

// A restored file waits for its batch; a directory gets its attributes.
void FinishFile(const std::string& target) {
  EntryHeader& entry = s.sEntry;
  if (gOutputHandle == NoVolumeHandle) {
    DosSetAttributes(target.c_str(), entry.iAttrib);
    return;
  }
  SetOutputTime();
  gWaiting.push_back(
      WaitingFile{target, gTemporaryPath, gOutputHandle, static_cast<uint16_t>(entry.iAttrib & ~AttribArchive)});
  gOutputHandle = NoVolumeHandle;
  gTemporaryPath.clear();
  if (gWaiting.size() >= WaitingFilesMax) PlaceWaitingFiles(false);
}

// Copies the entry's data to the output file (or drops it) and returns
// its checksum.
uint16_t CopyData(bool restoring, const std::string& target) {
  int64_t remaining = EntryDataLength(s.sEntry);
  uint16_t sum = 0;
  while (remaining != 0) {
    const uint8_t* data = nullptr;
    int n = 0;
    int result = NextDataPiece(&gReader, remaining, &data, &n);
    if (result < 0) StreamFailed(result);
    if (result != EntryReadOk) FatalErrorBox("Unexpected EOF in %s", s.caVolumePath);
    if (restoring) {
      sum = AddToChecksum(sum, data, static_cast<size_t>(n));
      if (gOutputHandle != NoVolumeHandle) {
        uint32_t written = 0;
        int result = DosWrite(gOutputHandle, data, static_cast<uint32_t>(n), &written);
        if (result != DosOk || written != static_cast<uint32_t>(n)) {
          // A write that comes back short has found the disk full.
          FatalWriteErrorBox(target.c_str(), result == DosErrorDiskFull || result == DosOk);
        }
      }
    }
    ConsumeStream(&gReader, n);
    remaining -= n;
  }
  return sum;
}

bool HoldCompanyFiles(const char* directory);

// True when the whole set was restored.
bool RestoreEntries(const char* directory) {
  if (!OpenDisk()) return false;
  // The company files are held from the moment disk 1 is accepted, not
  // while the operator looks for it, and before anything is replaced.
  if (!HoldCompanyFiles(directory)) {
    CloseVolume();
    return false;
  }
  gNewFileAccess = NewFileAccessIn(directory);
  StartStream(&gReader, s.pTransferBuffer, TransferBufferSize, s.sVolume,
              VolumeSource{&ReadVolume, &ChangeVolume, nullptr, &VolumeLength, &RejectVolume});
  for (;;) {
    if (KeepingStopped()) return false;
    int result = TakeEntryHeader(&gReader, &s.sEntry);
    if (result < 0) StreamFailed(result);
    if (result == EntrySetComplete) return true;
    if (result == EntryCutInHeader) {
      ErrorBoxText(" Unexpected EOF in %s ", s.caVolumePath);
      return false;
    }
    EntryHeader& entry = s.sEntry;
    // A file's data length is never negative: after such a header the
    // stream cannot be followed, and reading no data would pass the entry
    // off as an empty file.
    if (!IsDirectoryEntry(entry) && entry.lStoredLen < 0) {
      ErrorBoxText(" Damaged entry header in %s ", s.caVolumePath);
      return false;
    }
    std::string target = UpperDosPath(std::string(directory) + "\\" + entry.caName);
    // The run's own names are never given to a file of the set: its lock
    // and temporary files have them, and the books it keeps lie there.
    bool plain = IsPlainEntryName(entry.caName) && target.size() <= static_cast<size_t>(RestoreTargetMax) &&
                 !IsRunOwnName(entry.caName) && !IsKeptBooksName(entry.caName);
    bool restoring = true;
    ShowProgressLine(gProgress, "Restoring", target.c_str(), entry.sStatus.lSize);

    bool isDirectory = IsDirectoryEntry(entry);
    if (!plain) {
      ErrorBoxText(" Can't create %s ", target.c_str());
      restoring = false;
    } else if (isDirectory) {
      // A file of that name stays as it is: neither made into a
      // directory nor given the entry's attributes.
      if (DosMakeDirectory(target.c_str()) != DosOk) {
        MakeDirectoryLevels(target);
        DosMakeDirectory(target.c_str());
      }
      DosFileInfo info;
      if (DosGetFileStatus(target.c_str(), &info) != DosOk || info.eKind != DosFileKind::Directory) {
        ErrorBoxText(" Can't create %s ", target.c_str());
        restoring = false;
      }
    } else if (!CreateOutput(target)) {
      ErrorBoxText(" Can't create %s ", target.c_str());
      restoring = false;
    }

    uint16_t sum = CopyData(restoring, target);
    if (!isDirectory) {
      uint16_t stored = 0;
      result = TakeChecksum(&gReader, &stored);
      if (result < 0) StreamFailed(result);
      if (result != EntryReadOk) {
        RemoveTemporaryFile();
        ErrorBoxText(" Unexpected EOF in %s", s.caVolumePath);
        return false;
      }
      if (restoring && stored != sum) {
        FinishDamagedFile(target);
        continue;
      }
    }
    if (restoring) FinishFile(target);
  }
}

void ReleaseCompanyFiles() {
  ForgetHeldCompanyFiles();
  for (int hold : gCompanyHolds) ReleaseRecordFile(hold);
  gCompanyHolds.clear();
}

// Holds every company file of the data directory; false, with the file
// named and nothing held, when another program keeps one busy.
bool HoldCompanyFiles(const char* directory) {
  constexpr uint16_t Files = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;
  // A file the search did not give would be replaced while another program
  // uses it: a search that breaks off ends the run before anything is
  // replaced. A data directory that is not there yet holds nothing.
  CompanyFileList files;
  int listed = ListCompanyFiles(std::string(directory) + "\\mox4*.db", Files, files);
  DosFileInfo info;
  if (listed != DosOk && (listed != DosErrorPathNotFound || DosGetFileStatus(directory, &info) == DosOk)) {
    FatalErrorBox("Read error %s", UpperDosPath(directory).c_str());
  }
  for (const CompanyFile& file : files) {
    std::string path = std::string(directory) + "\\" + file.sName;
    int hold = 0;
    int held = HoldRecordFile(path.c_str(), FileHoldExclusive, &hold);
    if (held == FileHoldBusy) {
      ReleaseCompanyFiles();
      ShowMessageWith(663, UpperDosPath(path).c_str());
      return false;
    }
    if (held == FileHoldTaken) {
      gCompanyHolds.push_back(hold);
      NoteHeldCompanyFile(UpperDosPath(path), hold);
    }
  }
  return true;
}

}  // namespace

void RunRestore(const char* directory) {
  AtProcessExit(&EndRestoreAtExit);
  DosFileInfo info;
  if (DosGetFileStatus(s.caVolumePath, &info) != DosOk) {
    ShowMessage(530);
    return;
  }
  if (NextDisk()) {
    OpenProgressWindow(gProgress);
    BeginKeepingBooks(directory);
    bool finished = RestoreEntries(directory);
    EndRestore(directory);
    EndKeepingBooks(finished && !KeepingStopped());
    CloseVolume();
    CloseWindow(gProgress);
  }
  ReleaseCompanyFiles();
}
