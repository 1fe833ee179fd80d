#include "backup/committed_copy.h"

#include "backup/temporary_file.h"
#include "platform/core/process_exit.h"
#include "platform/dos/dos.h"
#include "platform/record_manager/committed_copy.h"

namespace {

std::string gSnapshotPath;  // the snapshot being read, or empty

void RemoveSnapshot() {
  if (!gSnapshotPath.empty()) DosDelete(gSnapshotPath.c_str());
  gSnapshotPath.clear();
}

// The snapshot, in a temporary file of the backup's series beside the
// file (the run holds that directory, so nothing else takes the name, and
// one a broken run left is removed by the next).
int OpenSnapshot(const std::string& path, int hold, int* handle, int64_t* size) {
  static bool removedAtExit = false;
  if (!removedAtExit) {
    AtProcessExit(&RemoveSnapshot);
    removedAtExit = true;
  }
  size_t slash = path.find_last_of('\\');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  int made = -1;
  int result = CreateTemporaryFile(folder, 'B', name, gSnapshotPath, &made);
  if (result != DosOk) return result;
  DosClose(made);
  DosFileInfo info;
  if (!SnapshotHeldFile(hold, gSnapshotPath.c_str())) {
    result = DosErrorReadFault;
  } else if ((result = DosGetFileStatus(gSnapshotPath.c_str(), &info)) == DosOk) {
    result = DosOpen(gSnapshotPath.c_str(), DosAccessRead, handle);
  }
  if (result != DosOk) {
    RemoveSnapshot();
    return result;
  }
  *size = info.lSize;
  return DosOk;
}

}  // namespace

int OpenCommittedCopy(const std::string& path, int hold, int opened, int* handle, DosFileInfo* info) {
  *handle = opened;
  if (hold == 0) return DosOk;
  if (!HeldFileIsWhole(hold)) return OpenSnapshot(path, hold, handle, &info->lSize);
  // The size after the checkpoint that may have moved the log's pages in;
  // the date stays that of the last write before it.
  DosFileInfo now;
  int result = DosGetHandleStatus(opened, &now);
  if (result == DosOk) info->lSize = now.lSize;
  return result;
}

int CloseCommittedCopy(int handle, int opened) {
  if (handle == opened) return DosOk;
  int closed = DosClose(handle);
  RemoveSnapshot();
  return closed;
}
