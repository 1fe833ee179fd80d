// A small program on the display back ends alone: draws a frame and the key
// words and mouse events it reads, for the terminal tests. Keys: q ends
// normally, x ends through ProcessExit(1), s takes a segmentation fault signal,
// r returns 5 from main, b rings the bell; anything else is shown.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tests/fixture_machine.h"
#include "platform/pc/cpu.h"
#include "platform/display/display.h"
#include "platform/pc/pc_memory.h"
#include "platform/core/process_exit.h"

namespace {

void Put(int row, int column, const char* text, uint8_t attribute) {
  uint16_t segment = PeekByte(BdaVideoMode) == 7 ? MonoVideoSegment : ColourVideoSegment;
  for (int i = 0; text[i] != 0 && column + i < 80; ++i) {
    uint32_t at = LinearAddress(segment, static_cast<uint16_t>((row * 80 + column + i) * 2));
    PokeByte(at, static_cast<uint8_t>(text[i]));
    PokeByte(at + 1, attribute);
  }
}

int gLine = 0;

void Show(const char* text) {
  Put(3 + gLine % 20, 2, "                                        ", 0x07);
  Put(3 + gLine % 20, 2, text, 0x07);
  ++gLine;
}

}  // namespace

int main(int argc, char** argv) {
  if (StartFixtureMachine(argc, argv, "probe") != 0) return 2;
  // A double frame in the top row, bright white on blue, and the corners.
  char top[81];
  std::memset(top, 0xCD, 80);
  top[0] = static_cast<char>(0xC9);
  top[79] = static_cast<char>(0xBB);
  top[80] = 0;
  Put(0, 0, top, 0x1F);
  Put(1, 2, "probe ready", 0x1E);
  Put(24, 79, "Z", 0x70);
  // The cursor at row 1, column 14, as a block.
  CpuRegs regs;
  regs.ax = 0x0200;
  regs.dx = (1 << 8) | 14;
  Interrupt(0x10, regs);
  regs = {};
  regs.ax = 0x0100;
  regs.cx = 0x0007;
  Interrupt(0x10, regs);
  char line[64];
  uint16_t lastButtons = 0;
  for (;;) {
    CpuRegs key;
    key.ax = 0x0100;
    Interrupt(0x16, key);
    if (!key.bZero) {
      key.ax = 0x0000;
      Interrupt(0x16, key);
      std::snprintf(line, sizeof line, "key %04X", key.ax);
      Show(line);
      uint8_t c = static_cast<uint8_t>(key.ax);
      if (c == 'q') ProcessExit(0);
      if (c == 'x') ProcessExit(1);
      if (c == 'r') return 5;  // out of main without ProcessExit
      if (c == 'b') {
        regs = {};
        regs.ax = 0x0E07;
        Interrupt(0x10, regs);
      }
      if (c == 's') raise(SIGSEGV);  // as a stray pointer would, without the undefined behaviour
      continue;
    }
    CpuRegs mouse;
    mouse.ax = 3;
    Interrupt(0x33, mouse);
    if (mouse.bx != lastButtons) {
      std::snprintf(line, sizeof line, "mouse %d,%d buttons %d", mouse.dx / 8, mouse.cx / 8, mouse.bx);
      Show(line);
      lastButtons = mouse.bx;
    }
  }
}
