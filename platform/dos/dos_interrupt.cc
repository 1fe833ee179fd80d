// The few DOS functions the program reaches by register: the version, the
// interrupt vectors and the memory query.
#include "platform/core/allocator.h"
#include "platform/pc/cpu.h"
#include "platform/pc/pc_memory.h"

void DosInterruptService(CpuRegs& regs) {
  regs.bCarry = false;
  switch (regs.ah()) {
    case 0x30:  // version 5.0
      regs.ax = 0x0005;
      regs.bx = 0;
      regs.cx = 0;
      break;
    case 0x35: {
      uint16_t segment, offset;
      GetInterruptVector(regs.al(), segment, offset);
      regs.es = segment;
      regs.bx = offset;
      break;
    }
    case 0x48:
      if (MemoryControlBlocksDestroyed()) {
        regs.ax = 7;
        regs.bx = 0;
        regs.bCarry = true;
        break;
      }
      {
        uint32_t paragraphs = LargestFreeBlockBytes() / 16;
        if (regs.bx <= paragraphs) {
          // Nothing is ever handed out by register; the program only asks
          // for more than there is to learn the largest block.
          regs.ax = 8;
          regs.bx = static_cast<uint16_t>(paragraphs > 0xFFFF ? 0xFFFF : paragraphs);
          regs.bCarry = true;
        } else {
          regs.ax = 8;
          regs.bx = static_cast<uint16_t>(paragraphs);
          regs.bCarry = true;
        }
      }
      break;
    default:
      regs.bCarry = true;
      regs.ax = 1;
      break;
  }
}
