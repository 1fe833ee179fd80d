#include "backup/restore_engine.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backup/disk_prompt.h"
#include "backup/engine_state.h"
#include "backup/error_box.h"
#include "backup/progress_window.h"
#include "backup/set_checksum.h"
#include "backup/stream_reader.h"
#include "messages/message_box.h"
#include "platform/pc/console_output.h"
#include "platform/dos/dos.h"
#include "platform/core/process_exit.h"
#include "screen/windows.h"

namespace {

EngineState& s = gEngineState;
Window gProgress;
StreamReader gReader;

// A fixed source has no prompt between attempts to open its volume file.
constexpr int FixedSourceAttempts = 3;
constexpr int TargetPathMax = 55;

// Each file is written under a temporary name beside its target and put in
// place when it is complete, so a restore that breaks off never leaves a
// half-written file where a good one was. On a fatal end the temporary file
// is removed. Its name is one that no file beside the target has (the set
// and the data directory may hold files of any name).
constexpr const char* TemporaryName = "KOP4REST.$$$";
constexpr int TemporaryNamesMax = 1000;
int gOutputHandle = NoVolumeHandle;
char gTemporaryPath[EnginePathSize + 16] = {};
// A file put in place in this run: at the end its directory, which holds
// the new names, goes to the medium.
std::string gPlacedPath;

void RemoveTemporaryFile() {
  if (gOutputHandle != NoVolumeHandle) DosClose(gOutputHandle);
  gOutputHandle = NoVolumeHandle;
  if (gTemporaryPath[0] != 0) DosDelete(gTemporaryPath);
  gTemporaryPath[0] = 0;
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

// A name from the disk names one file in the data directory or nothing:
// no separators, drive colons, wildcards, control characters, "." or "..".
bool IsPlainName(const char* name) {
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') {
      return false;
    }
  }
  return true;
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

// Sets gTemporaryPath to a name in the folder that is neither the target's
// nor that of anything there; false when every one is taken.
bool ChooseTemporaryPath(const std::string& folder, const char* targetName) {
  for (int i = 0; i < TemporaryNamesMax; ++i) {
    char name[16];
    if (i == 0) {
      std::snprintf(name, sizeof name, "%s", TemporaryName);
    } else {
      std::snprintf(name, sizeof name, "KOP4R%03d.$$$", i);
    }
    if (SameNameNoCase(name, targetName)) continue;
    std::snprintf(gTemporaryPath, sizeof gTemporaryPath, "%s\\%s", folder.c_str(), name);
    DosFileInfo info;
    int status = DosGetFileStatus(gTemporaryPath, &info);
    if (status == DosErrorFileNotFound || status == DosErrorPathNotFound) return true;
  }
  gTemporaryPath[0] = 0;
  return false;
}

// Creates the temporary file beside the target, making the directory
// levels of the target path when the first try fails.
bool CreateOutput(const std::string& target) {
  size_t slash = target.find_last_of('\\');
  std::string folder = target.substr(0, slash);
  const char* targetName = target.c_str() + slash + 1;
  int handle = NoVolumeHandle;
  if (!ChooseTemporaryPath(folder, targetName) || DosCreate(gTemporaryPath, 0, &handle) != DosOk) {
    for (size_t i = 1; i < target.size(); ++i) {
      if (target[i] == '\\') DosMakeDirectory(target.substr(0, i).c_str());
    }
    if (!ChooseTemporaryPath(folder, targetName) || DosCreate(gTemporaryPath, 0, &handle) != DosOk) {
      gTemporaryPath[0] = 0;
      return false;
    }
  }
  gOutputHandle = handle;
  return true;
}

// Puts the finished temporary file in the place of the target in one step,
// so that the old file stays until the new one is there; the target keeps
// the spelling its name already has. A read-only target is replaced too.
bool PutInPlace(const std::string& target) {
  if (DosReplace(gTemporaryPath, target.c_str()) != DosOk) return false;
  gTemporaryPath[0] = 0;
  gPlacedPath = target;
  return true;
}

// Every restored file lies in the data directory: one flush of it keeps
// their names too through a crash.
void FlushPlacedNames() {
  int handle = NoVolumeHandle;
  if (!gPlacedPath.empty() && DosOpen(gPlacedPath.c_str(), DosAccessRead, &handle) == DosOk) {
    DosCommit(handle);
    DosClose(handle);
  }
  gPlacedPath.clear();
}

// Whatever ends the run: no temporary file stays, the new names are kept.
void EndRestore() {
  RemoveTemporaryFile();
  FlushPlacedNames();
}

void FinishFile(const std::string& target) {
  EntryHeader& entry = s.sEntry;
  if (gOutputHandle != NoVolumeHandle) {
    uint16_t date = 0, time = 0;
    DosPackDateTime(ModifiedSeconds(entry), &date, &time);
    DosSetFileTime(gOutputHandle, date, time);
    // The contents now; the name it is given next is flushed with the data
    // directory at the end of the run.
    if (DosCommitData(gOutputHandle) != DosOk) FatalErrorBox("Write error for file %s", target.c_str());
    int closed = DosClose(gOutputHandle);
    gOutputHandle = NoVolumeHandle;
    if (closed != DosOk) {
      ConsolePrintf("Error in closing %s\n", target.c_str());
      ProcessExit(1);
    }
    if (!PutInPlace(target)) {
      RemoveTemporaryFile();
      ErrorBoxText(" Can't create %s ", target.c_str());
      return;
    }
    entry.iAttrib = static_cast<uint16_t>(entry.iAttrib & ~AttribArchive);
  }
  DosSetAttributes(target.c_str(), entry.iAttrib);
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
        if (DosWrite(gOutputHandle, data, static_cast<uint32_t>(n), &written) != DosOk ||
            written != static_cast<uint32_t>(n)) {
          FatalErrorBox("Write error for file %s", target.c_str());
        }
      }
    }
    ConsumeStream(&gReader, n);
    remaining -= n;
  }
  return sum;
}

void RestoreEntries(const char* directory) {
  if (!OpenDisk()) return;
  StartStream(&gReader, s.pTransferBuffer, TransferBufferSize, s.sVolume,
              VolumeSource{&ReadVolume, &ChangeVolume, nullptr});
  for (;;) {
    int result = TakeEntryHeader(&gReader, &s.sEntry);
    if (result < 0) StreamFailed(result);
    if (result == EntrySetComplete) return;
    if (result == EntryCutInHeader) {
      ErrorBoxText(" Unexpected EOF in %s ", s.caVolumePath);
      return;
    }
    EntryHeader& entry = s.sEntry;
    // A file's data length is never negative: after such a header the
    // stream cannot be followed, and reading no data would pass the entry
    // off as an empty file.
    if (!IsDirectoryEntry(entry) && entry.lStoredLen < 0) {
      ErrorBoxText(" Damaged entry header in %s ", s.caVolumePath);
      return;
    }
    std::string target = UpperDosPath(std::string(directory) + "\\" + entry.caName);
    bool plain = IsPlainName(entry.caName) && target.size() <= TargetPathMax;
    bool restoring = true;
    ShowProgressLine(gProgress, "Restoring", target.c_str(), entry.sStatus.lSize);

    bool isDirectory = IsDirectoryEntry(entry);
    if (!plain) {
      ErrorBoxText(" Can't create %s ", target.c_str());
      restoring = false;
    } else if (isDirectory) {
      DosMakeDirectory(target.c_str());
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
        return;
      }
      if (restoring && stored != sum) ErrorBoxText("CHECKSUM ERROR for file %s", target.c_str());
    }
    if (restoring) FinishFile(target);
  }
}

}  // namespace

void RunRestore(const char* directory) {
  static bool cleanupRegistered = false;
  if (!cleanupRegistered) {
    AtProcessExit(&EndRestore);
    cleanupRegistered = true;
  }
  DosFileInfo info;
  if (DosGetFileStatus(s.caVolumePath, &info) != DosOk) {
    ShowMessage(530);
    return;
  }
  if (!NextDisk()) return;
  OpenProgressWindow(gProgress);
  RestoreEntries(directory);
  EndRestore();
  CloseVolume();
  CloseWindow(gProgress);
}
