// Direct text-mode screen output, the cursor, scrolling and keyboard polling.
//
// Two families of writers:
//  - addressed writers (PutCell, PutString, FillRect) take the screen
//    geometry, page and segment from VideoState, wait for retrace only on a
//    CGA and hide the mouse pointer through the driver when one is present;
//  - fixed 80-column writers (PutTextAt, SaveRect, RestoreRect) always use
//    80 columns on page 0, choose the segment by a mode query on every call,
//    wait for retrace except in mode 7 and hide the pointer when the mouse is
//    in use.
// Nothing is ever written outside the visible screen: rectangles and texts
// that run past it are clipped there.
#pragma once

#include <cstdint>

#include "screen/key_codes.h"

// Four bytes: top row, left column, bottom row, right column (inclusive).
struct ScreenRect {
  uint8_t iTop = 0;
  uint8_t iLeft = 0;
  uint8_t iBottom = 0;
  uint8_t iRight = 0;
};

// AdapterClass and MonitorType values.
enum AdapterClass : uint8_t { AdapterNone = 0, AdapterMda = 1, AdapterCga = 2, AdapterEga = 3, AdapterMcga = 4, AdapterVga = 5 };
enum MonitorType : uint8_t {
  MonitorNone = 0,
  MonitorMonochrome = 1,
  MonitorColour = 2,
  MonitorEnhancedColour = 3,
  MonitorAnalogMonochrome = 4,
  MonitorAnalogColour = 5
};

// Filled once by DetectVideo; read by the addressed writers.
struct VideoState {
  uint16_t iSegment = 0xB800;
  uint8_t iColumns = 80;
  uint8_t iRows = 25;
  uint8_t iMode = 3;
  uint8_t iPage = 0;
  uint8_t iAdapterClass = AdapterNone;
  uint8_t iMonitor = MonitorNone;
  uint8_t bMouseDriver = 0;
  uint8_t bSnow = 0;
};
extern VideoState gVideoState;

void DetectVideo(int16_t& adapterClass, int16_t& monitorType);

// 1 and the key word (scan code high byte, character low byte) when a key
// was waiting, 0 when none. Never blocks; Ctrl-C and Ctrl-Break are dropped.
int PollKey(uint16_t& keyWord);

// Attribute 0 writes only the character and keeps the cell's attribute.
void PutCell(int row, int column, uint8_t character, uint8_t attribute);
// vertical 1 writes downwards, any other value rightwards. Attribute 0: the
// text is (character, attribute) pairs ending at a pair whose character is 0.
void PutString(int row, int column, int vertical, const char* text, uint8_t attribute);
// height < 1: down to the last row; width < 1: up to the last column.
// Character 0 writes only attributes.
void FillRect(int row, int column, int height, int width, uint8_t character, uint8_t attribute);
// Attribute 0: the text is (character, attribute) pairs copied as a
// NUL-terminated byte string.
void PutTextAt(int row, int column, const char* text, uint8_t attribute);
// Cell buffers: row-major cells of (character, attribute), rows of
// (right - left + 1) * 2 bytes.
void SaveRect(uint8_t* buffer, const ScreenRect& rect);
void RestoreRect(const uint8_t* buffer, const ScreenRect& rect);
// BIOS scroll: up 1 scrolls up, any other value down; 0 lines blanks.
void ScrollRect(int lines, uint8_t attribute, const ScreenRect& rect, int up);

int GetVideoMode();
int GetActivePage();
void GetCursor(int& row, int& column);
void SetCursorPosition(int row, int column);
// 1 normal, 2 block, anything else hides the cursor.
void SetCursorShape(int shape);

// The bell: character 7 on standard output.
void Beep();
// length spaces, then a terminator.
void BlankString(char* buffer, int length);
// Size in bytes of the largest free memory block; result 7 when DOS reports
// damaged memory control blocks, else 0.
int LargestFreeBlock(uint32_t& bytes);
