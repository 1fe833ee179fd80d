// The BIOS disk service (interrupt 13h) for the diskette drives. It answers
// from the drive table, which DOS owns, so it lives here rather than with the
// rest of the BIOS: reset always succeeds; verify (04h) succeeds when the
// drive's diskette can be read (DL = 0 for A:, 1 for B:).
#pragma once

#include "platform/pc/cpu.h"

void BiosDiskService(CpuRegs& regs);
