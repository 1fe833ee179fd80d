#include "tests/fuzz/restore_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backup/engine_state.h"
#include "backup/entry_header.h"
#include "backup/restore_engine.h"
#include "backup/set_checksum.h"
#include "backup/volume_header.h"
#include "common/little_endian.h"
#include "messages/resource_file.h"
#include "platform/core/allocator.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"
#include "screen/video.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t WordEnter = 0x1C0D;
constexpr uint16_t WordEsc = 0x011B;
constexpr int AsksPerDisk = 3;

// The operator at the drive: boxes are answered with Enter; a prompt for
// disk n gets disk n's folder and Enter, or Esc when there is no disk n or
// it has been asked for too often.
class RestoreOperator final : public FuzzOperator {
 public:
  RestoreOperator(std::string root, int disks) : FuzzOperator("the restore keeps waiting", 400), sRoot(std::move(root)), iDisks(disks) {
    Insert(1);
  }

  void Insert(int disk) {
    DriveMapping c{'C', sRoot + "/c"};
    DriveMapping a{'A', sRoot + "/disk" + std::to_string(disk), 1457664};
    DriveMapping d{'D', sRoot + "/disk1"};
    DriveMapping s{'S', MOX4_PROGRAM_DIR};
    SetDriveTable({c, a, d, s});
  }

  int iBoxes = 0;

 private:
  void Answer() override {
    int disk = 0;
    if (!ScreenHolds("Insert Restore backup disk ", &disk)) {
      ++iBoxes;
      InputPushKey(WordEnter);
      return;
    }
    if (disk < 1 || disk > iDisks || ++aAsked[disk] > AsksPerDisk) {
      InputPushKey(WordEsc);
      return;
    }
    Insert(disk);
    InputPushKey(WordEnter);
  }

  std::string sRoot;
  int iDisks;
  std::map<int, int> aAsked;
};

bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A name as the backup writes it: upper-case letters, digits and "_", eight
// and three. A sound set of such names (each a file or a directory, never
// both, and no directory where a file is) restores without any box.
bool SimpleName(const std::string& name) {
  size_t dot = name.find('.');
  std::string stem = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  for (char c : stem + extension)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// What the last entry of a name says about its file.
struct SetFile {
  std::string_view sBytes;  // in the stream ReadSetDirectly keeps
  uint16_t iAttrib = 0;
  int64_t lModified = 0;  // as the restore reads the stored bits
};

// What the set holds, read straight from the format: false when it is
// damaged (a disk missing, short, of another version or number, a stream
// that ends inside an entry, a negative length, a checksum that does not
// match, a name that is no plain file name). Files: the bytes the last
// entry of each name carries.
bool ReadSetDirectly(const std::vector<FuzzDisk>& disks, int available, const std::set<std::string>& existing,
                     std::map<std::string, SetFile>& files, bool& simple, std::set<std::string>& names) {
  std::map<std::string, bool> kinds;  // name: a directory
  simple = true;
  // The stream as far as the disks go on; the entries are read from it
  // even when a disk is missing, as the restore reads those before it.
  static std::string stream;
  stream.clear();
  bool clean = true;
  for (int k = 1;; ++k) {
    if (k > available || disks[k - 1].eKind != FuzzDisk::Volume) {
      clean = false;
      break;
    }
    const std::string& v = disks[k - 1].sVolume;
    VolumeHeader h;
    if (v.size() >= VolumeHeaderSize) ReadVolumeHeader(reinterpret_cast<const uint8_t*>(v.data()), &h);
    if (v.size() < VolumeHeaderSize || h.iVersion != SetFormatVersion || h.iDiskNo != k) {
      clean = false;
      break;
    }
    stream.append(v, VolumeHeaderSize);
    if (h.cLastDisk == 'Y') break;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(stream.data());
  size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < EntryHeaderSize) return false;
    EntryHeader e;
    ReadEntryHeader(p + at, &e);
    at += EntryHeaderSize;
    std::string name = e.caName;
    std::string target = "C:\\DATA\\" + Upper(name);
    if (!PlainName(name) || target.size() > 55) clean = false;
    // A directory where a file of the name is already there is refused.
    if (!SimpleName(name) || (kinds.count(name) && kinds[name] != IsDirectoryEntry(e)) ||
        (IsDirectoryEntry(e) && existing.count(Upper(name)) != 0)) {
      simple = false;
    }
    kinds[name] = IsDirectoryEntry(e);
    names.insert(Upper(name));
    static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "entry %s%s, %d bytes\n", name.c_str(), IsDirectoryEntry(e) ? " (directory)" : "", e.lStoredLen);
    if (IsDirectoryEntry(e)) {
      files.erase(Upper(name));
      continue;
    }
    if (e.lStoredLen < 0) return false;
    size_t length = static_cast<size_t>(EntryDataLength(e));
    if (stream.size() - at < length + ChecksumSize) return false;
    uint16_t sum = AddToChecksum(0, p + at, length);
    files[Upper(name)] = SetFile{std::string_view(stream).substr(at, length), e.iAttrib, ModifiedSeconds(e)};
    at += length;
    if (GetLittle16(p + at) != sum) clean = false;
    at += ChecksumSize;
  }
  return clean;
}

// Whether the DOS file holds exactly these bytes, read in blocks and
// compared in place; its date and time come from the same handle.
bool DosFileHolds(const std::string& path, std::string_view bytes, uint16_t* date, uint16_t* time) {
  int handle = -1;
  if (DosOpen(path.c_str(), DosAccessRead, &handle) != DosOk) return false;
  static char block[65536];
  size_t at = 0;
  bool same = true;
  uint32_t got = 0;
  while (same && DosRead(handle, block, sizeof block, &got) == DosOk && got > 0) {
    same = got <= bytes.size() - at && std::memcmp(block, bytes.data() + at, got) == 0;
    at += got;
  }
  DosGetFileTime(handle, date, time);
  DosClose(handle);
  return same && at == bytes.size();
}

void CheckRestoredFile(const std::string& name, const SetFile& file) {
  std::string path = "C:\\DATA\\" + name;
  uint16_t date = 0, time = 0, wantDate = 0, wantTime = 0;
  if (!DosFileHolds(path, file.sBytes, &date, &time)) FuzzFault("a file restored without a word is not its bytes", name);
  // Its attributes as backed up, without the archive bit (the directory
  // and volume bits cannot be set on a file, and the host shows a name
  // that starts with a dot as hidden, so such entries stay out of the
  // comparison), and its date and time.
  uint16_t attributes = 0;
  DosGetAttributes(path.c_str(), &attributes);
  uint16_t kept = AttribReadOnly | AttribHidden | AttribSystem | AttribArchive;
  if ((file.iAttrib & 0x18) == 0 && name[0] != '.' && (attributes & kept) != (file.iAttrib & kept & ~AttribArchive)) {
    FuzzFault("a restored file has other attributes", name);
  }
  DosPackDateTime(file.lModified, &wantDate, &wantTime);
  if (date != wantDate || time != wantTime) {
    FuzzFault("a restored file has another date or time", name + " " + std::to_string(date) + ":" +
                                                              std::to_string(time) + " for " + std::to_string(wantDate) +
                                                              ":" + std::to_string(wantTime));
  }
}

void MakeExistingFile(const ExistingFile& file) {
  std::string path = "C:\\DATA\\" + file.sName;
  int handle = -1;
  if (DosCreate(path.c_str(), 0, &handle) != DosOk) FuzzFault("no data file", file.sName);
  uint32_t written = 0;
  DosWrite(handle, file.sBytes.data(), static_cast<uint32_t>(file.sBytes.size()), &written);
  DosClose(handle);
  DosSetAttributes(path.c_str(), static_cast<uint16_t>((file.bReadOnly ? AttribReadOnly : 0) | AttribArchive));
}

}  // namespace

namespace {

// What the disk folders hold after the last run, which the checks of
// that run found as made: a folder (or none) and in it the volume file (or
// none), with the file's identity and status-change time when it was
// written.
struct KeptDisk {
  bool bFolder = false;
  bool bVolume = false;
  ino_t iInode = 0;
  struct timespec sChanged {};
};

bool SameChange(const struct stat& st, const KeptDisk& kept) {
  return st.st_ino == kept.iInode && st.st_ctim.tv_sec == kept.sChanged.tv_sec &&
         st.st_ctim.tv_nsec == kept.sChanged.tv_nsec;
}

// Writes the volume file over the one the last run left, in place, and
// cuts it to its size: the RAM file system keeps its pages, where a file
// made afresh takes and frees them all again. A file changed since it was
// written (another inode, another status-change time: its bytes, mode or
// attributes) is made afresh.
void WriteVolumeFile(const std::string& path, const std::string& bytes, KeptDisk& kept) {
  int fd = -1;
  struct stat st;
  if (kept.bVolume) {
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !SameChange(st, kept))) {
      close(fd);
      fd = -1;
      unlink(path.c_str());
    }
  }
  if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  size_t written = 0;
  while (fd >= 0 && written < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  int error = errno;
  bool made = fd >= 0 && written == bytes.size() && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
              fstat(fd, &st) == 0;
  if (fd >= 0 && close(fd) != 0) made = false;
  if (!made) FuzzHostFailure("cannot write " + path + " (" + std::to_string(bytes.size()) + " bytes): " + std::strerror(error));
  kept.bVolume = true;
  kept.iInode = st.st_ino;
  kept.sChanged = st.st_ctim;
}

// The data directory's drive made empty, and the disk folders made to
// hold what this run's disks hold, from what the last run left there.
void MakeDisks(const std::string& root, const std::vector<FuzzDisk>& disks) {
  static std::vector<KeptDisk> kept;
  size_t count = std::max(kept.size(), disks.size());
  kept.resize(count);
  for (size_t k = 0; k < count; ++k) {
    std::string folder = root + "/disk" + std::to_string(k + 1);
    std::string volume = folder + "/" + VolumeFileName;
    FuzzDisk::Kind kind = k < disks.size() ? disks[k].eKind : FuzzDisk::NoDiskette;
    KeptDisk& disk = kept[k];
    if (kind != FuzzDisk::Volume && disk.bVolume) {
      if (unlink(volume.c_str()) != 0) FuzzHostFailure("cannot remove " + volume + ": " + std::strerror(errno));
      disk.bVolume = false;
    }
    if (kind == FuzzDisk::NoDiskette) {
      if (disk.bFolder && rmdir(folder.c_str()) != 0) FuzzHostFailure("cannot remove " + folder + ": " + std::strerror(errno));
      disk.bFolder = false;
      continue;
    }
    if (!disk.bFolder) MakeHostDirectory(folder);
    disk.bFolder = true;
    if (kind == FuzzDisk::Volume) WriteVolumeFile(volume, disks[k].sVolume, disk);
  }
  kept.resize(disks.size());
}

}  // namespace

void RunRestoreCase(const RestoreCase& run) {
  // The whole tree is made empty by the first run of the process; later
  // runs empty the data directory's drive and bring the disks' folders
  // from what the run before left, which its checks found as made.
  static std::string root;
  if (root.empty()) {
    root = FuzzDirectory("restore");
    MakeHostDirectory(root + "/c");
  } else {
    FuzzDirectory("restore/c");
  }
  if (!run.bDataDirectoryMissing || !run.aExisting.empty()) MakeHostDirectory(root + "/c/DATA");
  const std::vector<FuzzDisk>& disks = run.aDisks;
  MakeDisks(root, disks);

  static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
  if (trace) {
    for (size_t k = 0; k < disks.size(); ++k) {
      std::fprintf(stderr, "disk %zu: %s, %zu bytes\n", k + 1,
                   disks[k].eKind == FuzzDisk::Volume ? "volume" : disks[k].eKind == FuzzDisk::NoVolumeFile ? "no volume file" : "no diskette",
                   disks[k].sVolume.size());
    }
    std::fprintf(stderr, "faults: %s\n", run.sFaultRules.c_str());
  }
  StartFuzzMachine();
  DosClearFaults();
  DosCloseAll();
  RestoreOperator person(root, static_cast<int>(disks.size()));
  if (OpenResourceFile("S:\\Mox4Scr.dat") != 0) FuzzFault("no screen resources");
  for (const ExistingFile& file : run.aExisting) MakeExistingFile(file);

  static std::vector<uint8_t> buffer(TransferBufferSize);
  int status = 0;
  bool ended = false;
  if (StartEngineRun('r', run.bFixed ? "D:\\" : "A:\\", buffer.data()) != 0) FuzzFault("the drive text is refused");
  std::string error;
  if (!run.sFaultRules.empty() && !DosSetFaults(run.sFaultRules, error)) FuzzFault("a fault rule is refused", error);
  const uint64_t allocationsBefore = AllocationCount();
  SetAllocationFailure(run.iAllocationFailure);
  try {
    RunRestore("C:\\DATA");
  } catch (const FuzzExit& e) {
    ended = true;
    status = e.iStatus;
  }
  SetAllocationFailure(0);
  // A box without memory for its window is not on the screen and waits for
  // nothing, so a run whose allocation failed may say nothing of what it
  // could not do: its silence says nothing about the files.
  const bool memoryFailed = run.iAllocationFailure != 0 &&
                            AllocationCount() - allocationsBefore >= static_cast<uint64_t>(run.iAllocationFailure);
  DosClearFaults();
  gEngineState.pTransferBuffer = nullptr;

  std::map<std::string, SetFile> files;
  bool simple = false;
  std::set<std::string> names;
  // A directory holds one disk: a set that goes on past it cannot be read.
  std::set<std::string> existingNames;
  for (const ExistingFile& file : run.aExisting) existingNames.insert(Upper(file.sName));
  bool clean =
      ReadSetDirectly(disks, run.bFixed ? 1 : static_cast<int>(disks.size()), existingNames, files, simple, names);
  bool complained = person.iBoxes > 0 || (ended && status != 0);
  // Fault rules reach the screen-resource file as well, and a message that
  // cannot be read (or a box without memory) shows no box: under faults
  // only a quiet run is judged, by the files it restored.
  bool faults = !run.sFaultRules.empty() || run.iAllocationFailure != 0;
  if (clean && simple && complained && !faults) FuzzFault("a sound set did not restore quietly");
  if (ended && status == 0) FuzzFault("the restore ended the process with status 0");
  if (!clean && !complained && !faults) FuzzFault("a damaged set restored without a word");

  // Nothing outside the data directory; the disks as they were.
  std::vector<std::string> dataNames;  // what the data directory holds
  ForEachHostEntry(root, [&](const HostEntry& e) {
    const std::string& rel = e.sPath;
    if (rel.rfind("c/DATA/", 0) == 0) {
      if (rel.find('/', 7) == std::string::npos) dataNames.push_back(rel.substr(7));
      return;
    }
    if (rel == "c" || rel == "c/DATA") return;
    if (rel.rfind("disk", 0) == 0) {
      size_t slash = rel.find('/');
      if (slash == std::string::npos) return;
      int k = std::atoi(rel.c_str() + 4);
      // The restore opens volume files for reading only: their size and
      // header show that they are the ones made.
      std::string path = root + "/" + rel;
      if (k >= 1 && k <= static_cast<int>(disks.size()) && disks[k - 1].eKind == FuzzDisk::Volume &&
          rel.compare(slash + 1, std::string::npos, VolumeFileName) == 0 &&
          fs::file_size(path) == disks[k - 1].sVolume.size() &&
          ReadHostFile(path, VolumeHeaderSize).compare(0, VolumeHeaderSize, disks[k - 1].sVolume, 0,
                                                        VolumeHeaderSize) == 0) {
        return;
      }
    }
    FuzzFault("the restore wrote outside the data directory", rel);
  });
  // Nothing in the data directory but what was there and what the set
  // names: no temporary file left behind; what the set does not name is
  // as it was.
  // A file whose checksum does not match goes beside one of its name that
  // is there already, under the extension BAD.
  std::set<std::string> damagedCopies;
  for (const std::string& name : names) {
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || name.substr(dot) == ".BAD") {
      damagedCopies.insert(name + ".BAD");
    } else {
      damagedCopies.insert(name.substr(0, dot) + ".BAD");
    }
  }
  std::map<std::string, const ExistingFile*> existing;
  for (const ExistingFile& file : run.aExisting) existing[Upper(file.sName)] = &file;
  for (const std::string& spelling : dataNames) {
    std::string name = Upper(spelling);
    if (names.count(name) != 0 || damagedCopies.count(name) != 0) continue;
    auto found = existing.find(name);
    if (found == existing.end()) FuzzFault("a temporary file left in the data directory", name);
    if (ReadHostFile(root + "/c/DATA/" + spelling) != found->second->sBytes) {
      FuzzFault("a file the set does not name changed", name);
    }
  }
  // A restore without a word restored every file whole.
  if (clean && !complained && !memoryFailed) {
    for (const auto& [name, file] : files) CheckRestoredFile(name, file);
  }
  CloseResourceFile();
  DosCloseAll();
  // What the layer kept of this run's directories goes with them, so that
  // a run gives back all it took.
  ForgetDirectoryNames();
}
