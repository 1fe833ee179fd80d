/*
 * Turns a run of busy tries into at most one notice and its withdrawal through the installed hook.
 * The first busy try starts the wait, later ones test its age, and an answer ends it, all on the
 * single wait kept in gWait.
 */
#include "platform/record_manager/file_wait.h"

#include <string>

#include "platform/core/monotonic_clock.h"

namespace {

struct FileWait {
  FileWaitHook pHook = nullptr;
  bool bWaiting = false;
  bool bShown = false;
  uint64_t lSince = 0;
  std::string sFile;
};
FileWait gWait;

}  // namespace

void SetFileWaitHook(FileWaitHook hook) { gWait.pHook = hook; }

void NoteFileBusy(const char* file) {
  uint64_t now = MonotonicMilliseconds();
  if (!gWait.bWaiting) {
    gWait.bWaiting = true;
    gWait.bShown = false;
    gWait.lSince = now;
    gWait.sFile = file != nullptr ? file : "";
    return;
  }
  if (gWait.bShown || now - gWait.lSince < FileWaitNoticeMs) return;
  gWait.bShown = true;
  if (gWait.pHook != nullptr) gWait.pHook(gWait.sFile.c_str());
}

void NoteFileAnswered() {
  if (!gWait.bWaiting) return;
  // Read before the flags are cleared, since the hook hears only the end of a wait that was
  // announced.
  bool shown = gWait.bShown;
  gWait.bWaiting = gWait.bShown = false;
  gWait.sFile.clear();
  if (shown && gWait.pHook != nullptr) gWait.pHook(nullptr);
}

bool FileWaitNoticeShown() { return gWait.bShown; }
