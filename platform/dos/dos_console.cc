// The DOS console key and the version, served by the BIOS keyboard service
// and DOS's own interrupt service.
#include "platform/dos/dos.h"

#include "platform/pc/bios.h"
#include "platform/pc/cpu.h"

void DosInterruptService(CpuRegs& regs);  // dos_interrupt.cc

uint16_t DosConsoleKey() {
  CpuRegs regs;
  regs.set_ah(0x00);
  BiosKeyboardService(regs);
  return regs.ax;
}

void DosFlushConsole() {
  for (;;) {
    CpuRegs regs;
    regs.set_ah(0x01);
    BiosKeyboardService(regs);
    if (regs.bZero) return;
    regs.set_ah(0x00);
    BiosKeyboardService(regs);
  }
}

uint16_t DosVersion() {
  CpuRegs regs;
  regs.set_ah(0x30);
  DosInterruptService(regs);
  return regs.ax;
}
