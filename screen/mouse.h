// The mouse through the driver's interrupt 33h in text mode (8 x 8 pixel
// cells), a tick-based wait and the auto-repeat pacing for held buttons.
// Whether a mouse is in use comes from gRunSettings.sMouse (mode 3).
#pragma once

#include <cstdint>

// Loads AX..DX from m1..m4 and calls the driver; function 3 stores the four
// registers back.
void MouseCall(uint16_t& m1, uint16_t& m2, uint16_t& m3, uint16_t& m4);
void MouseShow();
void MouseHide();
int MouseInUse();
int LastButtonWasRight();
// Buttons now (1 left, 2 right, 3 both) and the pointer's cell.
int MouseReadNow(int& row, int& column);
// Buttons as first read, and the cell where they were released.
int MouseReadOnRelease(int& row, int& column);
void WaitMouseRelease();
void LimitMouseRows(int firstRow, int lastRow);
void LimitMouseColumns(int firstColumn, int lastColumn);
void FullMouseRows();
// The BIOS time-of-day tick count (about 18.2 a second).
uint32_t ReadTickCount();
// Waits until the tick count has advanced by n (or went back at midnight).
void WaitTicks(int n);
// Delays the first repetition while a button is held on a control.
void MouseRepeatPace(int controlId, int count);
