/*
 * Derives a rectangle of absolute screen cells from a window's borders and stores it in the
 * window; ScrollTextRegion later hands it to the BIOS scroll with the window's body attribute, so
 * the region must be set first.
 */
#include "screen/text_region.h"

void SetTextRegion(Window& window, int rowOffset, int columnOffset, int height, int width) {
  bool framed = window.iFrameStyle != FrameBlank;
  int top = window.iTop + rowOffset;
  int left = window.iLeft + window.iShadow + columnOffset;
  // A height of -2 leaves out the shadow row and the frame row: a framed window on rows 5 to 15
  // with a shadow ends its region at row 13.
  int bottom = height == -2 ? window.iBottom - (window.iShadow ? 1 : 0) - (framed ? 1 : 0) : top + height - 1;
  int right = width == -2 ? window.iRight - (framed ? 1 : 0) : left + width - 1;
  window.iRegionTop = static_cast<uint8_t>(top);
  window.iRegionLeft = static_cast<uint8_t>(left);
  window.iRegionBottom = static_cast<uint8_t>(bottom);
  window.iRegionRight = static_cast<uint8_t>(right);
  window.bRegionSet = 1;
}

int ScrollTextRegion(Window& window, int lines, int up) {
  if (!window.bRegionSet || !window.bShown) return 0;
  int rows = window.iRegionBottom - window.iRegionTop + 1;
  if (lines == -2 || lines < 0 || lines > rows) lines = rows;
  ScreenRect region;
  region.iTop = window.iRegionTop;
  region.iLeft = window.iRegionLeft;
  region.iBottom = window.iRegionBottom;
  region.iRight = window.iRegionRight;
  if (region.iTop <= region.iBottom && region.iLeft <= region.iRight) {
    ScrollRect(lines, window.iBodyAttribute, region, up == 1 ? 1 : 0);
  }
  return 1;
}

int DefaultTextRows(const Window& window) {
  return window.iBottom - window.iTop + 1 - window.iShadow - (window.iFrameStyle != FrameBlank ? 2 : 0);
}
