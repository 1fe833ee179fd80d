#include "platform/pc/pc_memory.h"

#include <gtest/gtest.h>

TEST(PcMemory, AccessIsBoundedByTheImage) {
  UsePrivatePcImage();
  PokeWord(0xFFFFE, 0x1234);
  EXPECT_EQ(PeekWord(0xFFFFE), 0x1234);
  PokeWord(0xFFFFF, 0xABCD);  // would straddle the end: dropped
  EXPECT_EQ(PeekByte(0xFFFFF), 0x12);
  EXPECT_EQ(PeekDword(0xFFFFD), 0u);
  EXPECT_EQ(PcPointer(0xFFF00, 0x101), nullptr);
  EXPECT_NE(PcPointer(0xFFF00, 0x100), nullptr);
}

TEST(PcMemory, MachineSetupFillsVectorsAndBiosData) {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  uint16_t segment, offset;
  GetInterruptVector(0x7B, segment, offset);
  EXPECT_EQ(offset, 0x33);
  GetInterruptVector(0x33, segment, offset);
  EXPECT_NE(PeekByte(LinearAddress(segment, offset)), 0xCF);
  EXPECT_EQ(PeekByte(BdaVideoMode), 3);
  PcMachineSetup mono;
  mono.bMonochrome = true;
  mono.bMousePresent = false;
  InitialisePcMachine(mono);
  EXPECT_EQ(PeekByte(BdaVideoMode), 7);
  GetInterruptVector(0x33, segment, offset);
  EXPECT_EQ(PeekByte(LinearAddress(segment, offset)), 0xCF);
}
