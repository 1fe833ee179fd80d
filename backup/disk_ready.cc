#include "backup/disk_ready.h"

#include "platform/pc/cpu.h"

// Verify one sector at cylinder 0, head 0, sector 1. The transfer area is
// not touched by a verify, so none is set up.
static bool VerifyFirstSector(int drive) {
  CpuRegs regs;
  regs.ax = 0x0401;
  regs.cx = 0x0001;
  regs.dx = static_cast<uint16_t>(drive);
  Interrupt(0x13, regs);
  return !regs.bCarry;
}

static void ResetDrive(int drive) {
  CpuRegs regs;
  regs.ax = 0x0000;
  regs.dx = static_cast<uint16_t>(drive);
  Interrupt(0x13, regs);
}

bool DiskReady(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter != 'A' && letter != 'B') return false;
  int drive = letter - 'A';
  if (VerifyFirstSector(drive)) return true;
  ResetDrive(drive);
  return VerifyFirstSector(drive);
}
