/*
 * Routes interrupts and port accesses to the code that plays the hardware. An interrupt number
 * picks the service, which works on the caller's registers in place. The video controller has an
 * even index port and an odd data port: a caller writes the register number to the first, then
 * reads or writes the second. CrtcPair decides for both directions which pair exists, by the
 * current video mode.
 */
#include "platform/cpu.h"

#include "platform/bios.h"
#include "platform/mouse_driver.h"
#include "platform/pc_memory.h"
#include "platform/record_manager/record_manager.h"

void DosInterruptService(CpuRegs& regs);  // platform/dos_interrupt.cc

void Interrupt(uint8_t number, CpuRegs& regs) {
  switch (number) {
    case 0x10: BiosVideoService(regs); break;
    case 0x13: BiosDiskService(regs); break;
    case 0x16: BiosKeyboardService(regs); break;
    case 0x1A: BiosTimeService(regs); break;
    case 0x21: DosInterruptService(regs); break;
    case 0x33: MouseDriverService(regs); break;
    case 0x2F: RecordManagerMultiplex(regs); break;
    case 0x7B: RecordManagerInterrupt(regs); break;
    case 0x7F: RecordManagerYieldInterrupt(regs); break;
    default: regs.bCarry = true; break;
  }
}

namespace {
uint8_t gCrtcIndex[2] = {0, 0};
uint8_t gCrtcRegisters[2][32] = {};
bool gStatusPhase = false;

// 0 for the monochrome pair, 1 for the colour pair; -1 when that pair does not
// exist on this machine.
int CrtcPair(uint16_t port) {
  bool mono = PeekByte(BdaVideoMode) == 7;
  if (port == 0x3B4 || port == 0x3B5) return mono ? 0 : -1;
  if (port == 0x3D4 || port == 0x3D5) return mono ? -1 : 1;
  return -1;
}
}  // namespace

uint8_t InPort(uint16_t port) {
  if (port == 0x3DA || port == 0x3BA) {
    // The answer changes on each read, so a loop waiting for these bits to be set or to clear ends
    // within two reads.
    gStatusPhase = !gStatusPhase;
    return gStatusPhase ? 0x09 : 0x00;
  }
  int pair = CrtcPair(port);
  if (pair < 0) return 0xFF;
  if ((port & 1) == 0) return gCrtcIndex[pair];
  // The mask keeps the index inside the 32 registers: index 40 reaches register 8.
  return gCrtcRegisters[pair][gCrtcIndex[pair] & 31];
}

void OutPort(uint16_t port, uint8_t value) {
  int pair = CrtcPair(port);
  if (pair < 0) return;
  if ((port & 1) == 0) {
    gCrtcIndex[pair] = value;
  } else {
    gCrtcRegisters[pair][gCrtcIndex[pair] & 31] = value;
  }
}
