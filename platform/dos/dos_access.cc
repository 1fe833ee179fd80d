// Who may read and write a file (see dos.h): its permission bits, owner and
// group, read from the host and given to an open file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/dos_names.h"

int DosGetAccess(const char* path, DosAccess* access) {
  if (access == nullptr) return DosErrorInvalidFunction;
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (!r.bExists) return DosErrorFileNotFound;
  DosGateFile(r.st);
  *access = DosAccess{};
  access->iPermissions = static_cast<uint16_t>(r.st.st_mode & 0777);
  access->lOwner = r.st.st_uid;
  access->lGroup = r.st.st_gid;
  access->bNewFilesTakeGroup = S_ISDIR(r.st.st_mode) && (r.st.st_mode & S_ISGID) != 0;
  return DosOk;
}

int DosGiveAccess(int handle, const DosAccess& access) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  if (access.lOwner >= 0 || access.lGroup >= 0) {
    uid_t owner = access.lOwner >= 0 ? static_cast<uid_t>(access.lOwner) : static_cast<uid_t>(-1);
    gid_t group = access.lGroup >= 0 ? static_cast<gid_t>(access.lGroup) : static_cast<gid_t>(-1);
    // Without the right to give files away, the group alone (one this
    // user belongs to); what cannot be given stays as it is.
    if (fchown(f->iFd, owner, group) != 0 && owner != static_cast<uid_t>(-1) && group != static_cast<gid_t>(-1)) {
      fchown(f->iFd, static_cast<uid_t>(-1), group);
    }
  }
  if (fchmod(f->iFd, access.iPermissions & 0777) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  return DosOk;
}

int DosGiveDirectoryAccess(const char* path, const DosAccess& access) {
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (!r.bExists || !S_ISDIR(r.st.st_mode)) return DosErrorPathNotFound;
  if (access.lGroup >= 0) chown(r.sHost.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(access.lGroup));
  mode_t mode = (access.iPermissions & 0777) | (access.bNewFilesTakeGroup ? S_ISGID : 0);
  if (chmod(r.sHost.c_str(), mode) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  return DosOk;
}
