// Handles and the calls on them: open, create, read, write, seek, commit,
// close; and the calls on names: delete, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/core/host_hooks.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_fault_injection.h"
#include "platform/dos/dos_file_info.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_space.h"

namespace {

int FreeSlot() {
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    if (!slots[i].bInUse) return i;
  }
  return -1;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A missing file, or the error the resolution gave.
int NeedExisting(int resolved, const DosResolvedPath& r) {
  if (resolved != DosOk) return resolved;
  return r.bExists ? DosOk : DosErrorFileNotFound;
}

// st: the open file's own status. The resolution's paths move to the slot.
int Install(int fd, int access, DosResolvedPath& r, const struct stat& st, int* handle) {
  int slot = FreeSlot();
  if (slot < 0) {
    close(fd);
    return DosErrorTooManyOpenFiles;
  }
  DosOpenFile& f = OpenFileSlots()[slot];
  EmptySlot(f);
  f.bInUse = true;
  f.iFd = fd;
  f.iAccess = access;
  f.bRegular = S_ISREG(st.st_mode);
  f.iDevice = st.st_dev;
  f.iInode = st.st_ino;
  f.lSize = f.bRegular ? st.st_size : 0;
  f.buffers.Start(fd, f.lSize);
  f.sHost = std::move(r.sHost);
  f.sParentHost = std::move(r.sParentHost);
  *handle = DosFirstHandle + slot;
  return DosOk;
}

// The open itself, of the file r found (access already checked). info, when
// given, gets the status of the file opened.
int OpenResolved(DosResolvedPath& r, int access, int* handle, DosFileInfo* info) {
  if (S_ISDIR(r.st.st_mode)) return DosErrorAccessDenied;
  if (access != DosAccessRead && IsReadOnly(r.st)) return DosErrorAccessDenied;
  if (FreeSlot() < 0) return DosErrorTooManyOpenFiles;
  int flags = access == DosAccessRead ? O_RDONLY : access == DosAccessWrite ? O_WRONLY : O_RDWR;
  // A pipe or device must not block the open.
  if (!S_ISREG(r.st.st_mode)) flags |= O_NONBLOCK;
  // Another handle's held writes belong in what this one reads.
  DosGateStatus(r.sHost, r.st);
  int fd = open(r.sHost.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  if (!S_ISREG(r.st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st;
  if (fstat(fd, &st) != 0) st = r.st;
  if (info != nullptr) *info = HostFileInfo(r.sHost, st, r.sName, r.cDrive);
  return Install(fd, access, r, st, handle);
}

}  // namespace

int DosOpen(const char* path, int access, int* handle) {
  if (handle == nullptr) return DosErrorInvalidFunction;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Open);
  if (fault.iCode != 0) return fault.iCode;
  access &= 7;
  if (access > DosAccessReadWrite) return DosErrorInvalidAccess;
  DosResolvedPath r;
  int result = NeedExisting(ResolveDosPath(path, r), r);
  if (result != DosOk) return result;
  return OpenResolved(r, access, handle, nullptr);
}

int DosOpenWithStatus(const char* path, int access, int* handle, DosFileInfo* info, bool* found) {
  if (found != nullptr) *found = false;
  if (handle == nullptr || info == nullptr || found == nullptr) return DosErrorInvalidFunction;
  DosTellCallHook("status", path != nullptr ? path : "");
  access &= 7;
  if (access > DosAccessReadWrite) return DosErrorInvalidAccess;
  DosResolvedPath r;
  int result = NeedExisting(ResolveDosPath(path, r), r);
  if (result != DosOk) return result;
  // Held writes go first, as for the status alone.
  if (!DosGateStatus(r.sHost, r.st)) return DosErrorFileNotFound;
  *info = HostFileInfo(r.sHost, r.st, r.sName, r.cDrive);
  *found = true;
  if (!S_ISREG(r.st.st_mode)) return DosErrorAccessDenied;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Open);
  if (fault.iCode != 0) return fault.iCode;
  return OpenResolved(r, access, handle, info);
}

namespace {

// Creates or truncates (DosCreate), or creates new only (DosCreateNew).
int CreateHostFile(const char* path, uint16_t attributes, bool newOnly, int* handle) {
  if (handle == nullptr) return DosErrorInvalidFunction;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Create);
  if (fault.iCode != 0) return fault.iCode;
  if ((attributes & (DosAttrDirectory | DosAttrVolume)) != 0) return DosErrorAccessDenied;
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (r.bIsRoot) return DosErrorAccessDenied;
  if (newOnly && r.bExists) return DosErrorFileExists;
  if (r.bExists && (S_ISDIR(r.st.st_mode) || IsReadOnly(r.st))) return DosErrorAccessDenied;
  if (FreeSlot() < 0) return DosErrorTooManyOpenFiles;
  if (r.bExists) DosGateFile(r.st);
  // A new file: the kernel makes the name ours or refuses, and a link
  // planted under it (found by the resolution or made since) is never
  // followed.
  int flags = newOnly ? O_CREAT | O_EXCL | O_NOFOLLOW : O_CREAT | O_TRUNC;
  // A new file only: for this user alone until the caller gives it more.
  int fd = open(r.sHost.c_str(), O_RDWR | flags | O_CLOEXEC | O_NOCTTY, newOnly ? 0600 : 0666);
  if (fd < 0) {
    if (newOnly && errno == EEXIST) return DosErrorFileExists;
    return DosErrorFromErrno(errno, DosErrorAccessDenied);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return DosErrorGeneralFailure;
  }
  // A new file without stored attributes reads as archive only, which is
  // what a plain create gives it; anything else is stored. A file system
  // that keeps no attributes still gets the read-only bit.
  bool plainNewFile = !r.bExists && (attributes & ~DosAttrArchive) == 0 && (st.st_mode & S_IWUSR) != 0;
  if (!plainNewFile) {
    result = StoreHostDosAttributes(r.sHost, st, static_cast<uint16_t>(attributes | DosAttrArchive));
    if (result != DosOk) {
      close(fd);
      return result;
    }
  }
  if (!r.bExists) {
    // Created under the name as given.
    NoteNameAdded(r.sParentHost, r.stParent, r.sName);  // searched: seen by the resolution
    r.bExists = true;
  }
  result = Install(fd, DosAccessReadWrite, r, st, handle);
  if (result == DosOk) FindOpenFile(*handle)->bArchiveKnown = true;
  return result;
}

}  // namespace

int DosCreate(const char* path, uint16_t attributes, int* handle) {
  return CreateHostFile(path, attributes, false, handle);
}

int DosCreateNew(const char* path, uint16_t attributes, int* handle) {
  return CreateHostFile(path, attributes, true, handle);
}

int DosRead(int handle, void* buffer, uint32_t count, uint32_t* got) {
  if (got != nullptr) *got = 0;
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  if (f->iAccess == DosAccessWrite) return DosErrorAccessDenied;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Read);
  if (fault.iCode != 0) return fault.iCode;
  HostBusy();
  auto* bytes = static_cast<unsigned char*>(buffer);
  uint32_t total = 0;
  if (f->bRegular) {
    // Held writes to this file, through any handle, belong in what is read.
    DosGateRead(*f);
    int64_t n = 0;
    int result = f->buffers.Read(f->lPosition, f->lSize, bytes, count, &n);
    if (result != DosOk) return result;
    total = static_cast<uint32_t>(n);
  }
  while (!f->bRegular && total < count) {
    ssize_t n = read(f->iFd, bytes + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total > 0) break;
      return DosReadErrorFromErrno(errno);
    }
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (f->bRegular) f->lPosition += total;
  if (got != nullptr) *got = total;
  return DosOk;
}

namespace {

// Devices and pipes: written straight through, where the host keeps the
// position.
int WriteToDevice(DosOpenFile& f, const void* data, uint32_t count, const DosFaultOutcome& fault,
                  uint32_t* written) {
  int64_t fits = count;
  if (fault.bShort) fits = std::min<int64_t>(fits, fault.lShortBytes < 0 ? count / 2 : fault.lShortBytes);
  const auto* bytes = static_cast<const unsigned char*>(data);
  int64_t total = 0;
  while (total < fits) {
    ssize_t n = write(f.iFd, bytes + total, static_cast<size_t>(fits - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total > 0) break;
      int code = DosErrorFromErrno(errno, DosErrorWriteFault);
      return code == DosErrorDiskFull ? DosErrorDiskFull : DosErrorWriteFault;
    }
    if (n == 0) break;
    total += n;
  }
  if (total > 0) {
    f.bWrote = true;
    f.bAttributesGiven = false;
  }
  if (written != nullptr) *written = static_cast<uint32_t>(total);
  return DosOk;
}

}  // namespace

int DosWrite(int handle, const void* data, uint32_t count, uint32_t* written) {
  if (written != nullptr) *written = 0;
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  if (f->iAccess == DosAccessRead) return DosErrorAccessDenied;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Write);
  if (fault.iCode != 0) return fault.iCode;
  HostBusy();
  if (f->iDeferredError != 0) return TakeDeferredError(*f);
  if (!f->bRegular) return WriteToDevice(*f, data, count, fault, written);
  DosGateWrite(*f);

  int64_t position = f->lPosition;
  if (count == 0) {
    // DOS sets the file's length to the current position.
    int flushed = DosGateOwn(*f, DosOwnStep::Truncate);
    if (flushed != DosOk) return flushed;
    if (ftruncate(f->iFd, position) != 0) return DosErrorFromErrno(errno, DosErrorWriteFault);
    f->lSize = position;
    f->buffers.SetHostSize(position);
    f->bWrote = true;
    f->bAttributesGiven = false;
    return DosOk;
  }

  int64_t fits = count;
  int64_t allowance = DosGrowthAllowance(f->sHost);
  if (allowance >= 0) {
    fits = std::min<int64_t>(count, std::max<int64_t>(0, f->lSize + allowance - position));
    if (fits == 0) return DosErrorDiskFull;
  }
  if (fault.bShort) {
    int64_t limit = fault.lShortBytes < 0 ? count / 2 : fault.lShortBytes;
    fits = std::min(fits, limit);
  }

  int64_t total = 0;
  int result = f->buffers.Write(position, static_cast<const unsigned char*>(data), fits, allowance >= 0, &total);
  if (result != DosOk) return result;
  if (total > 0) {
    f->bWrote = true;
    f->bAttributesGiven = false;
  }
  int64_t end = position + total;
  f->lPosition = end;
  if (end > f->lSize) {
    DosChargeGrowth(f->sHost, end - f->lSize);
    f->lSize = end;
  }
  if (written != nullptr) *written = static_cast<uint32_t>(total);
  return DosOk;
}

int DosSeek(int handle, int32_t offset, int origin, uint32_t* position) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Seek);
  if (fault.iCode != 0) return fault.iCode;
  if (origin != DosSeekStart && origin != DosSeekCurrent && origin != DosSeekEnd) return DosErrorInvalidFunction;
  if (f->bRegular) DosGateOwn(*f, DosOwnStep::Seek);
  int64_t base = 0;
  if (origin == DosSeekCurrent) {
    if (f->bRegular) {
      base = f->lPosition;
    } else {
      off_t current = lseek(f->iFd, 0, SEEK_CUR);
      if (current < 0) return DosErrorSeek;
      base = current;
    }
  } else if (origin == DosSeekEnd) {
    struct stat st;
    if (fstat(f->iFd, &st) != 0) return DosErrorSeek;
    base = st.st_size;
  }
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFll) return DosErrorSeek;
  if (f->bRegular) {
    if (target != f->lPosition) f->buffers.Moved();
    f->lPosition = target;
  } else if (lseek(f->iFd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return DosErrorSeek;
  }
  if (position != nullptr) *position = static_cast<uint32_t>(target);
  return DosOk;
}

int DosCommitData(int handle) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Commit);
  if (fault.iCode != 0) return fault.iCode;
  int flushed = DosGateOwn(*f, DosOwnStep::Commit);
  if (flushed != DosOk) return flushed;
  if (f->iDeferredError != 0) return TakeDeferredError(*f);
  if (fsync(f->iFd) == 0) {
    f->buffers.Flushed();  // all of it is on the medium: a close has nothing to start
  } else if (errno == ENOSPC || errno == EDQUOT) {
    return DosErrorDiskFull;  // the medium had no room for what was written
  } else if (errno != EINVAL && errno != EROFS) {
    return DosErrorWriteFault;
  }
  return DosOk;
}

namespace {

// The names a directory holds go to the medium: a directory that cannot be
// flushed is a failed flush (file systems that cannot flush one say so with
// EINVAL).
int FlushDirectory(const std::string& hostDir) {
  int dir = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return DosOk;
  bool failed = fsync(dir) != 0 && errno != EINVAL && errno != EROFS;
  close(dir);
  return failed ? DosErrorWriteFault : DosOk;
}

}  // namespace

int DosCommit(int handle) {
  int result = DosCommitData(handle);
  if (result != DosOk) return result;
  // The name is part of what is flushed.
  return FlushDirectory(FindOpenFile(handle)->sParentHost);
}

int DosCommitName(const char* path) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Commit);
  if (fault.iCode != 0) return fault.iCode;
  DosResolvedPath r;
  int result = NeedExisting(ResolveDosPath(path, r), r);
  if (result != DosOk) return result;
  if (!S_ISREG(r.st.st_mode)) return DosErrorAccessDenied;
  return FlushDirectory(r.sParentHost);
}

int DosClose(int handle) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Close);
  int flushed = DosGateOwn(*f, DosOwnStep::Close);
  if (flushed == DosOk && f->iDeferredError != 0) flushed = TakeDeferredError(*f);
  int result = close(f->iFd) == 0 ? flushed : DosErrorWriteFault;
  if (f->bWrote && !f->bArchiveKnown && !f->bAttributesGiven) MarkHostFileArchived(f->sHost);
  EmptySlot(*f);
  return fault.iCode != 0 ? fault.iCode : result;
}

// A slot not in use was emptied when it was let go (and is again when it
// is taken), so only the open ones are seen to.
void DosCloseAll() {
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    DosOpenFile& f = slots[i];
    if (!f.bInUse) continue;
    DosGateOwn(f, DosOwnStep::CloseAll);
    close(f.iFd);
    EmptySlot(f);
  }
}

int DosDelete(const char* path) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Delete);
  if (fault.iCode != 0) return fault.iCode;
  DosResolvedPath r;
  int result = NeedExisting(ResolveDosPath(path, r), r);
  if (result != DosOk) return result;
  if (r.bIsRoot || S_ISDIR(r.st.st_mode) || IsReadOnly(r.st)) return DosErrorAccessDenied;
  ParentStatusOf(r);  // as it stands before the change
  if (unlink(r.sHost.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  NoteNameRemoved(r.sParentHost, r.stParent, r.sName);
  return DosOk;
}

int DosDeleteName(const char* path) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Delete);
  if (fault.iCode != 0) return fault.iCode;
  DosResolvedPath r;
  int result = NeedExisting(ResolveDosPath(path, r), r);
  if (result != DosOk) return result;
  if (r.bIsRoot || S_ISDIR(r.st.st_mode)) return DosErrorAccessDenied;
  if (unlink(r.sHost.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  NoteNameRemoved(r.sParentHost, r.stParent, r.sName);
  return DosOk;
}

int DosRename(const char* oldPath, const char* newPath) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Rename);
  if (fault.iCode != 0) return fault.iCode;
  DosHostStatuses statuses;
  DosResolvedPath from, to;
  int result = NeedExisting(ResolveDosPath(oldPath, from, statuses), from);
  if (result != DosOk) return result;
  result = ResolveDosPath(newPath, to, statuses);
  if (result != DosOk) return result;
  if (from.cDrive != to.cDrive) return DosErrorNotSameDevice;
  if (from.bIsRoot || to.bIsRoot) return DosErrorAccessDenied;
  std::string target = to.sHost;
  std::string targetName = to.sName;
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
    targetName = name;
    if (target == from.sHost) return DosOk;
  }
  ParentStatusOf(from);  // as they stand before the change
  ParentStatusOf(to);
  if (rename(from.sHost.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  NoteNameMoved(from.sParentHost, from.stParent, from.sName, to.sParentHost, to.stParent, targetName);
  return DosOk;
}

int DosLink(const char* existingPath, const char* newPath) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Link);
  if (fault.iCode != 0) return fault.iCode;
  DosHostStatuses statuses;
  DosResolvedPath from, to;
  int result = NeedExisting(ResolveDosPath(existingPath, from, statuses), from);
  if (result != DosOk) return result;
  result = ResolveDosPath(newPath, to, statuses);
  if (result != DosOk) return result;
  if (from.cDrive != to.cDrive) return DosErrorNotSameDevice;
  if (from.bIsRoot || to.bIsRoot || !S_ISREG(from.st.st_mode)) return DosErrorAccessDenied;
  if (to.bExists) return DosErrorFileExists;
  // The bytes held for the file reach it first: the new name shows them.
  DosGateFile(from.st);
  if (link(from.sHost.c_str(), to.sHost.c_str()) != 0) {
    if (errno == EXDEV) return DosErrorNotSameDevice;
    if (errno == EEXIST) return DosErrorFileExists;
    return DosErrorFromErrno(errno, DosErrorAccessDenied);
  }
  NoteNameAdded(to.sParentHost, to.stParent, to.sName);
  return DosOk;
}

int DosReplace(const char* sourcePath, const char* targetPath) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Replace);
  if (fault.iCode != 0) return fault.iCode;
  DosHostStatuses statuses;
  DosResolvedPath from, to;
  int result = NeedExisting(ResolveDosPath(sourcePath, from, statuses), from);
  if (result != DosOk) return result;
  result = ResolveDosPath(targetPath, to, statuses);
  if (result != DosOk) return result;
  if (from.cDrive != to.cDrive) return DosErrorNotSameDevice;
  if (from.bIsRoot || to.bIsRoot || S_ISDIR(from.st.st_mode)) return DosErrorAccessDenied;
  if (to.bExists && S_ISDIR(to.st.st_mode)) return DosErrorAccessDenied;
  if (to.bExists && to.st.st_dev == from.st.st_dev && to.st.st_ino == from.st.st_ino) return DosOk;
  ParentStatusOf(from);  // as they stand before the change
  ParentStatusOf(to);
  if (rename(from.sHost.c_str(), to.sHost.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  NoteNameMoved(from.sParentHost, from.stParent, from.sName, to.sParentHost, to.stParent, to.sName);
  return DosOk;
}
