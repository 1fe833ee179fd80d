/*
 * Holds the one run state of the process and the clock the engines read. StartEngineRun comes
 * before each run: it checks the drive text, resets everything and derives the volume path. The
 * drive-text tests look only at the first character.
 */
#include "backup/engine_state.h"

#include <cstring>
#include <ctime>
#include <utility>

EngineState gEngineState;

void BackupRunState::Clear() {
  sProgress = Window{};
  sWritingPath.clear();
  aStartedTimes.clear();
  aArchived.Clear();
  sLastInSet.clear();
}

void RestoreRunState::Clear() {
  sProgress = Window{};
  sReader = StreamReader{};
  // Forgets the handle without closing it, so the file must be closed before the next run starts.
  iOutputHandle = NoVolumeHandle;
  sTemporaryPath.clear();
  aCompanyHolds.clear();
  sPlacedPath.clear();
  aWaiting.clear();
}

int StartEngineRun(char mode, const char* driveText, uint8_t* transferBuffer) {
  size_t length = std::strlen(driveText);
  bool slash = length > 0 && (driveText[length - 1] == '\\' || driveText[length - 1] == '/');
  // Checked before any state changes. Without a final slash one place is kept for the backslash,
  // so 54 characters fit, or 55 with the slash.
  if (length + (slash ? 0 : 1) > EnginePathSize - 1) return 1;

  EngineState& s = gEngineState;
  // Each engine's names and lists keep their memory from one run to the
  // next (a process may run thousands).
  BackupRunState backup = std::move(s.sBackup);
  RestoreRunState restore = std::move(s.sRestore);
  // The zeroed caDrive also supplies the terminator, which the copy loop below does not write.
  s = EngineState();
  backup.Clear();
  restore.Clear();
  s.sBackup = std::move(backup);
  s.sRestore = std::move(restore);
  for (size_t i = 0; i < length; ++i) {
    char c = driveText[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    s.caDrive[i] = c;
  }
  if (!slash) s.caDrive[length] = '\\';
  std::strcpy(s.caVolumePath, s.caDrive);
  std::strcat(s.caVolumePath, VolumeFileName);
  s.cMode = (mode >= 'A' && mode <= 'Z') ? static_cast<char>(mode - 'A' + 'a') : mode;
  s.pTransferBuffer = transferBuffer;
  return 0;
}

// Expects upper-case text, as in caDrive: 'a' sorts above 'B' and would count as fixed.
bool IsFixedTarget(const char* driveText) {
  char c = driveText[0];
  return c > 'B' || c == '\\' || c == '/';
}

char DisketteLetter(const char* driveText) {
  char c = driveText[0];
  return (c == 'A' || c == 'B') ? c : 0;
}

namespace {
EngineClockSource gClockSource = nullptr;
}

int32_t EngineClock() {
  if (gClockSource != nullptr) return gClockSource();
  return static_cast<int32_t>(std::time(nullptr));
}

void SetEngineClock(EngineClockSource source) { gClockSource = source; }
