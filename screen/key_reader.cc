/*
 * Merges keyboard and mouse into one stream of key codes by polling in a loop. A waiting key is
 * taken first; the mouse is asked only when there is none and its mode is 3. A result of 0 means
 * nothing to report yet, and the loop goes round again.
 */
#include "screen/key_reader.h"

#include "screen/mouse.h"
#include "screen/version_screen.h"
#include "screen/video.h"
#include "settings/run_settings.h"

namespace {

// Scan codes of the Alt combinations: letters Q..P, A..L, Z..M, Alt-F1..F10,
// the digit row with minus and equals.
bool InAltRange(int scan) {
  return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50) ||
         (scan >= 104 && scan <= 113) || (scan >= 120 && scan <= 131);
}

}  // namespace

KeyCode KeyCodeFromWord(uint16_t keyWord) {
  int character = keyWord & 0xFF;
  if (character != 0) return character;
  int scan = keyWord >> 8;
  // Scan 16 (Alt-Q) gives 2048 + 16 = 2064 and scan 15 gives 1024 + 15 = 1039. Even a zero word
  // gives 1024, which leaves 0 free as "no event".
  return (InAltRange(scan) ? AltKeyBase : ExtendedKeyBase) + scan;
}

KeyCode ReadKey(int immediate) {
  for (;;) {
    KeyCode result = 0;
    uint16_t word = 0;
    if (PollKey(word)) {
      result = KeyCodeFromWord(word);
      // While the version screen is up, both hot keys pass through as plain keys, so it is not
      // opened a second time from within.
      if (!VersionScreenActive() && (result == KeyCtrlB || result == KeyCtrlU)) {
        ShowVersionScreen();
        result = 0;
      }
    } else if (gRunSettings.sMouse.iMode == 3) {
      int row = 0, column = 0;
      int buttons = immediate ? MouseReadNow(row, column) : MouseReadOnRelease(row, column);
      MouseState& mouse = gRunSettings.sMouse;
      mouse.iButtons = static_cast<int16_t>(buttons);
      if (buttons != 0) {
        mouse.iPrevRow = mouse.iRow;
        mouse.iPrevColumn = mouse.iColumn;
        mouse.iRow = static_cast<int16_t>(row);
        mouse.iColumn = static_cast<int16_t>(column);
        result = MousePseudoKey;
      }
    }
    if (result != 0) return result;
  }
}
