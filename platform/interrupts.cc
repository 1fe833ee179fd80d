// The interrupt dispatcher: the one place that knows which service answers
// which interrupt number. It stands above every room of the machine so that
// no service needs to include another room's header to be reached.
#include "platform/pc/cpu.h"

#include "platform/dos/disk_service.h"
#include "platform/pc/bios.h"
#include "platform/pc/mouse_driver.h"
#include "platform/record_manager/record_manager.h"

void DosInterruptService(CpuRegs& regs);  // platform/dos/dos_interrupt.cc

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
