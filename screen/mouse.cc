/*
 * Talks to the mouse driver through interrupt 33h and to the BIOS clock through 1Ah, and builds
 * its waiting loops on the two. Positions are pixels on the driver's side and cells on the
 * callers' side. The repeat pacing keeps its state between calls in gPace.
 */
#include "screen/mouse.h"

#include "platform/pc/cpu.h"
#include "settings/run_settings.h"

namespace {

// Auto-repeat pacing: the control last paced, when, and the steps still to
// delay.
struct RepeatPace {
  int16_t iLastId = 0;
  uint32_t lLastTick = 0;
  int16_t iCountdown = 0;
};
RepeatPace gPace;

uint16_t CallDriver(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  uint16_t m1 = function, m2 = bx, m3 = cx, m4 = dx;
  MouseCall(m1, m2, m3, m4);
  return m2;
}

// Function 3: buttons, and the pointer's cell (pixels / 8, rounding down).
int ReadDriver(int& row, int& column) {
  uint16_t m1 = 3, m2 = 0, m3 = 0, m4 = 0;
  MouseCall(m1, m2, m3, m4);
  // Pixel 639 gives column 79; the cast to a signed type comes before the shift so that a negative
  // position stays negative.
  column = static_cast<int16_t>(m3) >> 3;
  row = static_cast<int16_t>(m4) >> 3;
  return m2;
}

int ReadButtons() {
  int row, column;
  return ReadDriver(row, column);
}

}  // namespace

void MouseCall(uint16_t& m1, uint16_t& m2, uint16_t& m3, uint16_t& m4) {
  CpuRegs regs;
  regs.ax = m1;
  regs.bx = m2;
  regs.cx = m3;
  regs.dx = m4;
  bool query = m1 == 3;
  Interrupt(0x33, regs);
  if (query) {
    m1 = regs.ax;
    m2 = regs.bx;
    m3 = regs.cx;
    m4 = regs.dx;
  }
}

void MouseShow() { CallDriver(1); }
void MouseHide() { CallDriver(2); }

int MouseInUse() { return gRunSettings.sMouse.iMode == 3 ? 1 : 0; }

int LastButtonWasRight() { return gRunSettings.sMouse.iButtons == 2 ? 1 : 0; }

int MouseReadNow(int& row, int& column) { return ReadDriver(row, column); }

int MouseReadOnRelease(int& row, int& column) {
  // Each read overwrites row and column, so they end at the release cell; with no button down at
  // first, this is a single read that returns 0.
  int first = ReadDriver(row, column);
  int buttons = first;
  while (buttons != 0) buttons = ReadDriver(row, column);
  return first;
}

void WaitMouseRelease() {
  if (!MouseInUse()) return;
  while (ReadButtons() != 0) {
  }
}

void LimitMouseRows(int firstRow, int lastRow) {
  CallDriver(8, 0, static_cast<uint16_t>(firstRow * 8), static_cast<uint16_t>(lastRow * 8));
}

void LimitMouseColumns(int firstColumn, int lastColumn) {
  CallDriver(7, 0, static_cast<uint16_t>(firstColumn * 8), static_cast<uint16_t>(lastColumn * 8));
}

// 192 is 24 * 8, so the pointer can reach rows 0 to 24.
void FullMouseRows() { CallDriver(8, 0, 0, 192); }

uint32_t ReadTickCount() {
  CpuRegs regs;
  regs.set_ah(0x00);
  Interrupt(0x1A, regs);
  return (static_cast<uint32_t>(regs.cx) << 16) | regs.dx;
}

void WaitTicks(int n) {
  uint32_t start = ReadTickCount();
  uint32_t until = start + static_cast<uint32_t>(n < 0 ? 0 : n);
  for (;;) {
    uint32_t now = ReadTickCount();
    if (now >= until || now < start) return;  // the count restarts at midnight
  }
}

// With count 5, a held button is delayed by five waits of 2 ticks. The countdown then stays 0, and
// calls for the same control that follow within 4 ticks return without delay. Another control, or
// a longer gap, starts the full delay again.
void MouseRepeatPace(int controlId, int count) {
  if (!MouseInUse()) return;
  int16_t id = static_cast<int16_t>(controlId);
  int16_t steps = static_cast<int16_t>(count);
  if (id != gPace.iLastId) {
    gPace.iLastId = id;
    gPace.iCountdown = steps;
  } else if (gPace.iCountdown == 0 && ReadTickCount() > gPace.lLastTick + 4) {
    gPace.iCountdown = steps;
  }
  while (ReadButtons() != 0 && gPace.iCountdown != 0) {
    WaitTicks(2);
    --gPace.iCountdown;
  }
  // Released before the delay ran out: the next press has to wait in full again.
  if (gPace.iCountdown != 0) gPace.iCountdown = steps;
  gPace.lLastTick = ReadTickCount();
}
