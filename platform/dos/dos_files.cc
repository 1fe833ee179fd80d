// Handles and the calls on them: open, create, read, write, seek, commit,
// close; and the calls on names: delete, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/host_hooks.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_fault_injection.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_space.h"

namespace {

DosOpenFile gOpenFiles[DosMaxOpenFiles];

int FreeSlot() {
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    if (!gOpenFiles[i].bInUse) return i;
  }
  return -1;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A missing file, or the error the resolution gave.
int NeedExisting(int resolved, const DosResolvedPath& r) {
  if (resolved != DosOk) return resolved;
  return r.bExists ? DosOk : DosErrorFileNotFound;
}

int Install(int fd, int access, const DosResolvedPath& r, int* handle) {
  int slot = FreeSlot();
  if (slot < 0) {
    close(fd);
    return DosErrorTooManyOpenFiles;
  }
  DosOpenFile& f = gOpenFiles[slot];
  f = DosOpenFile{};
  f.bInUse = true;
  f.iFd = fd;
  f.iAccess = access;
  f.sHost = r.sHost;
  f.sParentHost = r.sParentHost;
  *handle = DosFirstHandle + slot;
  return DosOk;
}

}  // namespace

DosOpenFile* FindOpenFile(int handle) {
  int slot = handle - DosFirstHandle;
  if (slot < 0 || slot >= DosMaxOpenFiles || !gOpenFiles[slot].bInUse) return nullptr;
  return &gOpenFiles[slot];
}

int DosOpen(const char* path, int access, int* handle) {
  if (handle == nullptr) return DosErrorInvalidFunction;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Open);
  if (fault.iCode != 0) return fault.iCode;
  access &= 7;
  if (access > DosAccessReadWrite) return DosErrorInvalidAccess;
  DosResolvedPath r;
  int result = NeedExisting(ResolveDosPath(path, r), r);
  if (result != DosOk) return result;
  if (S_ISDIR(r.st.st_mode)) return DosErrorAccessDenied;
  if (access != DosAccessRead && IsReadOnly(r.st)) return DosErrorAccessDenied;
  if (FreeSlot() < 0) return DosErrorTooManyOpenFiles;
  int flags = access == DosAccessRead ? O_RDONLY : access == DosAccessWrite ? O_WRONLY : O_RDWR;
  // A pipe or device must not block the open.
  if (!S_ISREG(r.st.st_mode)) flags |= O_NONBLOCK;
  int fd = open(r.sHost.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  if (!S_ISREG(r.st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Install(fd, access, r, handle);
}

int DosCreate(const char* path, uint16_t attributes, int* handle) {
  if (handle == nullptr) return DosErrorInvalidFunction;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Create);
  if (fault.iCode != 0) return fault.iCode;
  if ((attributes & (DosAttrDirectory | DosAttrVolume)) != 0) return DosErrorAccessDenied;
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (r.bIsRoot) return DosErrorAccessDenied;
  if (r.bExists && (S_ISDIR(r.st.st_mode) || IsReadOnly(r.st))) return DosErrorAccessDenied;
  if (FreeSlot() < 0) return DosErrorTooManyOpenFiles;
  int fd = open(r.sHost.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  struct stat st;
  if (fstat(fd, &st) == 0) {
    // A file system that keeps no attributes still gets the read-only bit.
    result = StoreHostDosAttributes(r.sHost, st, static_cast<uint16_t>(attributes | DosAttrArchive));
    if (result != DosOk) {
      close(fd);
      return result;
    }
  }
  if (!r.bExists) {
    // Created under the name as given.
    r.bExists = true;
  }
  return Install(fd, DosAccessReadWrite, r, handle);
}

int DosRead(int handle, void* buffer, uint32_t count, uint32_t* got) {
  if (got != nullptr) *got = 0;
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  if (f->iAccess == DosAccessWrite) return DosErrorAccessDenied;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Read);
  if (fault.iCode != 0) return fault.iCode;
  HostBusy();
  uint32_t total = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (total < count) {
    ssize_t n = read(f->iFd, bytes + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total > 0) break;
      return DosErrorFromErrno(errno, DosErrorReadFault) == DosErrorAccessDenied ? DosErrorAccessDenied
                                                                                 : DosErrorReadFault;
    }
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (got != nullptr) *got = total;
  return DosOk;
}

// Large files are handed to the medium while they are written, 256 KiB
// at a time, so that the flush that finishes them has little left to wait
// for. Nothing waits here.
void StartWriteBack(DosOpenFile& f, int64_t start, int64_t end) {
  constexpr int64_t WriteBackChunk = 256 << 10;
  if (f.lUnflushedStart < 0 || start < f.lUnflushedStart) f.lUnflushedStart = start;
  if (end - f.lUnflushedStart >= WriteBackChunk) {
    sync_file_range(f.iFd, f.lUnflushedStart, end - f.lUnflushedStart, SYNC_FILE_RANGE_WRITE);
    f.lUnflushedStart = end;
  }
}

int DosWrite(int handle, const void* data, uint32_t count, uint32_t* written) {
  if (written != nullptr) *written = 0;
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  if (f->iAccess == DosAccessRead) return DosErrorAccessDenied;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Write);
  if (fault.iCode != 0) return fault.iCode;
  HostBusy();

  off_t position = lseek(f->iFd, 0, SEEK_CUR);
  struct stat st;
  if (position < 0 || fstat(f->iFd, &st) != 0) return DosErrorWriteFault;
  if (count == 0) {
    // DOS sets the file's length to the current position.
    if (S_ISREG(st.st_mode) && ftruncate(f->iFd, position) != 0) return DosErrorFromErrno(errno, DosErrorWriteFault);
    f->bWrote = true;
    return DosOk;
  }

  int64_t fits = count;
  if (S_ISREG(st.st_mode)) {
    int64_t allowance = DosGrowthAllowance(f->sHost);
    if (allowance >= 0) {
      fits = std::min<int64_t>(count, std::max<int64_t>(0, st.st_size + allowance - position));
      if (fits == 0) return DosErrorDiskFull;
    }
  }
  if (fault.bShort) {
    int64_t limit = fault.lShortBytes < 0 ? count / 2 : fault.lShortBytes;
    fits = std::min(fits, limit);
  }

  const auto* bytes = static_cast<const unsigned char*>(data);
  int64_t total = 0;
  while (total < fits) {
    ssize_t n = write(f->iFd, bytes + total, static_cast<size_t>(fits - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total > 0) break;  // what went through is reported as a short write
      int code = DosErrorFromErrno(errno, DosErrorWriteFault);
      return code == DosErrorDiskFull ? DosErrorDiskFull : DosErrorWriteFault;
    }
    if (n == 0) break;
    total += n;
  }
  if (total > 0) f->bWrote = true;
  if (S_ISREG(st.st_mode)) {
    int64_t end = static_cast<int64_t>(position) + total;
    if (end > st.st_size) DosChargeGrowth(f->sHost, end - st.st_size);
    StartWriteBack(*f, static_cast<int64_t>(position), end);
  }
  if (written != nullptr) *written = static_cast<uint32_t>(total);
  return DosOk;
}

int DosSeek(int handle, int32_t offset, int origin, uint32_t* position) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Seek);
  if (fault.iCode != 0) return fault.iCode;
  int64_t base = 0;
  if (origin == DosSeekCurrent) {
    off_t current = lseek(f->iFd, 0, SEEK_CUR);
    if (current < 0) return DosErrorSeek;
    base = current;
  } else if (origin == DosSeekEnd) {
    struct stat st;
    if (fstat(f->iFd, &st) != 0) return DosErrorSeek;
    base = st.st_size;
  } else if (origin != DosSeekStart) {
    return DosErrorInvalidFunction;
  }
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFll) return DosErrorSeek;
  if (lseek(f->iFd, static_cast<off_t>(target), SEEK_SET) < 0) return DosErrorSeek;
  if (position != nullptr) *position = static_cast<uint32_t>(target);
  return DosOk;
}

int DosCommitData(int handle) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Commit);
  if (fault.iCode != 0) return fault.iCode;
  if (fsync(f->iFd) != 0 && errno != EINVAL && errno != EROFS) return DosErrorWriteFault;
  return DosOk;
}

int DosCommit(int handle) {
  int result = DosCommitData(handle);
  if (result != DosOk) return result;
  DosOpenFile* f = FindOpenFile(handle);
  int dir = open(f->sParentHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return DosOk;
}

int DosClose(int handle) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Close);
  int result = close(f->iFd) == 0 ? DosOk : DosErrorWriteFault;
  if (f->bWrote) MarkHostFileArchived(f->sHost);
  *f = DosOpenFile{};
  return fault.iCode != 0 ? fault.iCode : result;
}

void DosCloseAll() {
  for (DosOpenFile& f : gOpenFiles) {
    if (f.bInUse) close(f.iFd);
    f = DosOpenFile{};
  }
}

int DosDelete(const char* path) {
  DosResolvedPath r;
  int result = NeedExisting(ResolveDosPath(path, r), r);
  if (result != DosOk) return result;
  if (r.bIsRoot || S_ISDIR(r.st.st_mode) || IsReadOnly(r.st)) return DosErrorAccessDenied;
  if (unlink(r.sHost.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  return DosOk;
}

int DosRename(const char* oldPath, const char* newPath) {
  DosResolvedPath from, to;
  int result = NeedExisting(ResolveDosPath(oldPath, from), from);
  if (result != DosOk) return result;
  result = ResolveDosPath(newPath, to);
  if (result != DosOk) return result;
  if (from.cDrive != to.cDrive) return DosErrorNotSameDevice;
  if (from.bIsRoot || to.bIsRoot) return DosErrorAccessDenied;
  std::string target = to.sHost;
  if (to.bExists) {
    // Only a change of case of the same entry may "replace" it.
    bool sameEntry = to.st.st_dev == from.st.st_dev && to.st.st_ino == from.st.st_ino &&
                     to.sParentHost == from.sParentHost;
    if (!sameEntry) return DosErrorAccessDenied;
    // The resolution found the old spelling; rename to the one given.
    std::string given = newPath;
    std::string::size_type cut = given.find_last_of("\\/");
    std::string name = cut == std::string::npos ? given.substr(given.find(':') == 1 ? 2 : 0) : given.substr(cut + 1);
    target = to.sParentHost + (to.sParentHost == "/" ? "" : "/") + name;
    if (target == from.sHost) return DosOk;
  }
  if (rename(from.sHost.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  return DosOk;
}

int DosReplace(const char* sourcePath, const char* targetPath) {
  DosResolvedPath from, to;
  int result = NeedExisting(ResolveDosPath(sourcePath, from), from);
  if (result != DosOk) return result;
  result = ResolveDosPath(targetPath, to);
  if (result != DosOk) return result;
  if (from.cDrive != to.cDrive) return DosErrorNotSameDevice;
  if (from.bIsRoot || to.bIsRoot || S_ISDIR(from.st.st_mode)) return DosErrorAccessDenied;
  if (to.bExists && S_ISDIR(to.st.st_mode)) return DosErrorAccessDenied;
  if (to.bExists && to.st.st_dev == from.st.st_dev && to.st.st_ino == from.st.st_ino) return DosOk;
  if (rename(from.sHost.c_str(), to.sHost.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  return DosOk;
}
