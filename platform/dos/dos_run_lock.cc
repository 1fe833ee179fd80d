// Run locks on directories (see dos.h): a lock file held with an fcntl
// write lock, or flock on the directory where no lock file can be used.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/core/process_exit.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace {

constexpr const char* LockFileName = "KOP4LOCK.$$$";
constexpr int LockFileAttempts = 8;

struct RunLock {
  int iUsers = 0;          // 0: the slot is free
  int iFd = -1;
  bool bLockFile = false;  // iFd is the lock file (else the directory)
  dev_t iDirDevice = 0;
  ino_t iDirInode = 0;
  std::string sLockPath;
};

std::vector<RunLock> gLocks;  // handle n is slot n - 1

enum class Outcome { Taken, Busy, Unusable };

bool LockedElsewhere(int error) { return error == EAGAIN || error == EACCES || error == EWOULDBLOCK; }

// An fcntl write lock over the whole file, never waiting.
int WriteLockWhole(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  if (errno != EINVAL) return errno;
  // No open file description locks here: the process lock does the same
  // for a file this process opens once.
  whole.l_pid = 0;
  return fcntl(fd, F_SETLK, &whole) == 0 ? 0 : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Who may open the lock file: those who may write the books.
struct LockFileAccess {
  mode_t iPermissions = 0660;
  gid_t iGroup = static_cast<gid_t>(-1);
};

Outcome LockWithFile(const std::string& path, const LockFileAccess& access, int* fdOut) {
  // A file found open to more users than the lock should be, held locked
  // while the new one is made under its name.
  int replaced = -1;
  auto finish = [&](Outcome outcome) {
    if (replaced >= 0) close(replaced);
    return outcome;
  };
  constexpr int Flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  for (int attempt = 0; attempt < LockFileAttempts; ++attempt) {
    int fd = open(path.c_str(), Flags | O_CREAT | O_EXCL, access.iPermissions);
    bool made = fd >= 0;
    bool found = !made && errno == EEXIST;
    if (found) fd = open(path.c_str(), Flags);
    if (fd < 0) {
      // A link is never a lock file of ours: it goes, and the file is made.
      if (errno == ELOOP && unlink(path.c_str()) == 0) continue;
      // Removed by the run before as this one looked.
      if (errno == ENOENT) continue;
      // A lock file as this version makes it that this user may not open
      // is one of those who may write the books: whether a run of theirs
      // holds it cannot be told, and the directory's own lock is not what
      // their runs take.
      struct stat named;
      if (found && errno == EACCES && lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
          (named.st_mode & 0777 & ~access.iPermissions) == 0) {
        return finish(Outcome::Busy);
      }
      return finish(Outcome::Unusable);
    }
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return finish(Outcome::Unusable);
    }
    if (made) {
      // Exactly these bits, whatever the umask, and the books' group.
      if (access.iGroup != static_cast<gid_t>(-1)) fchown(fd, static_cast<uid_t>(-1), access.iGroup);
      fchmod(fd, access.iPermissions);
    }
    int error = WriteLockWhole(fd);
    if (error != 0) {
      close(fd);
      return finish(LockedElsewhere(error) ? Outcome::Busy : Outcome::Unusable);
    }
    struct stat named;
    if (lstat(path.c_str(), &named) == 0 && SameFile(named, held)) {
      if (made || (held.st_mode & 0777 & ~access.iPermissions) == 0) {
        *fdOut = fd;
        return finish(Outcome::Taken);
      }
      // Open to more users than it should be: whoever opened it then could
      // hold it whenever he liked. Locked now, it is removed and made anew;
      // a run that opened it meanwhile finds it no longer named and looks
      // again, and meets the new one.
      if (unlink(path.c_str()) != 0) {
        close(fd);
        return finish(Outcome::Unusable);
      }
      if (replaced >= 0) close(replaced);
      replaced = fd;
      continue;
    }
    // The run before removed the file as this one opened it: lock the name
    // as it is now.
    close(fd);
  }
  return finish(Outcome::Unusable);
}

Outcome LockDirectoryItself(const std::string& hostDir, int* fdOut) {
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Outcome::Unusable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    return LockedElsewhere(error) ? Outcome::Busy : Outcome::Unusable;
  }
  *fdOut = fd;
  return Outcome::Taken;
}

void Release(RunLock& lock) {
  if (lock.bLockFile) {
    // Removed while still locked, and only while the name is still ours.
    struct stat held, named;
    if (fstat(lock.iFd, &held) == 0 && lstat(lock.sLockPath.c_str(), &named) == 0 && SameFile(held, named)) {
      unlink(lock.sLockPath.c_str());
    }
  }
  close(lock.iFd);
  lock = RunLock{};
}

void ReleaseAll() {
  for (RunLock& lock : gLocks) {
    if (lock.iUsers > 0) Release(lock);
  }
}

}  // namespace

int DosLockDirectory(const char* path, int* lock, const DosAccess* lockAccess) {
  if (lock == nullptr) return DosErrorInvalidFunction;
  *lock = 0;
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (!r.bExists) return DosErrorPathNotFound;
  if (!S_ISDIR(r.st.st_mode)) return DosErrorAccessDenied;
  for (size_t i = 0; i < gLocks.size(); ++i) {
    RunLock& held = gLocks[i];
    if (held.iUsers > 0 && held.iDirDevice == r.st.st_dev && held.iDirInode == r.st.st_ino) {
      ++held.iUsers;
      *lock = static_cast<int>(i) + 1;
      return DosOk;
    }
  }
  RunLock taken;
  taken.iDirDevice = r.st.st_dev;
  taken.iDirInode = r.st.st_ino;
  taken.sLockPath = r.sHost + (r.sHost == "/" ? "" : "/") + LockFileName;
  LockFileAccess access;
  if (lockAccess != nullptr) {
    access.iPermissions = static_cast<mode_t>(lockAccess->iPermissions & 0777);
    if (lockAccess->lGroup >= 0) access.iGroup = static_cast<gid_t>(lockAccess->lGroup);
  }
  Outcome outcome = LockWithFile(taken.sLockPath, access, &taken.iFd);
  taken.bLockFile = outcome == Outcome::Taken;
  if (outcome == Outcome::Unusable) outcome = LockDirectoryItself(r.sHost, &taken.iFd);
  if (outcome == Outcome::Busy) return DosErrorLockViolation;
  if (outcome == Outcome::Unusable) return DosOk;

  static bool releaseAtExit = false;
  if (!releaseAtExit) {
    AtProcessExit(&ReleaseAll);
    releaseAtExit = true;
  }
  taken.iUsers = 1;
  size_t slot = 0;
  while (slot < gLocks.size() && gLocks[slot].iUsers > 0) ++slot;
  if (slot == gLocks.size()) gLocks.emplace_back();
  gLocks[slot] = taken;
  *lock = static_cast<int>(slot) + 1;
  return DosOk;
}

void DosUnlockDirectory(int lock) {
  if (lock < 1 || lock > static_cast<int>(gLocks.size())) return;
  RunLock& held = gLocks[static_cast<size_t>(lock - 1)];
  if (held.iUsers == 0) return;
  if (--held.iUsers == 0) Release(held);
}
