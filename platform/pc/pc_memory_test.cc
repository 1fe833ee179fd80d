/*
 * Checks the image's limits and the state that machine setup leaves, on a new zero-filled image
 * per test, so a zero byte shows that nothing was written there.
 */
#include "platform/pc/pc_memory.h"

#include <gtest/gtest.h>

TEST(PcMemory, AccessIsBoundedByTheImage) {
  UsePrivatePcImage();
  PokeWord(0xFFFFE, 0x1234);
  EXPECT_EQ(PeekWord(0xFFFFE), 0x1234);
  PokeWord(0xFFFFF, 0xABCD);  // would straddle the end: dropped
  // The high byte of 1234h is still in the last byte.
  EXPECT_EQ(PeekByte(0xFFFFF), 0x12);
  // Four bytes from FFFFDh would run one past the end.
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
  // The visible page is blanked, light grey on black, and nothing past it.
  for (uint32_t cell = 0; cell < 80 * 25; ++cell) {
    // Character 20h is the low byte, attribute 07h the high byte.
    ASSERT_EQ(PeekWord(LinearAddress(ColourVideoSegment, 0) + cell * 2), 0x0720) << cell;
  }
  EXPECT_EQ(PeekByte(LinearAddress(ColourVideoSegment, 0) + 4000), 0);
  PcMachineSetup mono;
  mono.bMonochrome = true;
  mono.bMousePresent = false;
  // Runs over the colour setup without a new image, so changed fields must be overwritten.
  InitialisePcMachine(mono);
  EXPECT_EQ(PeekByte(BdaVideoMode), 7);
  // Offset 3998 is the last of the 2000 cells.
  EXPECT_EQ(PeekWord(LinearAddress(MonoVideoSegment, 0) + 3998), 0x0720);
  EXPECT_EQ(PeekByte(LinearAddress(MonoVideoSegment, 0) + 4000), 0);
  GetInterruptVector(0x33, segment, offset);
  EXPECT_EQ(PeekByte(LinearAddress(segment, offset)), 0xCF);
}
