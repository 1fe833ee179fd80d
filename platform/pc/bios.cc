#include "platform/pc/bios.h"

#include <unistd.h>

#include <atomic>
#include <ctime>

#include "platform/core/host_hooks.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc_memory.h"

namespace {

// Atomic so that a test may move the pinned clock from another thread.
std::atomic<bool> gTickOverride{false};
std::atomic<uint32_t> gTickValue{0};

int Columns() {
  int columns = PeekWord(BdaColumns);
  return columns > 0 && columns <= 132 ? columns : 80;
}

int Rows() { return PeekByte(BdaRowsMinusOne) + 1; }

int ActivePage() { return PeekByte(BdaActivePage) & 7; }

void GetCursorOf(int page, int& row, int& column) {
  column = PeekByte(BdaCursorPositions + page * 2);
  row = PeekByte(BdaCursorPositions + page * 2 + 1);
}

void SetCursorOf(int page, int row, int column) {
  PokeByte(BdaCursorPositions + page * 2, static_cast<uint8_t>(column));
  PokeByte(BdaCursorPositions + page * 2 + 1, static_cast<uint8_t>(row));
}

// Functions 6 and 7: scroll a window up or down by lines, blanking with attr;
// 0 lines blanks the window. The window is clipped to the screen.
void ScrollWindow(bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  int rows = Rows();
  int columns = Columns();
  if (bottom >= rows) bottom = rows - 1;
  if (right >= columns) right = columns - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  int page = ActivePage();
  auto cell = [&](int r, int c) { return BiosCellAddress(page, r, c); };
  if (up) {
    for (int r = top; r <= bottom - lines; ++r) {
      for (int c = left; c <= right; ++c) PokeWord(cell(r, c), PeekWord(cell(r + lines, c)));
    }
    for (int r = bottom - lines + 1; r <= bottom; ++r) {
      for (int c = left; c <= right; ++c) PokeWord(cell(r, c), static_cast<uint16_t>(' ' | (attribute << 8)));
    }
  } else {
    for (int r = bottom; r >= top + lines; --r) {
      for (int c = left; c <= right; ++c) PokeWord(cell(r, c), PeekWord(cell(r - lines, c)));
    }
    for (int r = top; r < top + lines; ++r) {
      for (int c = left; c <= right; ++c) PokeWord(cell(r, c), static_cast<uint16_t>(' ' | (attribute << 8)));
    }
  }
}

bool FrontIsKey(uint16_t& word) {
  InputEvent e;
  if (!InputFront(e) || e.eKind != InputEvent::Key) return false;
  word = e.iKeyWord;
  return true;
}

// A program that uses no mouse never asks the driver, so a mouse event at
// the front would hide every key behind it from the peek for ever. When the
// peek has found a mouse event at the front several times with no driver
// query in between, the mouse is not being read: the event is dropped.
void DropUnreadMouseEvent() {
  static uint32_t lastQueries = 0;
  static int unreadPeeks = 0;
  InputEvent e;
  if (!InputFront(e) || e.eKind != InputEvent::Mouse || MouseDriver().lQueries != lastQueries) {
    lastQueries = MouseDriver().lQueries;
    unreadPeeks = 0;
    return;
  }
  if (++unreadPeeks >= 3) {
    InputPopFront();
    unreadPeeks = 0;
  }
}

}  // namespace

uint16_t BiosVideoSegment() { return PeekByte(BdaVideoMode) == 7 ? MonoVideoSegment : ColourVideoSegment; }

uint32_t BiosCellAddress(int page, int row, int column) {
  return LinearAddress(BiosVideoSegment(), 0) + static_cast<uint32_t>(page) * VideoPageBytes +
         static_cast<uint32_t>((row * Columns() + column) * 2);
}

void BiosTeletype(uint8_t character) {
  int page = ActivePage();
  int row, column;
  GetCursorOf(page, row, column);
  int rows = Rows();
  int columns = Columns();
  switch (character) {
    case 7: HostBell(); return;
    case 8: if (column > 0) --column; break;
    case 13: column = 0; break;
    case 10: ++row; break;
    default:
      if (row < rows && column < columns) PokeByte(BiosCellAddress(page, row, column), character);
      if (++column >= columns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= rows) {
    ScrollWindow(true, 1, 0x07, 0, 0, rows - 1, columns - 1);
    row = rows - 1;
  }
  SetCursorOf(page, row, column);
}

void BiosVideoService(CpuRegs& regs) {
  bool mono = PeekByte(BdaVideoMode) == 7;
  switch (regs.ah()) {
    case 0x01:
      PokeByte(BdaCursorShape, regs.cl());
      PokeByte(BdaCursorShape + 1, regs.ch());
      break;
    case 0x02:
      SetCursorOf(regs.bh() & 7, regs.dh(), regs.dl());
      break;
    case 0x03: {
      int row, column;
      GetCursorOf(regs.bh() & 7, row, column);
      regs.set_dh(static_cast<uint8_t>(row));
      regs.set_dl(static_cast<uint8_t>(column));
      regs.set_ch(PeekByte(BdaCursorShape + 1));
      regs.set_cl(PeekByte(BdaCursorShape));
      break;
    }
    case 0x06:
    case 0x07:
      ScrollWindow(regs.ah() == 0x06, regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl());
      break;
    case 0x0E:
      BiosTeletype(regs.al());
      break;
    case 0x0F:
      regs.set_al(PeekByte(BdaVideoMode));
      regs.set_ah(static_cast<uint8_t>(Columns()));
      regs.set_bh(static_cast<uint8_t>(ActivePage()));
      break;
    case 0x1A:
      // Display combination: a colour terminal is a VGA with an analog
      // colour monitor; a monochrome one has no such function.
      if (regs.al() == 0x00 && !mono) {
        regs.set_al(0x1A);
        regs.set_bl(0x08);
        regs.set_bh(0x00);
      }
      break;
    case 0x12:
      if (regs.bl() == 0x10 && !mono) {
        regs.set_bh(0x00);
        regs.set_bl(0x03);
        regs.set_ch(0x00);
        regs.set_cl(0x09);
      }
      break;
    default:
      break;
  }
}

void BiosKeyboardService(CpuRegs& regs) {
  uint16_t word = 0;
  switch (regs.ah()) {
    case 0x00:
    case 0x10:
      while (!FrontIsKey(word)) {
        // A mouse event at the front is the driver's to take; a key waits
        // behind it only until the driver has seen it.
        InputEvent e;
        if (InputFront(e) && e.eKind == InputEvent::Mouse) {
          InputPopFront();
          continue;
        }
        InputFoundEmpty(true);
      }
      InputPopFront();
      regs.ax = word;
      regs.bZero = false;
      break;
    case 0x01:
    case 0x11:
      DropUnreadMouseEvent();
      if (!FrontIsKey(word)) {
        if (InputEmpty()) InputFoundEmpty(false);
        if (!FrontIsKey(word)) {
          regs.bZero = true;
          break;
        }
      }
      regs.ax = word;
      regs.bZero = false;
      break;
    case 0x02:
      regs.set_al(0);
      break;
    default:
      break;
  }
}

uint32_t BiosTickCount() {
  if (gTickOverride) return gTickValue;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local {};
  localtime_r(&seconds, &local);
  uint64_t sinceMidnightMs = (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                             static_cast<uint64_t>(now.tv_nsec / 1000000);
  return static_cast<uint32_t>(sinceMidnightMs * 1193180ull / 65536ull / 1000ull);
}

void SetTickOverride(bool on, uint32_t ticks) {
  gTickOverride = on;
  gTickValue = ticks;
}

void BiosTimeService(CpuRegs& regs) {
  if (regs.ah() == 0x00) {
    uint32_t ticks = BiosTickCount();
    // A program that reads the same count over and over is waiting for the
    // next tick: keep the screen current and give the processor away.
    static uint32_t lastTicks = 0;
    static int sameReads = 0;
    sameReads = ticks == lastTicks ? sameReads + 1 : 0;
    lastTicks = ticks;
    if (sameReads >= 16) {
      HostBusy();
      usleep(1000);
    }
    regs.cx = static_cast<uint16_t>(ticks >> 16);
    regs.dx = static_cast<uint16_t>(ticks);
    regs.set_al(0);
  }
}
