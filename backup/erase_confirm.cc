/*
 * Counts what the diskette holds besides a set and, if that is anything, keeps the operator at a
 * box until Enter or Esc.
 */
#include "backup/erase_confirm.h"

#include <string>

#include "backup/erase_disk.h"
#include "messages/message_box.h"
#include "platform/dos/dos.h"
#include "screen/video.h"

namespace {

std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

bool ConfirmErase(const char* drive) {
  ErasableContents contents = ErasableBesidesSet(drive);
  if (contents.iFiles == 0 && contents.iFolders == 0) return true;
  std::string files = Count(contents.iFiles, "file", "files");
  std::string folders = Count(contents.iFolders, "folder", "folders");
  ShowMessageNoticeWith(665, files.c_str(), folders.c_str());
  // Drops keys typed earlier, so that a stray Enter cannot approve the erase.
  DosFlushConsole();
  for (;;) {
    // Only the low byte is compared: 0x1C0D gives 13.
    int key = DosConsoleKey() & 0xFF;
    if (key == 13 || key == 27) {
      CloseMessageBox();
      return key == 13;
    }
    Beep();
  }
}
