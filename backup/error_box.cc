/*
 * Formats an error text into a local buffer, shows it in a centred box and waits for a key. The
 * one-line forms go through ShowOneLine, and all forms end in ErrorBox, which does the window
 * work. The fatal forms end the process once ErrorBox returns, whether or not a key was read.
 */
#include "backup/error_box.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/process_exit.h"
#include "platform/core/shown_boxes.h"
#include "screen/key_reader.h"
#include "screen/windows.h"
#include "settings/run_settings.h"

KeyCode ErrorBox(const char* const* lines) {
  int n = 0;
  int width = 0;
  while (lines[n] != nullptr && lines[n][0] != 0) {
    int length = static_cast<int>(std::strlen(lines[n]));
    if (length > width) width = length;
    ++n;
  }
  // Two lines, the longest of 13 characters, give top 10, left 31, bottom 16 and right 48.
  int top = (24 - (n + 2)) / 2;
  int left = (79 - (width + 4)) / 2;
  if (left < 0) left = 0;
  int bottom = top + n + 4;
  int right = left + width + 4;
  if (right > 79) right = 79;

  Window box;
  CreateWindow(box, 5, top, left, bottom, right, FrameSingle, 0, ' ', nullptr);
  for (int i = 0; i < n; ++i) {
    PrintInWindow(box, lines[i], i + 2, 2, gRunSettings.caColourTable[9]);
  }
  // Without memory for the window nothing is on the screen, so no key is
  // waited for: nobody could know that one is wanted.
  if (ShowWindow(box) != 0) {
    CloseWindow(box);
    return 0;
  }
  // Its text without the last line, which only asks for the key.
  std::string said;
  for (int i = 0; i < n; ++i) {
    // The prompt is dropped only as the last of several lines; standing alone it is kept, so the
    // note still has a text.
    if (i == n - 1 && n > 1 && std::strcmp(lines[i], PressAnyKeyLine) == 0) break;
    if (!said.empty()) said += ' ';
    said += lines[i];
  }
  while (!said.empty() && said.back() == ' ') said.pop_back();
  NoteShownBox(UnnumberedBox, said.c_str(), true);
  KeyCode key = ReadKey(0);
  CloseWindow(box);
  return key;
}

static KeyCode ShowOneLine(const char* text) {
  const char* lines[] = {text, PressAnyKeyLine, nullptr};
  return ErrorBox(lines);
}

KeyCode ErrorBoxText(const char* format, const char* argument) {
  char text[160];
  // A longer text is cut to 159 characters and the terminator.
  std::snprintf(text, sizeof text, format, argument);
  return ShowOneLine(text);
}

KeyCode ErrorBoxNumbers(const char* format, int first, int second) {
  char text[160];
  std::snprintf(text, sizeof text, format, first, second);
  return ShowOneLine(text);
}

void FatalErrorBox(const char* format, const char* argument) {
  ErrorBoxText(format, argument);
  ProcessExit(1);
}

void FatalWriteErrorBox(const char* path, bool diskFull) {
  char text[160];
  std::snprintf(text, sizeof text, "Write error for file %s", path);
  // When the disk is not full, the null third entry ends the list; otherwise the fourth does.
  const char* lines[] = {text, diskFull ? DiskFullLine : PressAnyKeyLine, diskFull ? PressAnyKeyLine : nullptr,
                         nullptr};
  ErrorBox(lines);
  ProcessExit(1);
}
