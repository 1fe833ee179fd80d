/*
 * Shows a prompt window and loops until the operator refuses with Esc or the disk passes its
 * check; both ways out close the window.
 */
#include "backup/disk_prompt.h"

#include <cstdio>

#include "backup/disk_ready.h"
#include "messages/message_box.h"
#include "platform/dos/dos.h"
#include "screen/windows.h"

bool AskForDisk(const DiskPromptLayout& layout, int diskNo, char letter) {
  Window prompt;
  CreateWindow(prompt, 0, layout.iTop, layout.iLeft, layout.iBottom, layout.iRight, FrameSingle, layout.iShadow,
               ' ', nullptr);
  ShowWindow(prompt);
  char line[64];
  for (;;) {
    std::snprintf(line, sizeof line, layout.pFormat, diskNo);
    PrintInWindow(prompt, line, 1, 1, prompt.iFrameAttribute);
    PrintInWindow(prompt, "Strike any key when ready...", 2, 1, prompt.iFrameAttribute);
    // Inside the loop, so keys typed during a failed check are dropped too.
    if (layout.bDiscardTyped) DosFlushConsole();
    uint16_t key = DosConsoleKey();
    // The low byte holds the character: Esc arrives as 0x011B, and 0x1B is 27.
    if ((key & 0xFF) == 27) {
      CloseWindow(prompt);
      return false;
    }
    if (letter != 0 && !DiskReady(letter)) {
      ShowMessage(655);
      continue;
    }
    break;
  }
  CloseWindow(prompt);
  return true;
}
