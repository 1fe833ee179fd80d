#include "platform/dos/dos_host_gate.h"

#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace {

bool gHandOverAtExit = false;

bool OnFile(const DosOpenFile& f, dev_t device, ino_t inode) {
  return f.bInUse && f.iDevice == device && f.iInode == inode;
}

// The gate itself: each handle in use that `which` picks hands its held
// bytes over (when handOver) and forgets what it read ahead (when
// dropAhead). True when bytes went.
template <typename Which>
bool Pass(Which which, bool handOver, bool dropAhead) {
  bool any = false;
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    DosOpenFile& f = slots[i];
    if (!f.bInUse || !which(f)) continue;
    if (dropAhead) f.buffers.DropReadAhead();
    if (handOver && f.buffers.HoldsAny()) {
      KeepFlushFailure(f, f.buffers.HandOver(false));
      any = true;
    }
  }
  return any;
}

void HandOverAllAtExit() { Pass([](const DosOpenFile&) { return true; }, true, false); }

}  // namespace

bool DosGateFile(const struct stat& st) {
  // Whoever asks may see the file changed: what was read ahead may be stale.
  return Pass([&](const DosOpenFile& f) { return OnFile(f, st.st_dev, st.st_ino); }, true, true);
}

bool DosGateStatus(const std::string& host, struct stat& st) {
  return !DosGateFile(st) || stat(host.c_str(), &st) == 0;
}

void DosGateRead(const DosOpenFile& f) {
  Pass([&](const DosOpenFile& g) { return OnFile(g, f.iDevice, f.iInode); }, true, false);
}

void DosGateWrite(const DosOpenFile& f) {
  // Held bytes left at exit still reach the host.
  if (!gHandOverAtExit) gHandOverAtExit = std::atexit(&HandOverAllAtExit) == 0;
  Pass([&](const DosOpenFile& g) { return OnFile(g, f.iDevice, f.iInode); }, false, true);
}

int DosGateOwn(DosOpenFile& f, DosOwnStep step) {
  bool finishing = step == DosOwnStep::SetDate || step == DosOwnStep::Commit || step == DosOwnStep::Close;
  int result = f.buffers.HandOver(finishing);
  if (step == DosOwnStep::Seek) f.buffers.DropReadAhead();
  switch (step) {
    case DosOwnStep::Truncate:
    case DosOwnStep::Commit:
    case DosOwnStep::Close:
      return result;
    default:
      KeepFlushFailure(f, result);
      return DosOk;
  }
}

void DosGateAll() { Pass([](const DosOpenFile&) { return true; }, true, true); }

int64_t DosHeldGrowthOnDrive(char letter) {
  int64_t growth = 0;
  DosOpenFile* slots = OpenFileSlots();
  for (int i = 0; i < DosMaxOpenFiles; ++i) {
    const DosOpenFile& f = slots[i];
    int64_t hostSize = f.buffers.HostSize();
    if (!f.bInUse || !f.buffers.HoldsAny() || f.lSize <= hostSize || DriveOfHostPath(f.sHost) != letter) continue;
    growth += f.lSize - hostSize;
  }
  return growth;
}
