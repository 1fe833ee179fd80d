// Windows of every frame style, a scroll bar and the key reader on the
// display, for the terminal tests of the screen layer.
//
//   screen_fixture [mono]
//
// Shows the key codes it reads on row 22 ("key N") with the last few on row
// 23; Ctrl-B and Ctrl-U bring up the version screen as everywhere. Up, Down,
// PgUp and PgDn move the scroll bar's thumb; q ends normally, x ends through
// ProcessExit(1).
#include <cstdio>
#include <cstring>

#include "platform/core/process_exit.h"
#include "platform/display/display.h"
#include "platform/pc/pc_memory.h"
#include "screen/key_reader.h"
#include "screen/scroll_bar.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "settings/run_settings.h"
#include "tests/fixture_machine.h"

namespace {

// A colour table as the suite sets it up: blue windows, cyan frames, yellow
// titles.
constexpr uint8_t ColourTable[ColourTableSize] = {0x1F, 0x1B, 0x70, 0x7F, 0x4F, 0x4E, 0x2F, 0x3F,
                                                   0x5F, 0x6F, 0x17, 0x13, 0x1E, 0x71, 0x1E};

Window gWindows[6];
Window& gList = gWindows[5];

void Open(Window& w, int scheme, int top, int left, int bottom, int right, int style, int shadow, const char* title,
          const char* text) {
  if (CreateWindow(w, scheme, top, left, bottom, right, style, shadow, ' ', title) != 0) {
    std::fprintf(stderr, "screen_fixture: a window could not be created\n");
    ProcessExit(2);
  }
  ShowWindow(w);
  PrintInWindow(w, text, 1, 1, w.iBodyAttribute);
}

}  // namespace

int main(int argc, char** argv) {
  if (StartFixtureMachine(argc, argv, "screen_fixture") != 0) return 2;
  int16_t adapter = 0, monitor = 0;
  DetectVideo(adapter, monitor);
  std::memcpy(gRunSettings.caColourTable, ColourTable, ColourTableSize);
  gRunSettings.sMouse.iMode = 3;

  // A light shaded background, so that shadows show.
  FillRect(0, 0, 25, 80, 0xB0, 0x17);
  Open(gWindows[0], 0, 1, 1, 6, 20, FrameSingle, 1, " Single ", "style 1");
  Open(gWindows[1], 1, 1, 24, 6, 43, FrameDouble, 1, " Double ", "style 2");
  Open(gWindows[2], 4, 1, 47, 6, 66, FrameMixed, 0, " Mixed ", "style 3");
  Open(gWindows[3], 6, 9, 1, 13, 20, FrameBlank, 1, nullptr, "style 0");
  Open(gWindows[4], 7, 9, 24, 13, 43, FrameNone, 0, nullptr, "style 4");
  Open(gList, 0, 9, 47, 19, 70, FrameSingle, 0, " List ", "50 lines");
  SetVerticalScrollBar(gList, -1, -1, 0, 50, 0);
  PutString(21, 40, 0, "screen fixture ready", 0x1E);
  SetCursorShape(2);
  SetCursorPosition(21, 61);

  char line[80];
  char history[80] = "";
  for (;;) {
    KeyCode key = ReadKey(0);
    std::snprintf(line, sizeof line, "key %-6d", key);
    PutString(22, 40, 0, line, 0x1F);
    char item[12];
    std::snprintf(item, sizeof item, " %d", key);
    if (std::strlen(history) + std::strlen(item) >= 39) std::memmove(history, history + 20, std::strlen(history + 20) + 1);
    std::strcat(history, item);
    std::snprintf(line, sizeof line, "%-39s", history);
    PutString(23, 40, 0, line, 0x1F);
    if (key == KeyUp || key == KeyDown || key == KeyPgUp || key == KeyPgDn) ScrollByKey(gList, key);
    if (key == 'q') ProcessExit(0);
    if (key == 'x') ProcessExit(1);
  }
}
