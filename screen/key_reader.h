// The one key reader: keyboard and mouse merged into key codes, with the
// version screen on Ctrl-B and Ctrl-U wherever a key is read.
#pragma once

#include <cstdint>

#include "screen/key_codes.h"

// Waits (polling) for a key or a mouse button event; never returns 0.
// immediate set: a mouse event is reported as soon as a button is down;
// clear: after the buttons are released.
KeyCode ReadKey(int immediate);

// The key code of a BIOS key word (scan code high byte, character low byte).
KeyCode KeyCodeFromWord(uint16_t keyWord);
