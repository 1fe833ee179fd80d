/*
 * Opens the progress window and writes the current file's line into it, at the same position each
 * time.
 */
#include "backup/progress_window.h"

#include <cinttypes>
#include <cstdio>

#include "backup/group_digits.h"
#include "screen/windows.h"

void OpenProgressWindow(Window& window) {
  CreateWindow(window, 0, 9, 8, 12, 72, FrameSingle, 1, ' ', nullptr);
  ShowWindow(window);
}

void ShowProgressLine(Window& window, const char* verb, const char* path, int64_t size) {
  char number[32];
  std::snprintf(number, sizeof number, "%" PRId64, size);
  GroupDigits(number);
  char line[160];
  // Padding to fixed widths lets a short path or size blank out the longer one shown before it.
  std::snprintf(line, sizeof line, "%s: %-30s  %-10s", verb, path, number);
  PrintInWindow(window, line, 1, 1, window.iFrameAttribute);
}
