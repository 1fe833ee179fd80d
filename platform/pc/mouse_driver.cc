#include "platform/pc/mouse_driver.h"

#include "platform/pc/input_queue.h"

#include <utility>

namespace {

MouseDriverState gMouse;

int16_t Clamp(int value, int16_t low, int16_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int16_t>(value);
}

// Each query takes at most one mouse event, so that a press is seen by one
// query and its release by a later one. With the buttons up only an event at
// the front is taken (a key typed first is the key reader's to see first);
// while a button is held the next mouse event is taken even behind keys, as
// the two devices are independent: a program waiting for the release must
// not wait for ever because a key was typed meanwhile.
void TakeOneMouseEvent() {
  InputEvent e;
  if (!InputFront(e)) {
    InputFoundEmpty(false);
    if (!InputFront(e)) return;
  }
  if (e.eKind == InputEvent::Mouse) {
    InputPopFront();
  } else if (gMouse.iButtons == 0 || !InputTakeFirstMouse(e)) {
    return;
  }
  gMouse.iPixelX = Clamp(e.iColumn * 8, gMouse.iMinX, gMouse.iMaxX);
  gMouse.iPixelY = Clamp(e.iRow * 8, gMouse.iMinY, gMouse.iMaxY);
  gMouse.iButtons = e.iButtons;
}

// Functions 7 and 8: CX and DX bound one axis (either order); the pointer
// is moved inside them.
void SetLimits(const CpuRegs& regs, int16_t& minimum, int16_t& maximum, int16_t& position) {
  int16_t low = static_cast<int16_t>(regs.cx), high = static_cast<int16_t>(regs.dx);
  if (low > high) std::swap(low, high);
  minimum = low;
  maximum = high;
  position = Clamp(position, low, high);
}

}  // namespace

const MouseDriverState& MouseDriver() { return gMouse; }

void ResetMouseDriver() { gMouse = MouseDriverState{}; }

void MouseDriverService(CpuRegs& regs) {
  switch (regs.ax) {
    case 0x0001:
      if (gMouse.iShowCount < 0) ++gMouse.iShowCount;
      break;
    case 0x0002:
      --gMouse.iShowCount;
      ++gMouse.lHides;
      break;
    case 0x0003:
      ++gMouse.lQueries;
      TakeOneMouseEvent();
      regs.bx = gMouse.iButtons;
      regs.cx = static_cast<uint16_t>(gMouse.iPixelX);
      regs.dx = static_cast<uint16_t>(gMouse.iPixelY);
      break;
    case 0x0007:
      SetLimits(regs, gMouse.iMinX, gMouse.iMaxX, gMouse.iPixelX);
      break;
    case 0x0008:
      SetLimits(regs, gMouse.iMinY, gMouse.iMaxY, gMouse.iPixelY);
      break;
    default:
      break;
  }
}
