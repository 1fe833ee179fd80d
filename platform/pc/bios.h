// BIOS services over the PC memory image: video (10h), keyboard (16h) and
// time of day (1Ah); the disk service (13h) reads the drive table and lives
// in platform/dos/disk_service.h. Reached through Interrupt() in
// platform/pc/cpu.h; declared here for the dispatcher and the platform's own
// use.
#pragma once

#include <cstdint>

#include "platform/pc/cpu.h"

void BiosVideoService(CpuRegs& regs);
void BiosKeyboardService(CpuRegs& regs);
void BiosTimeService(CpuRegs& regs);

// Ticks since local midnight, as the BIOS counts them (x 1193180 / 65536 per
// second). A test may pin the clock: SetTickOverride(true, n) makes every
// read answer n until switched off.
uint32_t BiosTickCount();
void SetTickOverride(bool on, uint32_t ticks);

// Video segment of the current mode (B800h, or B000h in mode 7), and the
// linear address of a cell on the active page.
uint16_t BiosVideoSegment();
uint32_t BiosCellAddress(int page, int row, int column);

// Teletype output at the BIOS cursor of the active page, as DOS writes its
// standard output: CR, LF, backspace, bell (rings the display's bell),
// wrapping at the row's end and scrolling at the screen's end.
void BiosTeletype(uint8_t character);
