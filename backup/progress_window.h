// The window in which the engines show the file they are working on.
#pragma once

#include <cstdint>

struct Window;

// Creates and shows it: colour scheme 0, rows 9 to 12, columns 8 to 72,
// single frame, shadow, blank fill, no title.
void OpenProgressWindow(Window& window);

// "Backup: %-30s  %-10s" or "Restoring: %-30s  %-10s" with the path and
// the size after GroupDigits, at row 1, column 1.
void ShowProgressLine(Window& window, const char* verb, const char* path, int64_t size);
