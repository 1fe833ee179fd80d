/*
 * Locks the data directory and, when IsFixedTarget says so, the run state's drive directory, and
 * keeps both lock numbers until the run ends. The files' access is read before the locks are taken
 * and kept for DataAccessFoundAtLock. Stale temporaries are removed only after the locking has
 * succeeded.
 */
#include "backup/run_locks.h"

#include <string>

#include "backup/engine_state.h"
#include "backup/file_access.h"
#include "backup/temporary_file.h"
#include "messages/message_box.h"
#include "platform/dos/dos.h"

namespace {

int gDataLock = 0;
int gTargetLock = 0;
bool gLocked = false;
std::string gLockedDirectory;
DosAccess gDataAccess;

bool Lock(const char* directory, const DosAccess& access, int* lock) {
  // Only a lock violation refuses the run; any other result, other errors included, lets it go on.
  if (DosLockDirectory(directory, lock, &access) != DosErrorLockViolation) return true;
  *lock = 0;
  ShowMessageWith(660, directory);
  return false;
}

}  // namespace

bool LockRunDirectories(const char* directory) {
  const char* target = gEngineState.caDrive;
  bool fixed = IsFixedTarget(target);
  // Only those who may write the books may open the lock files.
  gDataAccess = SetAccessFor(directory);
  DosAccess lockAccess = gDataAccess;
  lockAccess.iPermissions = LockPermissionsFor(lockAccess.iPermissions);
  lockAccess.lOwner = -1;
  if (!Lock(directory, lockAccess, &gDataLock)) return false;
  // The data lock is already held here, so a refusal has to give it back.
  if (fixed && !Lock(target, lockAccess, &gTargetLock)) {
    UnlockRunDirectories();
    return false;
  }
  gLocked = true;
  gLockedDirectory = directory;
  // Under the locks nothing of another run's can be there.
  RemoveStaleTemporaries(directory);
  if (fixed) RemoveStaleTemporaries(target);
  return true;
}

void UnlockRunDirectories() {
  DosUnlockDirectory(gTargetLock);
  DosUnlockDirectory(gDataLock);
  gTargetLock = gDataLock = 0;
  gLocked = false;
}

bool DataAccessFoundAtLock(const char* directory, DosAccess* access) {
  if (!gLocked || gLockedDirectory != directory) return false;
  *access = gDataAccess;
  return true;
}
