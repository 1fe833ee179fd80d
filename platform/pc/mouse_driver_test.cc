/*
 * Checks how mouse queries and keyboard peeks share one input queue. Events are pushed by hand,
 * then read back through Interrupt() as a program would. The queue and the driver state outlive a
 * test, so each test maps a new image, sets up the machine, clears the queue and resets the driver
 * before it pushes anything.
 */
#include "platform/pc/mouse_driver.h"

#include <gtest/gtest.h>

#include "platform/pc/cpu.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"

namespace {

// The driver answers in virtual pixels, 8 to a cell: column 9 comes back as CX = 72, and 72 / 8
// gives 9 again.
uint16_t QueryButtons(int& row, int& column) {
  CpuRegs regs;
  regs.ax = 3;
  Interrupt(0x33, regs);
  column = regs.cx / 8;
  row = regs.dx / 8;
  return regs.bx;
}

TEST(MouseDriver, EachQueryTakesOneEventAndKeysStayForTheKeyboard) {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  InputClear();
  ResetMouseDriver();
  InputPushMouse(4, 9, 1);
  InputPushMouse(5, 9, 0);
  InputPushKey(0x1C0D);
  int row, column;
  // Press and release are both queued already, yet each needs its own query.
  EXPECT_EQ(QueryButtons(row, column), 1);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 9);
  EXPECT_EQ(QueryButtons(row, column), 0);
  EXPECT_EQ(row, 5);
  // With the buttons up a key at the front hides the click behind it.
  InputPushMouse(7, 7, 1);
  EXPECT_EQ(QueryButtons(row, column), 0);
  EXPECT_EQ(row, 5);
  InputEvent e;
  ASSERT_TRUE(InputFront(e));
  EXPECT_EQ(e.eKind, InputEvent::Key);
}

TEST(MouseDriver, ReleaseBehindAKeyIsSeenWhileAButtonIsHeld) {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  InputClear();
  ResetMouseDriver();
  InputPushMouse(2, 3, 1);
  InputPushKey(0x1E61);
  InputPushMouse(2, 6, 0);
  int row, column;
  EXPECT_EQ(QueryButtons(row, column), 1);
  EXPECT_EQ(QueryButtons(row, column), 0);  // not held for ever by the key
  // The release carries its own position, so the column moves from 3 to 6.
  EXPECT_EQ(column, 6);
  InputEvent e;
  ASSERT_TRUE(InputFront(e));
  EXPECT_EQ(e.iKeyWord, 0x1E61);
  InputPopFront();
  EXPECT_TRUE(InputEmpty());
}

}  // namespace

namespace {

TEST(MouseDriver, KeyboardPeekDropsMouseEventsNobodyReads) {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  InputClear();
  ResetMouseDriver();
  InputPushMouse(1, 1, 1);
  InputPushKey(0x1C0D);
  CpuRegs regs;
  bool seen = false;
  // The click stands ahead of the key, so early peeks may report no key; five is the limit.
  for (int peek = 0; peek < 5 && !seen; ++peek) {
    regs = CpuRegs{};
    regs.set_ah(1);
    Interrupt(0x16, regs);
    seen = !regs.bZero;
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(regs.ax, 0x1C0D);
  // A program that reads the mouse between peeks gets its event instead.
  InputClear();
  InputPushMouse(2, 2, 1);
  InputPushKey(0x1C0D);
  for (int peek = 0; peek < 5; ++peek) {
    regs = CpuRegs{};
    regs.set_ah(1);
    Interrupt(0x16, regs);
    // The key must stay hidden while the unread click is in front of it.
    EXPECT_TRUE(regs.bZero);
    regs = CpuRegs{};
    regs.ax = 3;
    Interrupt(0x33, regs);
    if (regs.bx == 1) break;
  }
  EXPECT_EQ(MouseDriver().iButtons, 1);
}

}  // namespace
