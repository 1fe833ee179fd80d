#include "platform/dos/dos_space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_fault_injection.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_directory_entries.h"

namespace {

constexpr int MaxDepth = 64;
constexpr int64_t BytesPerSector = 512;
constexpr int64_t MaxClusters = 0xFFFF;
constexpr int64_t MaxSectorsPerCluster = 64;

// Bytes held by the regular files under the directory name in parent (a
// directory descriptor, or AT_FDCWD). This runs for every write to a drive
// of a stated capacity: each name is looked at from its own directory. A
// file with more than one name counts once (seen: those met already).
int64_t BytesUsedUnder(int parent, const char* name, int depth, std::vector<std::pair<dev_t, ino_t>>& seen) {
  if (depth > MaxDepth) return 0;
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  int64_t total = 0;
  alignas(struct dirent64) char entries[4096];
  ForEachEntryName(fd, entries, sizeof entries, [&](const char* entry, unsigned char) {
    struct stat st;
    if (fstatat(fd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
      std::pair<dev_t, ino_t> file(st.st_dev, st.st_ino);
      if (std::find(seen.begin(), seen.end(), file) != seen.end()) return;
      seen.push_back(file);
    }
    if (S_ISREG(st.st_mode)) total += st.st_size;
    else if (S_ISDIR(st.st_mode)) total += BytesUsedUnder(fd, entry, depth + 1, seen);
  });
  close(fd);
  return total;
}

int64_t BytesUsedUnder(const std::string& dir) {
  std::vector<std::pair<dev_t, ino_t>> seen;
  return BytesUsedUnder(AT_FDCWD, dir.c_str(), 0, seen);
}

// Free and total bytes of the drive or file system holding a host path.
int MeasureSpace(const std::string& hostPath, int64_t& freeBytes, int64_t& totalBytes) {
  struct statvfs vfs;
  if (statvfs(hostPath.c_str(), &vfs) != 0) return DosErrorFromErrno(errno, DosErrorGeneralFailure);
  freeBytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  totalBytes = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
  char letter = DriveOfHostPath(hostPath);
  if (letter != 0) {
    const DriveMapping* drive = FindDrive(letter);
    if (drive != nullptr && drive->lCapacity >= 0) {
      int64_t used = BytesUsedUnder(drive->sHostDir);
      freeBytes = std::min(freeBytes, std::max<int64_t>(0, drive->lCapacity - used));
      totalBytes = drive->lCapacity;
    }
    int64_t budget = DosFaultGrowthBudget(letter);
    if (budget >= 0) freeBytes = std::min(freeBytes, budget);
  }
  return DosOk;
}

// The host directory to measure for a DOS path: the path itself, or the
// directory that would hold it.
int HostPathToMeasure(const char* path, std::string& host) {
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  host = r.bExists ? r.sHost : r.sParentHost;
  return DosOk;
}

}  // namespace

int64_t DosGrowthAllowance(const std::string& hostPath) {
  char letter = DriveOfHostPath(hostPath);
  if (letter == 0) return -1;
  int64_t allowance = -1;
  const DriveMapping* drive = FindDrive(letter);
  // Bytes held for writing take their room already.
  if (drive != nullptr && drive->lCapacity >= 0) {
    int64_t used = BytesUsedUnder(drive->sHostDir) + DosHeldGrowthOnDrive(letter);
    allowance = std::max<int64_t>(0, drive->lCapacity - used);
  }
  int64_t budget = DosFaultGrowthBudget(letter);
  if (budget >= 0) allowance = allowance < 0 ? budget : std::min(allowance, budget);
  return allowance;
}

void DosChargeGrowth(const std::string& hostPath, int64_t bytes) {
  char letter = DriveOfHostPath(hostPath);
  if (letter != 0) DosFaultChargeGrowth(letter, bytes);
}

namespace {

// The free and total bytes where a DOS path lies, with every held write
// handed to the host first.
int MeasurePath(const char* path, int64_t& freeBytes, int64_t& totalBytes) {
  DosGateAll();
  std::string host;
  int result = HostPathToMeasure(path, host);
  if (result != DosOk) return result;
  return MeasureSpace(host, freeBytes, totalBytes);
}

}  // namespace

int DosGetFreeBytes(const char* path, int64_t* bytes) {
  int64_t freeBytes = 0, totalBytes = 0;
  int result = MeasurePath(path, freeBytes, totalBytes);
  if (result == DosOk && bytes != nullptr) *bytes = freeBytes;
  return result;
}

int DosGetPathFreeSpace(const char* path, DosDiskSpace* space) {
  int64_t freeBytes = 0, totalBytes = 0;
  int result = MeasurePath(path, freeBytes, totalBytes);
  if (result != DosOk) return result;
  // The smallest cluster that keeps the cluster count within 16 bits; beyond
  // 64 sectors a cluster the counts stop at their limit (just under 2 GiB).
  int64_t sectorsPerCluster = 1;
  while (sectorsPerCluster < MaxSectorsPerCluster && totalBytes / (BytesPerSector * sectorsPerCluster) > MaxClusters) {
    sectorsPerCluster *= 2;
  }
  int64_t clusterBytes = BytesPerSector * sectorsPerCluster;
  if (space != nullptr) {
    space->iBytesPerSector = static_cast<uint16_t>(BytesPerSector);
    space->iSectorsPerCluster = static_cast<uint16_t>(sectorsPerCluster);
    space->iAvailableClusters = static_cast<uint16_t>(std::min(MaxClusters, freeBytes / clusterBytes));
    space->iTotalClusters = static_cast<uint16_t>(std::min(MaxClusters, totalBytes / clusterBytes));
  }
  return DosOk;
}

int DosGetFreeSpace(int drive, DosDiskSpace* space) {
  if (drive == 0) return DosGetPathFreeSpace(".", space);
  if (drive < 1 || drive > 26) return DosErrorInvalidDrive;
  char path[4] = {static_cast<char>('A' + drive - 1), ':', '\\', '\0'};
  if (FindDrive(path[0]) == nullptr) return DosErrorInvalidDrive;
  return DosGetPathFreeSpace(path, space);
}
