// A scrollable text region inside a shown window's frame.
#pragma once

#include "screen/windows.h"

// height -2: down to the frame; width -2: up to the frame.
void SetTextRegion(Window& window, int rowOffset, int columnOffset, int height, int width);
// lines -2 scrolls by the whole region (blanks it); up 1 up, else down.
// 1 when done, 0 when no region is set or the window is hidden.
int ScrollTextRegion(Window& window, int lines, int up);
// Text rows inside the frame.
int DefaultTextRows(const Window& window);
