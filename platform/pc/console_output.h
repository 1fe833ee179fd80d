// DOS standard output: bytes written to it appear on the screen at the BIOS
// cursor, as DOS console output does (CR, LF, wrap and scroll; the bell rings).
#pragma once

#include <cstddef>

void ConsoleWrite(const char* bytes, size_t length);
void ConsoleWriteText(const char* text);
int ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
