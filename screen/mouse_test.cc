/*
 * The tests queue mouse readings with InputPushMouse on a private machine and check what the mouse
 * functions make of them. Holding a button rests on the last queued state staying in force until
 * another is pushed. The timing tests run a Ticker thread that moves the overridden BIOS clock
 * while the code under test polls it, so their bounds are counted in ticks.
 */
#include "screen/mouse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "screen/screen_machine_test_support.h"

namespace {

TEST(Mouse, ReadOnReleaseGivesThePressButtonsAndTheReleaseCell) {
  StartScreenMachine(false, true);
  struct Case {
    int iPressRow, iPressColumn, iButtons, iReleaseRow, iReleaseColumn;
  } cases[] = {
      {3, 4, 1, 3, 4},
      {3, 4, 2, 9, 40},
      {24, 79, 3, 0, 0},
  };
  for (const Case& c : cases) {
    // Two held readings, then the release: the call takes the first as its result and must read on
    // to the third, which leaves the queue empty.
    InputPushMouse(c.iPressRow, c.iPressColumn, static_cast<uint16_t>(c.iButtons));
    InputPushMouse(c.iPressRow, c.iPressColumn, static_cast<uint16_t>(c.iButtons));
    InputPushMouse(c.iReleaseRow, c.iReleaseColumn, 0);
    int row = -1, column = -1;
    EXPECT_EQ(MouseReadOnRelease(row, column), c.iButtons);
    EXPECT_EQ(row, c.iReleaseRow);
    EXPECT_EQ(column, c.iReleaseColumn);
    EXPECT_TRUE(InputEmpty());
  }
}

TEST(Mouse, ReadNowAndRightButtonTest) {
  StartScreenMachine(false, true);
  InputPushMouse(6, 12, 2);
  int row, column;
  EXPECT_EQ(MouseReadNow(row, column), 2);
  EXPECT_EQ(row, 6);
  EXPECT_EQ(column, 12);
  struct Case {
    int16_t iButtons;
    int iRight;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}};
  for (const Case& c : cases) {
    gRunSettings.sMouse.iButtons = c.iButtons;
    EXPECT_EQ(LastButtonWasRight(), c.iRight) << c.iButtons;
  }
}

TEST(Mouse, LimitsClampThePointer) {
  StartScreenMachine(false, true);
  LimitMouseColumns(30, 30);
  LimitMouseRows(5, 10);
  // Row 20 is cut to 10 and column 70 to 30.
  InputPushMouse(20, 70, 0);
  int row, column;
  MouseReadNow(row, column);
  EXPECT_EQ(row, 10);
  EXPECT_EQ(column, 30);
  // Column 79 x 8 pixels gives the 632 checked below, and row 24 x 8 the 192.
  LimitMouseColumns(0, 79);
  FullMouseRows();
  EXPECT_EQ(MouseDriver().iMinY, 0);
  EXPECT_EQ(MouseDriver().iMaxY, 192);
  EXPECT_EQ(MouseDriver().iMaxX, 632);
}

TEST(Mouse, ModeFourMeansNoMouse) {
  StartScreenMachine(false, false);
  EXPECT_EQ(MouseInUse(), 0);
  InputPushMouse(1, 1, 1);  // a held button that the driver would report
  WaitMouseRelease();
  MouseRepeatPace(1, 5);
  EXPECT_FALSE(InputEmpty());  // the driver was never asked
  gRunSettings.sMouse.iMode = 3;
  EXPECT_EQ(MouseInUse(), 1);
}

// Moves the pinned BIOS clock on by one tick every 5 milliseconds.
class Ticker {
 public:
  explicit Ticker(uint32_t start) : lTicks(start) {
    SetTickOverride(true, start);
    // Started in the constructor body, when the atomics and wrapAt already hold their values.
    worker = std::thread([this] {
      while (!bStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lTicks = lTicks + 1;
        if (lTicks >= wrapAt) lTicks = 0;
        SetTickOverride(true, lTicks);
      }
    });
  }
  ~Ticker() {
    bStop = true;
    // The worker must have ended before the override goes off, or it could switch it on again.
    worker.join();
    SetTickOverride(false, 0);
  }
  uint32_t Now() const { return lTicks; }
  std::atomic<uint32_t> lTicks;
  std::atomic<bool> bStop{false};
  uint32_t wrapAt = 0x1800B0;  // ticks in a day
  std::thread worker;
};

TEST(Mouse, WaitTicksEndsAtMidnightAndAfterTheCount) {
  StartScreenMachine();
  {
    Ticker clock(100);
    WaitTicks(5);
    EXPECT_GE(clock.Now(), 105u);
  }
  {
    // Two steps later the count wraps to 0, below the start value, and that ends the wait.
    Ticker clock(0x1800B0 - 2);
    WaitTicks(1000);  // would end at 0x1800B0 + 998, which never comes
    EXPECT_LT(clock.Now(), 500u);
  }
}

TEST(Mouse, RepeatPaceDelaysOnlyTheFirstStepWhileHeld) {
  StartScreenMachine(false, true);
  Ticker clock(1000);
  InputPushMouse(5, 5, 1);  // held from now on
  uint32_t t0 = clock.Now();
  MouseRepeatPace(1, 5);
  uint32_t t1 = clock.Now();
  EXPECT_GE(t1 - t0, 10u);  // count x 2 ticks
  MouseRepeatPace(1, 5);    // again within 4 ticks: no wait
  EXPECT_LT(clock.Now() - t1, 5u);
  MouseRepeatPace(2, 5);  // another control: waits again
  EXPECT_GE(clock.Now() - t1, 10u);
  // Released: returns at once, also for a new control.
  InputPushMouse(5, 5, 0);
  uint32_t t2 = clock.Now();
  // The id changes from 2 to 1 and arms the countdown, but the loop sees no button and never
  // waits.
  MouseRepeatPace(1, 5);
  EXPECT_LT(clock.Now() - t2, 5u);
}

}  // namespace
