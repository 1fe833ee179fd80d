// The engines' fixed error texts: a box in the middle of the screen that
// waits for one key.
#pragma once

#include "screen/key_codes.h"

constexpr const char* PressAnyKeyLine = "Press any Key";

// Shows the lines (a list ended by a null or empty entry) in a box sized to
// the longest, reads one key through the key reader, removes the box and
// returns the key; 0 at once when there is no memory for the box.
KeyCode ErrorBox(const char* const* lines);

// The engines' form: one line made from a printf-style format with one
// argument, then PressAnyKeyLine.
KeyCode ErrorBoxText(const char* format, const char* argument);
KeyCode ErrorBoxNumbers(const char* format, int first, int second);

// The error box, then the end of the process with status 1.
[[noreturn]] void FatalErrorBox(const char* format, const char* argument);

// "Write error for file %s" naming the file, with DiskFullLine below it
// when the disk is full, then the end of the process with status 1.
constexpr const char* DiskFullLine = "The disk is full.";
[[noreturn]] void FatalWriteErrorBox(const char* path, bool diskFull);
