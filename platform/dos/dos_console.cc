// The DOS console key and the version, served by the BIOS and DOS interrupts.
#include "platform/pc/cpu.h"
#include "platform/dos/dos.h"

uint16_t DosConsoleKey() {
  CpuRegs regs;
  regs.set_ah(0x00);
  Interrupt(0x16, regs);
  return regs.ax;
}

void DosFlushConsole() {
  for (;;) {
    CpuRegs regs;
    regs.set_ah(0x01);
    Interrupt(0x16, regs);
    if (regs.bZero) return;
    regs.set_ah(0x00);
    Interrupt(0x16, regs);
  }
}

uint16_t DosVersion() {
  CpuRegs regs;
  regs.set_ah(0x30);
  Interrupt(0x21, regs);
  return regs.ax;
}
