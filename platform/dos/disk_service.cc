/*
 * Dispatches on AH and returns each outcome twice, as a status in AH and in carry.
 */
#include "platform/dos/disk_service.h"

#include "platform/dos/drives.h"

void BiosDiskService(CpuRegs& regs) {
  switch (regs.ah()) {
    case 0x00:
      regs.set_ah(0);
      regs.bCarry = false;
      break;
    case 0x04: {
      // Any other DL gives 0, which skips DriveIsReady and ends as 80h with carry set.
      char letter = regs.dl() == 0 ? 'A' : regs.dl() == 1 ? 'B' : 0;
      bool ready = letter != 0 && DriveIsReady(letter);
      regs.set_ah(ready ? 0x00 : 0x80);
      regs.bCarry = !ready;
      break;
    }
    default:
      regs.set_ah(0x01);
      regs.bCarry = true;
      break;
  }
}
