// Framed text windows with a private cell buffer that is swapped with the
// screen on show and hide. Callers own the descriptors and hide overlapping
// windows in the reverse order of showing.
#pragma once

#include <cstdint>

#include "screen/video.h"

// ColourScheme: 0..7 take body and frame attributes from the colour table;
// any other value gives 15 for both.
// FrameStyle: 0 blank border (attribute only), 1 single, 2 double,
// 3 single with 209 on both horizontal edges, 4 no frame.
enum FrameStyle : uint8_t { FrameBlank = 0, FrameSingle = 1, FrameDouble = 2, FrameMixed = 3, FrameNone = 4 };

struct Window {
  uint8_t bShown = 0;
  uint8_t* pBuffer = nullptr;   // hidden: the window's image; shown: the cells under it
  uint8_t iCursorRow = 0;       // cursor saved by ShowWindow
  uint8_t iCursorColumn = 0;
  const char* pTitle = nullptr;
  uint8_t iTitleAttribute = 0;
  uint8_t iShadow = 0;
  uint8_t iTop = 0;             // rectangle including the shadow
  uint8_t iLeft = 0;
  uint8_t iBottom = 0;
  uint8_t iRight = 0;
  uint8_t iBodyAttribute = 0;
  uint8_t cFill = ' ';
  uint8_t iFrameStyle = 0;
  uint8_t iFrameAttribute = 0;
  uint8_t bRegionSet = 0;       // text region (absolute screen rectangle)
  uint8_t iRegionTop = 0;
  uint8_t iRegionLeft = 0;
  uint8_t iRegionBottom = 0;
  uint8_t iRegionRight = 0;
  uint8_t bHorizontalBar = 0;
  uint8_t iVerticalBarMode = 0; // ScrollBarMode
  uint8_t iHorizontalThumb = 0;
  uint8_t iVerticalThumb = 0;
  uint8_t iHorizontalBarLeft = 0;
  uint8_t iHorizontalBarRight = 0;
  uint8_t iVerticalBarTop = 0;
  uint8_t iVerticalBarBottom = 0;
  int16_t iHorizontalPage = 0;
  int32_t lHorizontalPosition = 0;
  int32_t lHorizontalMaximum = 0;
  int16_t iVerticalPage = 0;
  int32_t lVerticalPosition = 0;
  int32_t lVerticalMaximum = 0;
};

// The window's rectangle (top, left, bottom, right) as a ScreenRect.
ScreenRect WindowRect(const Window& window);

// 0, or 1 when the buffer cannot be allocated (the window is then dead).
int CreateWindow(Window& window, int colourScheme, int top, int left, int bottom, int right, int frameStyle,
                 int shadow, uint8_t fillCharacter, const char* title);
// 0, or 1 when the temporary buffer cannot be allocated (nothing changes).
int ShowWindow(Window& window);
int HideWindow(Window& window);
// Hides a shown window, then frees the buffer.
void CloseWindow(Window& window);
// Frees the buffer and leaves the window's image on the screen.
void ReleaseWindow(Window& window);
// Blanks the interior (shown), or refills and reframes the image (hidden).
void ClearWindow(Window& window);
// (0, 0) is the frame's top-left corner. Attribute 0: the text is
// (character, attribute) pairs. 0, or 1 when the start lies outside.
// On a shown window the text is cut at the right frame column.
int PrintInWindow(Window& window, const char* text, int row, int column, uint8_t attribute);
// (0, 0) is the rectangle's corner; writes into the hidden image. Character
// 0 sets only the attribute.
void PutWindowCell(Window& window, uint8_t character, int row, int column, uint8_t attribute);
// 0, or 1 when the window is hidden or the position lies outside.
int PlaceCursorInWindow(Window& window, int row, int column);
// Screen position to window-relative; (0, 0) when outside.
void ScreenToWindow(const Window& window, int& row, int& column);
