// The mouse driver (interrupt 33h) in text mode: positions in the 640 x 200
// virtual pixel grid, 8 x 8 pixels a cell. Fed from the input queue.
#pragma once

#include <cstdint>

#include "platform/pc/cpu.h"

void MouseDriverService(CpuRegs& regs);

// Driver state for tests and the display back end.
struct MouseDriverState {
  int16_t iPixelX = 0;
  int16_t iPixelY = 0;
  uint16_t iButtons = 0;
  int iShowCount = -1;   // the pointer is visible while this is 0 or more
  int16_t iMinX = 0, iMaxX = 639;
  int16_t iMinY = 0, iMaxY = 199;
  uint32_t lQueries = 0;  // function 3 calls so far
  uint32_t lHides = 0;    // function 2 calls so far
};
const MouseDriverState& MouseDriver();
void ResetMouseDriver();
