#include "backup/run_engine.h"

#include <cctype>
#include <cstring>

#include "backup/backup_engine.h"
#include "backup/engine_state.h"
#include "backup/restore_engine.h"
#include "backup/run_locks.h"
#include "messages/message_box.h"
#include "platform/core/allocator.h"
#include "platform/pc/console_output.h"

namespace {
constexpr int FieldTextSize = 144;
constexpr int NoMemoryForTransferMessage = 670;
}  // namespace

int RunEngine(char mode, const char* drive, const char* directory) {
  char driveText[FieldTextSize];
  char directoryText[FieldTextSize];
  std::strncpy(driveText, drive, sizeof driveText - 2);
  driveText[sizeof driveText - 2] = '\0';
  size_t n = std::strlen(driveText);
  if (n == 0 || driveText[n - 1] != '\\') std::strcat(driveText, "\\");
  std::strncpy(directoryText, directory, sizeof directoryText - 1);
  directoryText[sizeof directoryText - 1] = '\0';
  n = std::strlen(directoryText);
  if (n > 0 && directoryText[n - 1] == '\\') directoryText[n - 1] = '\0';

  auto* buffer = static_cast<uint8_t*>(FarAlloc(TransferBufferSize));  // zero-filled
  if (buffer == nullptr) {
    // The line alone would be covered when the form closes; the box holds
    // the run until the operator has seen it.
    ConsoleWriteText("** OUT OF MEMORY **\n");
    ShowMessage(NoMemoryForTransferMessage);
    return 0;
  }
  // The run state keeps an upper-case copy of the drive text and the
  // lowered mode letter. Files the engines create get read and write access
  // from the DOS layer itself (never read-only unless the set says so).
  // The run holds its directories before it shows anything; a refused run
  // ends as an ordinary one.
  if (StartEngineRun(mode, driveText, buffer) == 0 && LockRunDirectories(directoryText)) {
    if (std::tolower(static_cast<unsigned char>(mode)) == 'b') {
      RunBackup(directoryText);
    } else {
      RunRestore(directoryText);
    }
    UnlockRunDirectories();
  }
  gEngineState.pTransferBuffer = nullptr;
  FarFree(buffer);
  return 0;
}
