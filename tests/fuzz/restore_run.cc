#include "tests/fuzz/restore_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "backup/engine_state.h"
#include "backup/entry_header.h"
#include "backup/kept_list.h"
#include "backup/restore_engine.h"
#include "backup/set_checksum.h"
#include "backup/stream_continuity.h"
#include "backup/temporary_file.h"
#include "backup/volume_header.h"
#include "common/little_endian.h"
#include "platform/core/allocator.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"
#include "screen/resource_file.h"
#include "screen/video.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

constexpr uint16_t WordEnter = 0x1C0D;
constexpr uint16_t WordEsc = 0x011B;
constexpr int AsksPerDisk = 3;

// The disks' folders stay from run to run. A disk is brought to what this
// run describes when the operator first puts it in the drive: the
// program sees no other folder, so the disks of a set it never reaches
// are not written. What each folder holds is kept: a folder (or none) with
// its identity and times when the harness last changed what it holds, and
// in it the volume file (or none), with the file's identity, size and
// status-change time when it was written. The checks of every run find
// all of them so, made in the run or left from one before; a folder whose
// times show no change since holds what it held, and is not read.
struct KeptDisk {
  bool bFolder = false;
  bool bVolume = false;
  ino_t iFolderInode = 0;
  struct timespec sFolderModified {};
  struct timespec sFolderChanged {};
  ino_t iInode = 0;
  off_t lSize = 0;
  struct timespec sChanged {};
  uint64_t iRun = 0;  // the run that brought it to its state
};

// By disk, from disk 1.
std::vector<KeptDisk> gKeptDisks;
uint64_t gRun = 0;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameChange(const struct stat& st, const KeptDisk& kept) {
  return st.st_ino == kept.iInode && SameTime(st.st_ctim, kept.sChanged);
}

bool SameFolder(const struct stat& st, const KeptDisk& kept) {
  return S_ISDIR(st.st_mode) && st.st_ino == kept.iFolderInode && SameTime(st.st_mtim, kept.sFolderModified) &&
         SameTime(st.st_ctim, kept.sFolderChanged);
}

// Writes the volume file over the one a run before left, in place, and
// cuts it to its size: the RAM file system keeps its pages, where a file
// made afresh takes and frees them all again. A file changed since it was
// written (another inode, another status-change time: its bytes, mode or
// attributes) is made afresh. True when the folder got a new file.
bool WriteVolumeFile(const std::string& path, const FuzzDisk& disk, KeptDisk& kept) {
  int fd = -1;
  struct stat st;
  off_t had = 0;
  if (kept.bVolume) {
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !SameChange(st, kept))) {
      close(fd);
      fd = -1;
      unlink(path.c_str());
    }
    if (fd >= 0) had = st.st_size;
  }
  const bool fresh = fd < 0;
  if (fresh) fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const std::string_view parts[2] = {disk.sVolume, disk.sTail};
  const size_t size = disk.Size();
  size_t written = 0;
  while (fd >= 0 && written < size) {
    struct iovec rest[2];
    int count = 0;
    size_t skip = written;
    for (std::string_view part : parts) {
      if (skip >= part.size()) {
        skip -= part.size();
        continue;
      }
      rest[count].iov_base = const_cast<char*>(part.data() + skip);
      rest[count].iov_len = part.size() - skip;
      ++count;
      skip = 0;
    }
    ssize_t n = pwritev(fd, rest, count, static_cast<off_t>(written));
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  int error = errno;
  bool made = fd >= 0 && written == size &&
              (had <= static_cast<off_t>(size) || ftruncate(fd, static_cast<off_t>(size)) == 0) && fstat(fd, &st) == 0;
  if (fd >= 0 && close(fd) != 0) made = false;
  if (!made) FuzzHostFailure("cannot write " + path + " (" + std::to_string(size) + " bytes): " + std::strerror(error));
  kept.bVolume = true;
  kept.iInode = st.st_ino;
  kept.lSize = st.st_size;
  kept.sChanged = st.st_ctim;
  return fresh;
}

// Disk k's folder (from 1) made to hold what this run's disk k holds, from
// what a run before left there, once a run.
void MakeDisk(const std::string& root, const std::vector<FuzzDisk>& disks, int k) {
  if (gKeptDisks.size() < static_cast<size_t>(k)) gKeptDisks.resize(static_cast<size_t>(k));
  KeptDisk& disk = gKeptDisks[static_cast<size_t>(k) - 1];
  if (disk.iRun == gRun) return;
  disk.iRun = gRun;
  static std::string folder;
  static std::string volume;
  char number[12];
  char* end = std::to_chars(number, number + sizeof number, k).ptr;
  folder.assign(root).append("/disk").append(number, end);
  volume.assign(folder).append("/").append(VolumeFileName);
  FuzzDisk::Kind kind = static_cast<size_t>(k) <= disks.size() ? disks[static_cast<size_t>(k) - 1].eKind : FuzzDisk::NoDiskette;
  bool changed = false;  // what the folder holds
  if (kind != FuzzDisk::Volume && disk.bVolume) {
    if (unlink(volume.c_str()) != 0) FuzzHostFailure("cannot remove " + volume + ": " + std::strerror(errno));
    disk.bVolume = false;
    changed = true;
  }
  if (kind == FuzzDisk::NoDiskette) {
    if (disk.bFolder && rmdir(folder.c_str()) != 0) FuzzHostFailure("cannot remove " + folder + ": " + std::strerror(errno));
    disk.bFolder = false;
    return;
  }
  if (!disk.bFolder) {
    MakeHostDirectory(folder);
    changed = true;
  }
  disk.bFolder = true;
  if (kind == FuzzDisk::Volume && WriteVolumeFile(volume, disks[static_cast<size_t>(k) - 1], disk)) changed = true;
  struct stat st;
  if (changed) {
    if (stat(folder.c_str(), &st) != 0) FuzzHostFailure("cannot read " + folder + ": " + std::strerror(errno));
    disk.iFolderInode = st.st_ino;
    disk.sFolderModified = st.st_mtim;
    disk.sFolderChanged = st.st_ctim;
  }
}

// A new run: the folders of disks past its last go, so that the checks
// have no more folders to look at than the run has disks.
void StartDisks(const std::string& root, const std::vector<FuzzDisk>& disks) {
  ++gRun;
  for (size_t k = disks.size(); k < gKeptDisks.size(); ++k) MakeDisk(root, disks, static_cast<int>(k) + 1);
  if (gKeptDisks.size() > disks.size()) gKeptDisks.resize(disks.size());
}

// Disk k's number from an entry of the tree ("disk2", "disk2/VOLUME"),
// with where the number ends in at; 0 for no kept disk.
int KeptDiskNumber(const std::string& rel, size_t& at) {
  at = 4;  // after "disk"
  int k = 0;
  while (at < rel.size() && rel[at] >= '0' && rel[at] <= '9' && k < 100000) k = k * 10 + (rel[at++] - '0');
  return at == 4 || static_cast<size_t>(k) > gKeptDisks.size() ? 0 : k;
}

// Whether the volume file at path is the one kept: the restore opens
// volume files for reading only, so the same file, unchanged in size and
// status since it was written, is the one made.
bool VolumeAsKept(const std::string& path, const KeptDisk& kept) {
  struct stat st;
  return kept.bVolume && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && SameChange(st, kept) &&
         st.st_size == kept.lSize;
}

// An entry of the tree under a disk's folder, by its path from the root
// ("disk2", "disk2/VOLUME"): whether it is what is kept for that disk,
// which is then marked seen. A folder whose times show nothing added,
// taken away or renamed in it since it was made is not read (descend
// false): only its volume file is looked at.
bool DiskEntryAsKept(const std::string& root, const std::string& rel, std::vector<bool>& seen, bool& descend) {
  size_t at = 0;
  int k = KeptDiskNumber(rel, at);
  if (k == 0) return false;
  const KeptDisk& kept = gKeptDisks[static_cast<size_t>(k) - 1];
  const size_t index = 2 * (static_cast<size_t>(k) - 1);
  static std::string path;
  path.assign(root).append("/").append(rel);
  struct stat st;
  if (at == rel.size()) {
    if (!kept.bFolder || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    seen[index] = true;
    descend = !SameFolder(st, kept);
    if (descend || !kept.bVolume) return true;
    path.append("/").append(VolumeFileName);
    seen[index + 1] = true;
    return VolumeAsKept(path, kept);
  }
  if (rel[at] != '/' || rel.compare(at + 1, std::string::npos, VolumeFileName) != 0) return false;
  seen[index + 1] = true;
  return VolumeAsKept(path, kept);
}

// Whether the walk saw every folder and volume file kept.
bool AllDisksSeen(const std::vector<bool>& seen) {
  for (size_t k = 0; k < gKeptDisks.size(); ++k) {
    if ((gKeptDisks[k].bFolder && !seen[2 * k]) || (gKeptDisks[k].bVolume && !seen[2 * k + 1])) return false;
  }
  return true;
}

// The operator at the drive: boxes are answered with Enter; a prompt for
// disk n gets disk n's folder, made then, and Enter, or Esc when there is
// no disk n or it has been asked for too often.
class RestoreOperator final : public FuzzOperator {
 public:
  RestoreOperator(const std::string& root, const std::vector<FuzzDisk>& disks)
      : FuzzOperator("the restore keeps waiting", 400), aDisks(disks), iDisks(static_cast<int>(disks.size())) {
    // The table is made once and kept: a disk change writes the folder's
    // number into drive A:'s text, which keeps its memory.
    if (gTable.empty() || gRoot != root) {
      gRoot = root;
      gTable = {{'C', root + "/c"}, {'A', root + "/disk", 1457664}, {'D', root + "/disk1"}, {'S', MOX4_PROGRAM_DIR}};
    }
    gAsked.assign(aDisks.size() + 1, 0);
    Insert(1);
  }

  void Insert(int disk) {
    MakeDisk(gRoot, aDisks, disk);
    char number[12];
    char* end = std::to_chars(number, number + sizeof number, disk).ptr;
    std::string& folder = gTable[1].sHostDir;
    folder.resize(gRoot.size() + 5);  // root + "/disk"
    folder.append(number, end);
    SetDriveTable(gTable);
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
    if (disk < 1 || disk > iDisks || ++gAsked[static_cast<size_t>(disk)] > AsksPerDisk) {
      InputPushKey(WordEsc);
      return;
    }
    Insert(disk);
    InputPushKey(WordEnter);
  }

  static std::string gRoot;
  static std::vector<DriveMapping> gTable;
  static std::vector<int> gAsked;  // by disk number
  const std::vector<FuzzDisk>& aDisks;
  int iDisks;
};

std::string RestoreOperator::gRoot;
std::vector<DriveMapping> RestoreOperator::gTable;
std::vector<int> RestoreOperator::gAsked;

bool PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  return true;
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

// Whether two names are the same once upper-cased.
bool SameUpper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

// A name as the backup writes it: upper-case letters, digits and "_", eight
// and three. A sound set of such names (each a file or a directory, never
// both, and no directory where a file is) restores without any box.
bool SimpleName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view part : {stem, extension})
    for (char c : part)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// What the last entry of a name says about its file.
struct SetFile {
  std::string_view sBytes;  // in the stream ReadSetDirectly keeps
  uint16_t iAttrib = 0;
  int64_t lModified = 0;  // as the restore reads the stored bits
};

// A name the set holds, upper-cased as the restore writes it: whether its
// last entry is a directory, and the file its last file entry gives when
// no directory entry came after that.
struct SetName {
  char caName[EntryNameSize + 1] = {};
  size_t iLength = 0;
  bool bDirectory = false;
  bool bFile = false;
  SetFile sFile;
  std::string_view Name() const { return std::string_view(caName, iLength); }
};

// The names of the run, kept with their memory from run to run; a set
// names a few dozen at most, so they are looked up in turn.
struct SetNames {
  std::vector<SetName> aNames;
  size_t iCount = 0;
  SetName* Find(std::string_view upper) {
    for (size_t i = 0; i < iCount; ++i)
      if (aNames[i].Name() == upper) return &aNames[i];
    return nullptr;
  }
  SetName& Add(std::string_view upper) {
    if (iCount == aNames.size()) aNames.emplace_back();
    SetName& n = aNames[iCount++];
    n = SetName{};
    std::memcpy(n.caName, upper.data(), upper.size());
    n.iLength = upper.size();
    return n;
  }
  // Whether spelling (in any case) is one of the names.
  bool Holds(std::string_view spelling) const {
    for (size_t i = 0; i < iCount; ++i)
      if (SameUpper(spelling, aNames[i].Name())) return true;
    return false;
  }
};

// The stream the disks hold, in turn: a view of the bytes while they lie
// one after the other in memory (a set cut from one stream and left
// whole), and a copy of them once they do not.
class JoinedStream {
 public:
  void Clear() {
    sView = {};
    bCopied = false;
  }
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    if (!bCopied && (sView.empty() || sView.data() + sView.size() == piece.data())) {
      sView = sView.empty() ? piece : std::string_view(sView.data(), sView.size() + piece.size());
      return;
    }
    if (!bCopied) {
      sCopy.assign(sView);
      bCopied = true;
    }
    sCopy.append(piece);
    sView = sCopy;
  }
  std::string_view View() const { return sView; }

 private:
  std::string_view sView;
  std::string sCopy;  // keeps its memory from run to run
  bool bCopied = false;
};

// What the set holds, read straight from the format: false when it is
// damaged (a disk missing, short, of another version or number, a stream
// that ends inside an entry, a negative length, a checksum that does not
// match, a name that is no plain file name). Names: every name the set
// holds, with the bytes the last entry of each file name carries. Sums:
// the checksums of bytes the maker summed already.
bool ReadSetDirectly(const std::vector<FuzzDisk>& disks, int available, const std::vector<ExistingFile>& existing,
                     const std::vector<KnownSum>& sums, SetNames& names, bool& simple) {
  names.iCount = 0;
  simple = true;
  // The stream as far as the disks go on; the entries are read from it
  // even when a disk is missing, as the restore reads those before it.
  static JoinedStream joined;
  joined.Clear();
  bool clean = true;
  // Each disk's header and where its slice begins in the stream.
  static VolumeHeader diskHeaders[64];
  static size_t diskStarts[65];
  int diskCount = 0;
  for (int k = 1;; ++k) {
    if (k > 64) {
      clean = false;
      break;
    }
    if (k > available || disks[k - 1].eKind != FuzzDisk::Volume) {
      clean = false;
      break;
    }
    const FuzzDisk& disk = disks[k - 1];
    uint8_t header[VolumeHeaderSize];
    VolumeHeader h;
    bool whole = disk.Size() >= VolumeHeaderSize;
    if (whole) {
      size_t fromVolume = std::min<size_t>(disk.sVolume.size(), VolumeHeaderSize);
      disk.sVolume.copy(reinterpret_cast<char*>(header), fromVolume);
      disk.sTail.copy(reinterpret_cast<char*>(header) + fromVolume, VolumeHeaderSize - fromVolume);
      ReadVolumeHeader(header, &h);
    }
    if (!whole || h.iVersion != SetFormatVersion || h.iDiskNo != k) {
      clean = false;
      break;
    }
    diskHeaders[k - 1] = h;
    diskStarts[k - 1] = joined.View().size();
    diskCount = k;
    if (disk.sVolume.size() >= VolumeHeaderSize) {
      joined.Append(std::string_view(disk.sVolume).substr(VolumeHeaderSize));
      joined.Append(disk.sTail);
    } else {
      joined.Append(disk.sTail.substr(VolumeHeaderSize - disk.sVolume.size()));
    }
    if (h.cLastDisk == 'Y') break;
  }
  const std::string_view stream = joined.View();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(stream.data());
  diskStarts[diskCount] = stream.size();
  static std::vector<size_t> headerStarts;
  headerStarts.clear();
  size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < EntryHeaderSize) return false;
    EntryHeader e;
    ReadEntryHeader(p + at, &e);
    headerStarts.push_back(at);
    at += EntryHeaderSize;
    const std::string_view name(e.caName);
    char upperText[EntryNameSize + 1];
    for (size_t i = 0; i < name.size(); ++i) upperText[i] = UpperChar(name[i]);
    const std::string_view upper(upperText, name.size());
    // The restore's target, "C:\DATA\" and the name, must fit its 55 bytes.
    // The run's own names (its lock and temporary files) are refused too.
    if (!PlainName(name) || 8 + name.size() > 55 || IsRunOwnName(std::string(name))) clean = false;
    const bool directory = IsDirectoryEntry(e);
    SetName* known = names.Find(upper);
    // A directory where a file of the name is already there is refused.
    // (A name of small letters is no simple name, so the kind a name had
    // is looked up by its upper-case form.)
    if (!SimpleName(name) || (known != nullptr && known->bDirectory != directory)) simple = false;
    if (directory) {
      for (const ExistingFile& file : existing)
        if (SameUpper(file.sName, upper)) simple = false;
    }
    SetName& entry = known != nullptr ? *known : names.Add(upper);
    entry.bDirectory = directory;
    static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "entry %s%s, %d bytes\n", e.caName, directory ? " (directory)" : "", e.lStoredLen);
    if (directory) {
      entry.bFile = false;
      continue;
    }
    if (e.lStoredLen < 0) return false;
    size_t length = static_cast<size_t>(EntryDataLength(e));
    if (stream.size() - at < length + ChecksumSize) return false;
    const KnownSum* given = nullptr;
    for (const KnownSum& k : sums)
      if (k.pData == stream.data() + at && k.iLength == length) given = &k;
    uint16_t sum = given != nullptr ? given->iSum : AddToChecksum(0, p + at, length);
    entry.bFile = true;
    entry.sFile = SetFile{stream.substr(at, length), e.iAttrib, ModifiedSeconds(e)};
    at += length;
    if (GetLittle16(p + at) != sum) clean = false;
    at += ChecksumSize;
  }
  // Disk k > 1 continues the stream of disk k - 1: it was not started more
  // than a few seconds before it, and its first-entry offset is where the
  // first entry header from its first byte on begins (0 when that lies
  // past its end); of a disk that an entry header cut by both of its ends
  // spans, that is not told. The last disk holds the entry its header
  // promises.
  if (diskCount == 0) return false;
  headerStarts.push_back(stream.size());  // where the next one would begin
  size_t h = 0;
  for (int k = 1; k < diskCount; ++k) {
    const VolumeHeader& before = diskHeaders[k - 1];
    const VolumeHeader& disk = diskHeaders[k];
    const size_t start = diskStarts[k], end = diskStarts[k + 1];
    if (int64_t{disk.lStarted} < int64_t{before.lStarted} - StartedSlackSeconds) clean = false;
    while (headerStarts[h] < start) ++h;
    if (h > 0 && headerStarts[h - 1] + EntryHeaderSize > end) continue;
    const size_t first = headerStarts[h];
    if (disk.lFirstEntry == 0 ? first < end : int64_t{disk.lFirstEntry} != int64_t{VolumeHeaderSize} + int64_t(first - start)) {
      clean = false;
    }
  }
  const VolumeHeader& last = diskHeaders[diskCount - 1];
  if (last.lFirstEntry != 0 &&
      int64_t{last.lFirstEntry} - VolumeHeaderSize >= int64_t(diskStarts[diskCount] - diskStarts[diskCount - 1])) {
    clean = false;
  }
  return clean;
}

// Whether the DOS file holds exactly these bytes, read in blocks and
// compared in place; its date and time come from the same handle.
bool DosFileHolds(const char* path, std::string_view bytes, uint16_t* date, uint16_t* time) {
  int handle = -1;
  if (DosOpen(path, DosAccessRead, &handle) != DosOk) return false;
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

void CheckRestoredFile(std::string_view name, const SetFile& file) {
  static std::string path;
  path.assign("C:\\DATA\\").append(name);
  uint16_t date = 0, time = 0, wantDate = 0, wantTime = 0;
  if (!DosFileHolds(path.c_str(), file.sBytes, &date, &time)) {
    FuzzFault("a file restored without a word is not its bytes", std::string(name));
  }
  // Its attributes as backed up, without the archive bit (the directory
  // and volume bits cannot be set on a file, and the host shows a name
  // that starts with a dot as hidden, so such entries stay out of the
  // comparison), and its date and time.
  uint16_t attributes = 0;
  DosGetAttributes(path.c_str(), &attributes);
  uint16_t kept = AttribReadOnly | AttribHidden | AttribSystem | AttribArchive;
  if ((file.iAttrib & 0x18) == 0 && name[0] != '.' && (attributes & kept) != (file.iAttrib & kept & ~AttribArchive)) {
    FuzzFault("a restored file has other attributes", std::string(name));
  }
  DosPackDateTime(file.lModified, &wantDate, &wantTime);
  if (date != wantDate || time != wantTime) {
    FuzzFault("a restored file has another date or time", std::string(name) + " " + std::to_string(date) + ":" +
                                                              std::to_string(time) + " for " + std::to_string(wantDate) +
                                                              ":" + std::to_string(wantTime));
  }
}

// A file that was there before the program started: made on the host,
// with its attributes stored as the DOS layer stores them.
void MakeExistingFile(const std::string& root, const ExistingFile& file) {
  static std::string path;
  path.assign(root).append("/c/DATA/").append(file.sName);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  size_t written = 0;
  while (fd >= 0 && written < file.sBytes.size()) {
    ssize_t n = write(fd, file.sBytes.data() + written, file.sBytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  struct stat st;
  int error = errno;
  bool made = fd >= 0 && written == file.sBytes.size() && fstat(fd, &st) == 0;
  if (fd >= 0 && close(fd) != 0) made = false;
  uint16_t attributes = static_cast<uint16_t>((file.bReadOnly ? AttribReadOnly : 0) | AttribArchive);
  if (!made || StoreHostDosAttributes(path, st, attributes) != DosOk) {
    FuzzHostFailure("cannot make " + path + ": " + std::strerror(error));
  }
}

}  // namespace

namespace {

// Whether spelling names the copy beside a damaged file of the set, which
// takes the extension BAD.
bool DamagedCopyOf(std::string_view spelling, std::string_view name) {
  size_t dot = name.find_last_of('.');
  std::string_view stem = dot == std::string_view::npos || name.substr(dot) == ".BAD" ? name : name.substr(0, dot);
  return spelling.size() == stem.size() + 4 && SameUpper(spelling.substr(0, stem.size()), stem) &&
         SameUpper(spelling.substr(stem.size()), ".BAD");
}

}  // namespace

bool SetReadsSound(const std::vector<FuzzDisk>& disks) {
  static SetNames names;
  bool simple = false;
  return ReadSetDirectly(disks, static_cast<int>(disks.size()), {}, {}, names, simple);
}

void RunRestoreCase(const RestoreCase& run) {
  // The whole tree is made empty by the first run of the process; later
  // runs empty the data directory's drive, and bring each disk's folder
  // from what a run before left there when the disk is put in the drive.
  static std::string root;
  if (root.empty()) {
    root = FuzzDirectory("restore");
    MakeHostDirectory(root + "/c");
  } else {
    FuzzDirectory("restore/c");
  }
  if (!run.bDataDirectoryMissing || !run.aExisting.empty()) MakeHostDirectory(root + "/c/DATA");
  const std::vector<FuzzDisk>& disks = run.aDisks;
  StartDisks(root, disks);

  static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
  if (trace) {
    for (size_t k = 0; k < disks.size(); ++k) {
      std::fprintf(stderr, "disk %zu: %s, %zu bytes\n", k + 1,
                   disks[k].eKind == FuzzDisk::Volume ? "volume" : disks[k].eKind == FuzzDisk::NoVolumeFile ? "no volume file" : "no diskette",
                   disks[k].Size());
    }
    std::fprintf(stderr, "faults: %s\n", run.sFaultRules.c_str());
  }
  StartFuzzMachine();
  DosClearFaults();
  DosCloseAll();
  RestoreOperator person(root, disks);
  if (OpenResourceFile("S:\\Mox4Scr.dat") != 0) FuzzFault("no screen resources");
  for (const ExistingFile& file : run.aExisting) MakeExistingFile(root, file);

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

  static SetNames names;
  bool simple = false;
  // A directory holds one disk: a set that goes on past it cannot be read.
  bool clean =
      ReadSetDirectly(disks, run.bFixed ? 1 : static_cast<int>(disks.size()), run.aExisting, run.aKnownSums, names,
                      simple);
  bool complained = person.iBoxes > 0 || (ended && status != 0);
  // Fault rules reach the screen-resource file as well, and a message that
  // cannot be read (or a box without memory) shows no box: under faults
  // only a quiet run is judged, by the files it restored.
  bool faults = !run.sFaultRules.empty() || run.iAllocationFailure != 0;
  if (clean && simple && complained && !faults) FuzzFault("a sound set did not restore quietly");
  if (ended && status == 0) FuzzFault("the restore ended the process with status 0");
  if (!clean && !complained && !faults) FuzzFault("a damaged set restored without a word");

  // Nothing outside the data directory; the disks as they were.
  // Nothing in the data directory but what was there and what the set
  // names: no temporary file left behind; what the set does not name is
  // as it was. A file whose checksum does not match goes beside one of its
  // name that is there already, under the extension BAD.
  static std::string path;
  static std::vector<bool> seen;  // by disk: its folder, its volume file
  seen.assign(2 * gKeptDisks.size(), false);
  ForEachHostEntry(root, [&](const HostEntry& e) -> bool {
    const std::string& rel = e.sPath;
    if (rel.compare(0, 7, "c/DATA/") == 0) {
      // What a directory there holds is the set's to say: it is not read.
      const std::string_view spelling = std::string_view(rel).substr(7);
      if (names.Holds(spelling)) return false;
      if (IsKeptBooksName(std::string(spelling).c_str())) return false;  // the books kept aside
      for (size_t i = 0; i < names.iCount; ++i)
        if (DamagedCopyOf(spelling, names.aNames[i].Name())) return false;
      const ExistingFile* found = nullptr;
      for (const ExistingFile& file : run.aExisting)
        if (SameUpper(file.sName, spelling)) found = &file;  // the last of a name counts
      if (found == nullptr) FuzzFault("a temporary file left in the data directory", Upper(spelling));
      path.assign(root).append("/").append(rel);
      if (!HostFileHolds(path.c_str(), found->sBytes)) FuzzFault("a file the set does not name changed", Upper(spelling));
      return false;
    }
    if (rel == "c" || rel == "c/DATA") return true;
    bool descend = true;
    if (rel.compare(0, 4, "disk") == 0 && DiskEntryAsKept(root, rel, seen, descend)) return descend;
    FuzzFault("the restore wrote outside the data directory", rel);
  });
  if (!AllDisksSeen(seen)) FuzzFault("the restore took away a disk or its volume file");
  // A disk of another backup gives no file a byte.
  if (!run.sForeignMarker.empty()) {
    ForEachHostEntry(root + "/c/DATA", [&](const HostEntry& e) {
      if (e.bDirectory) return;
      std::string bytes = ReadHostFile(root + "/c/DATA/" + e.sPath);
      if (bytes.find(run.sForeignMarker) != std::string::npos) {
        FuzzFault("a disk of another backup gave bytes to a file", e.sPath);
      }
    });
  }
  // A restore without a word restored every file whole.
  if (clean && !complained && !memoryFailed) {
    for (size_t i = 0; i < names.iCount; ++i)
      if (names.aNames[i].bFile) CheckRestoredFile(names.aNames[i].Name(), names.aNames[i].sFile);
  }
  CloseResourceFile();
  DosCloseAll();
  // What the layer kept of this run's directories goes with them, so that
  // a run gives back all it took.
  ForgetDirectoryNames();
}
