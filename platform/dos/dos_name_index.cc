#include "platform/dos/dos_name_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unordered_map>

#include "platform/core/folded_name_set.h"

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_directory_entries.h"

namespace {

// Enough for the data directory, the program directory, the backup target
// and the folders above them; the least used goes first.
constexpr size_t KeptDirectoriesMax = 32;

struct DirectoryStamp {
  dev_t iDevice = 0;
  ino_t iInode = 0;
  off_t lSize = 0;
  struct timespec sModified {};
  struct timespec sChanged {};
};

DirectoryStamp StampOf(const struct stat& st) {
  DirectoryStamp stamp;
  stamp.iDevice = st.st_dev;
  stamp.iInode = st.st_ino;
  stamp.lSize = st.st_size;
  stamp.sModified = st.st_mtim;
  stamp.sChanged = st.st_ctim;
  return stamp;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameStamp(const DirectoryStamp& a, const DirectoryStamp& b) {
  return a.iDevice == b.iDevice && a.iInode == b.iInode && a.lSize == b.lSize &&
         SameTime(a.sModified, b.sModified) && SameTime(a.sChanged, b.sChanged);
}

struct DirectoryNames {
  DirectoryStamp sStamp;
  FoldedNameSet sNames;
  uint64_t lLastUse = 0;
};

std::unordered_map<std::string, DirectoryNames> gKept;
uint64_t gUseClock = 0;
uint64_t gReads = 0;

void AddSpelling(DirectoryNames& kept, std::string_view name) { kept.sNames.Add(name); }

void RemoveSpelling(DirectoryNames& kept, std::string_view name) { kept.sNames.Remove(name); }

// The kept names of dir when they are still those of the directory whose
// status is given; stale ones are dropped.
DirectoryNames* Current(const std::string& dir, const struct stat& dirStatus) {
  auto it = gKept.find(dir);
  if (it == gKept.end()) return nullptr;
  if (!SameStamp(it->second.sStamp, StampOf(dirStatus))) {
    gKept.erase(it);
    return nullptr;
  }
  it->second.lLastUse = ++gUseClock;
  return &it->second;
}

// Reads dir's names afresh. Status first, names after: a change between the
// two leaves a stamp that no longer matches, so the names are read again.
// The entries are read into a buffer kept for the process. A directory that
// cannot be read to its end keeps no names (*error: the host's errno): part
// of a directory is not the directory.
DirectoryNames* ReadNames(const std::string& dir, const struct stat& dirStatus, int* error = nullptr) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return nullptr;
  }
  ++gReads;
  if (gKept.size() >= KeptDirectoriesMax && gKept.find(dir) == gKept.end()) {
    auto oldest = std::min_element(gKept.begin(), gKept.end(), [](const auto& a, const auto& b) {
      return a.second.lLastUse < b.second.lLastUse;
    });
    gKept.erase(oldest);
  }
  DirectoryNames& kept = gKept[dir];
  kept = DirectoryNames{};
  kept.sStamp = StampOf(dirStatus);
  kept.lLastUse = ++gUseClock;
  // A directory's size is about what its names take, or more (an entry
  // holds its name and a header): room for them at once, within reason.
  constexpr off_t ReserveMax = off_t{16} << 20;
  kept.sNames.ReserveBytes(static_cast<size_t>(std::clamp<off_t>(dirStatus.st_size, 0, ReserveMax)));
  alignas(struct dirent64) static char entries[32768];
  bool whole = ForEachEntryName(fd, entries, sizeof entries,
                               [&kept](const char* name, unsigned char) { AddSpelling(kept, name); });
  int readError = errno;
  close(fd);
  if (!whole) {
    gKept.erase(dir);
    if (error != nullptr) *error = readError;
    return nullptr;
  }
  return &kept;
}

// After a change of our own: the names and the directory's new status.
void Restamp(const std::string& dir, DirectoryNames& kept) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    gKept.erase(dir);
    return;
  }
  kept.sStamp = StampOf(st);
}

}  // namespace

bool FindNameInDirectory(const std::string& dir, const struct stat& dirStatus, std::string_view name,
                         std::string& found, struct stat* status, bool* statusTaken, bool exactMissing) {
  if (statusTaken != nullptr) *statusTaken = false;
  DirectoryNames* kept = Current(dir, dirStatus);
  if (kept != nullptr && kept->sNames.Contains(name)) {
    found.assign(name);
    return true;
  }
  // The exact spelling on the host, whatever the kept names say. The
  // buffer is kept for the process: this runs for every name looked up.
  static std::string path;
  path.assign(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  struct stat st;
  if (!exactMissing && lstat(path.c_str(), &st) == 0) {
    if (kept != nullptr) gKept.erase(dir);  // it missed a change
    found.assign(name);
    // What a link leads to is the caller's to find out.
    if (!S_ISLNK(st.st_mode)) {
      if (status != nullptr) *status = st;
      if (statusTaken != nullptr) *statusTaken = true;
    }
    return true;
  }
  if (kept == nullptr) kept = ReadNames(dir, dirStatus);
  if (kept == nullptr) return false;
  // The first in byte order of the spellings held.
  std::string_view first;
  bool any = false;
  kept->sNames.ForEachSpelling(name, [&](std::string_view spelling) {
    if (!any || spelling < first) first = spelling;
    any = true;
  });
  if (any) found.assign(first);
  return any;
}

int ListDirectoryNames(const std::string& dir, const struct stat& dirStatus, PackedNames& names) {
  names.Clear();
  DirectoryNames* kept = Current(dir, dirStatus);
  int error = 0;
  if (kept == nullptr) kept = ReadNames(dir, dirStatus, &error);
  if (kept == nullptr) return DosReadErrorFromErrno(error);
  names.Reserve(kept->sNames.Size(), kept->sNames.Bytes());
  kept->sNames.ForEach([&names](std::string_view name) { names.Add(name); });
  return DosOk;
}

int ListSpellingsOf(const std::string& dir, const struct stat& dirStatus, std::string_view name,
                    PackedNames& names) {
  names.Clear();
  DirectoryNames* kept = Current(dir, dirStatus);
  int error = 0;
  if (kept == nullptr) kept = ReadNames(dir, dirStatus, &error);
  if (kept == nullptr) return DosReadErrorFromErrno(error);
  kept->sNames.ForEachSpelling(name, [&names](std::string_view spelling) { names.Add(spelling); });
  return DosOk;
}

void NoteNameAdded(const std::string& dir, const struct stat& before, const std::string& name) {
  DirectoryNames* kept = Current(dir, before);
  if (kept == nullptr) return;
  AddSpelling(*kept, name);
  Restamp(dir, *kept);
}

void NoteNameRemoved(const std::string& dir, const struct stat& before, const std::string& name) {
  DirectoryNames* kept = Current(dir, before);
  if (kept == nullptr) return;
  RemoveSpelling(*kept, name);
  Restamp(dir, *kept);
}

void NoteNameMoved(const std::string& fromDir, const struct stat& fromBefore, const std::string& fromName,
                   const std::string& toDir, const struct stat& toBefore, const std::string& toName) {
  if (fromDir != toDir) {
    NoteNameRemoved(fromDir, fromBefore, fromName);
    NoteNameAdded(toDir, toBefore, toName);
    return;
  }
  DirectoryNames* kept = Current(fromDir, fromBefore);
  if (kept == nullptr) return;
  RemoveSpelling(*kept, fromName);
  AddSpelling(*kept, toName);
  Restamp(fromDir, *kept);
}

void ForgetDirectoryNames() { gKept.clear(); }

uint64_t DirectoryNameReads() { return gReads; }
