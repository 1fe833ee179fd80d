// Making and removing directories; attributes and status of names.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_fault_injection.h"
#include "platform/dos/dos_file_info.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/dos_names.h"

// An injected failure returns before the path is resolved, so the host is left untouched.
int DosMakeDirectory(const char* path) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::MakeDirectory);
  if (fault.iCode != 0) return fault.iCode;
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  // A name already in use is refused whether it is a file or a directory.
  if (r.bIsRoot || r.bExists) return DosErrorAccessDenied;
  if (mkdir(r.sHost.c_str(), 0777) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  NoteNameAdded(r.sParentHost, r.stParent, r.sName);  // searched: seen by the resolution
  return DosOk;
}

// Removal has no fault kind of its own, so it is neither counted nor failed by a rule.
int DosRemoveDirectory(const char* path) {
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (!r.bExists || !S_ISDIR(r.st.st_mode)) return DosErrorPathNotFound;
  if (r.bIsRoot) return DosErrorAccessDenied;
  char cwd[PATH_MAX];
  struct stat here;
  // Compares device and inode instead of path text, so the current directory is recognised under
  // another spelling or through a link. When its status cannot be had, the check is skipped and
  // rmdir decides.
  if (getcwd(cwd, sizeof cwd) != nullptr && stat(cwd, &here) == 0 && here.st_dev == r.st.st_dev &&
      here.st_ino == r.st.st_ino) {
    return DosErrorCurrentDirectory;
  }
  // Must precede rmdir, which changes the parent's modification time; NoteNameRemoved is then
  // given r.stParent.
  ParentStatusOf(r);  // as it stands before the change
  if (rmdir(r.sHost.c_str()) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  NoteNameRemoved(r.sParentHost, r.stParent, r.sName);
  return DosOk;
}

int DosGetAttributes(const char* path, uint16_t* attributes) {
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (!r.bExists) return DosErrorFileNotFound;
  // With a null pointer the call still tells whether the name exists.
  if (attributes != nullptr) *attributes = HostDosAttributes(r.sHost, r.st, r.sName);
  return DosOk;
}

int DosSetAttributes(const char* path, uint16_t attributes) {
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::SetAttributes);
  if (fault.iCode != 0) return fault.iCode;
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (!r.bExists) return DosErrorFileNotFound;
  bool directory = S_ISDIR(r.st.st_mode);
  // The directory bit is accepted on a directory, where StoreHostDosAttributes sets it anyway, but
  // it cannot turn a file into one.
  if (r.bIsRoot || (attributes & DosAttrVolume) != 0 || (!directory && (attributes & DosAttrDirectory) != 0)) {
    return DosErrorAccessDenied;
  }
  // Devices, FIFOs and sockets carry no DOS attributes here.
  if (!S_ISREG(r.st.st_mode) && !directory) return DosErrorAccessDenied;
  ForgetArchiveBitOf(r.st);
  return StoreHostDosAttributes(r.sHost, r.st, attributes);
}

// An unknown handle returns before the call is counted, whereas DosSetAttributes counts its call
// even when the path then fails to resolve.
int DosSetFileAttributes(int handle, uint16_t attributes) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::SetAttributes);
  if (fault.iCode != 0) return fault.iCode;
  if ((attributes & (DosAttrVolume | DosAttrDirectory)) != 0 || !f->bRegular) return DosErrorAccessDenied;
  // The data first: the attributes come after the file's last write.
  DosGateOwn(*f, DosOwnStep::SetDate);
  struct stat st;
  // Read only after the gate step; StoreHostDosAttributes derives the new permission bits from
  // this mode.
  if (fstat(f->iFd, &st) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  ForgetArchiveBitOf(st);
  int result = StoreHostDosAttributes(f->sHost, st, attributes);
  // Its close leaves them as given.
  if (result == DosOk) f->bAttributesGiven = true;
  return result;
}

int DosGetFileStatus(const char* path, DosFileInfo* info) {
  // Status calls have no fault kind: the hook hears of them, with the path, but no count advances.
  DosTellCallHook("status", path != nullptr ? path : "");
  DosResolvedPath r;
  int result = ResolveDosPath(path, r);
  if (result != DosOk) return result;
  if (!r.bExists) return DosErrorFileNotFound;
  // Without a place for the answer this is an existence test and does not pass the gate.
  if (info == nullptr) return DosOk;
  if (!DosGateStatus(r.sHost, r.st)) return DosErrorFileNotFound;
  *info = HostFileInfo(r.sHost, r.st, r.sName, r.cDrive);
  return DosOk;
}

// Existence is not checked, so a name still to be created also yields its host path. On failure
// hostOut keeps its old value.
int DosHostPath(const char* dosPath, std::string& hostOut) {
  DosResolvedPath r;
  int result = ResolveDosPath(dosPath, r);
  if (result != DosOk) return result;
  hostOut = r.sHost;
  return DosOk;
}
