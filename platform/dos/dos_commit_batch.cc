// DosCommitDataOfAll: the flushes of a batch of files issued together.
#include <cerrno>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_fault_injection.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/host_flushes.h"

void DosCommitDataOfAll(const int* handles, int count, int* results) {
  std::vector<int> fds, errors, of;
  fds.reserve(static_cast<size_t>(count));
  of.reserve(static_cast<size_t>(count));
  int i = 0;
  // In order, as DosCommitData one after the other: what fails here ends
  // the list.
  for (; i < count; ++i) {
    DosOpenFile* f = FindOpenFile(handles[i]);
    if (f == nullptr) {
      results[i++] = DosErrorInvalidHandle;
      break;
    }
    DosFaultOutcome fault = DosFaultForCall(DosFaultCall::Commit);
    int result = fault.iCode;
    if (result == 0) result = DosGateOwn(*f, DosOwnStep::Commit);
    if (result == DosOk && f->iDeferredError != 0) result = TakeDeferredError(*f);
    if (result != DosOk) {
      results[i++] = result;
      break;
    }
    fds.push_back(f->iFd);
    of.push_back(i);
  }
  for (int rest = i; rest < count; ++rest) results[rest] = DosErrorWriteFault;
  errors.resize(fds.size());
  FlushHostFilesTogether(fds.data(), static_cast<int>(fds.size()), errors.data());
  for (size_t n = 0; n < fds.size(); ++n) {
    int error = errors[n];
    int at = of[n];
    if (error == 0) {
      FindOpenFile(handles[at])->buffers.Flushed();  // a close has nothing to start
      results[at] = DosOk;
    } else {
      // A medium that had no room for what was written is a full disk.
      if (error == EINVAL || error == EROFS) {
        results[at] = DosOk;
      } else {
        results[at] = error == ENOSPC || error == EDQUOT ? DosErrorDiskFull : DosErrorWriteFault;
      }
    }
  }
}
