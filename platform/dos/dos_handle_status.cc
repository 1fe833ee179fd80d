// What a reader learns of a file through its open handle: its status, its
// first bytes and its host path, without looking its name up again.
#include <sys/stat.h>

#include <cerrno>

#include "platform/core/host_hooks.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_file_info.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/dos_names.h"

namespace {

std::string LastComponent(const std::string& host) {
  size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

}  // namespace

int DosGetHandleStatus(int handle, DosFileInfo* info) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  if (info == nullptr) return DosErrorInvalidFunction;
  struct stat st;
  if (fstat(f->iFd, &st) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  // As for a status by name: held bytes of every handle on the file go to
  // the host, and what was read ahead is forgotten (the file may have been
  // changed by another way in).
  if (DosGateFile(st) && fstat(f->iFd, &st) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  if (f->bRegular && !f->buffers.HoldsAny()) f->lSize = st.st_size;
  *info = HostFileInfo(f->sHost, st, LastComponent(f->sHost), DriveOfHostPath(f->sHost));
  return DosOk;
}

int DosPeekFile(int handle, void* buffer, uint32_t count, uint32_t* got) {
  if (got != nullptr) *got = 0;
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  if (f->iAccess == DosAccessWrite || !f->bRegular) return DosErrorAccessDenied;
  HostBusy();
  DosGateRead(*f);
  int64_t n = 0;
  int result = f->buffers.Look(0, static_cast<unsigned char*>(buffer), count, &n);
  if (result != DosOk) return result;
  if (got != nullptr) *got = static_cast<uint32_t>(n);
  return DosOk;
}

int DosHandleHostPath(int handle, std::string& hostOut) {
  const DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  hostOut = f->sHost;
  return DosOk;
}
