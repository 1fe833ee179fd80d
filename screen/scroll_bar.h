// The vertical scroll bar drawn over a shown window's right frame column:
// arrows 24 and 25, track 177, thumb 219, in attribute 14.
#pragma once

#include <cstdint>

#include "screen/windows.h"

enum ScrollBarMode : uint8_t { ScrollBarNone = 0, ScrollBarSelectionList = 1, ScrollBarTextView = 2 };

// Offsets -1 take the default rows; total is the number of entries or lines.
// The window must be shown. Result 1.
int SetVerticalScrollBar(Window& window, int barTopOffset, int barBottomOffset, int32_t initialPosition,
                         int32_t total, int selectionList);
// 0 when the window has no vertical bar, else 1.
int DrawScrollBar(Window& window);
// Moves the position for a navigation key and redraws the thumb; key 0 only
// recomputes the thumb.
void ScrollByKey(Window& window, int key);
int ThumbFromPosition(int track, int mode, int32_t position, int32_t maximum);
// New position from the thumb cell (also stored).
int32_t PositionFromThumb(Window& window);
// After a mouse event: 27 for the right button; a navigation key code (above
// 300) for arrows, track and drops on the ends; 1..300 the thumb cell after a
// drag, with the new position in position; 0 when nothing happened.
int ScrollBarClick(Window& window, int32_t& position);
