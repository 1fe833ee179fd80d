/*
 * Builds the window hidden, prints its three lines into it, shows it, waits for a key and closes
 * it. The flag is raised before the first step and cleared on each way out.
 */
#include "screen/version_screen.h"

#include <cstdio>

#include "common/command_line.h"
#include "screen/key_reader.h"
#include "screen/windows.h"

namespace {
bool gVersionScreenUp = false;
}

bool VersionScreenActive() { return gVersionScreenUp; }

int ShowVersionScreen() {
  gVersionScreenUp = true;
  Window window;
  if (CreateWindow(window, 1, 20, 1, 24, 35, FrameSingle, 0, ' ', "") != 0) {
    gVersionScreenUp = false;
    return 1;
  }
  uint8_t body = window.iBodyAttribute;
  char line[40];
  snprintf(line, sizeof line, "Version       : %s", ProgramVersion);
  PrintInWindow(window, line, 1, 2, body);
  snprintf(line, sizeof line, "Date          : %s", ProgramVersionDate);
  PrintInWindow(window, line, 2, 2, body);
  PrintInWindow(window, "Available ram :", 3, 2, body);
  uint32_t bytes = 0;
  if (LargestFreeBlock(bytes) == 7) {
    PrintInWindow(window, "RAM CORRUPTED", 3, 10, body);
  } else {
    char figure[16];
    // Column 18 lines the figure up with the values above: their labels start at column 2 and are
    // 16 characters long.
    snprintf(figure, sizeof figure, "%lu", static_cast<unsigned long>(bytes));
    PrintInWindow(window, figure, 3, 18, body);
  }
  if (ShowWindow(window) != 0) {
    // Nothing could be shown: do not swallow a key for an invisible screen.
    CloseWindow(window);
    gVersionScreenUp = false;
    return 1;
  }
  // The flag is still up during this read, so the closing key can be Ctrl-B or Ctrl-U.
  ReadKey(1);
  CloseWindow(window);
  gVersionScreenUp = false;
  return 0;
}
