/*
 * Checks both formatters against tables of values, filling each buffer with X first so that a
 * missing terminator would show. The time cases replace the BIOS tick count with a fixed one and
 * so do not depend on the clock.
 */
#include "forms/date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pc/bios.h"
#include "platform/pc/pc_memory.h"

TEST(DateTime, DatesShowAsMonthDayYear) {
  struct Case {
    StoredDate date;
    const char* text;
  };
  const Case cases[] = {
      {0, "  /  /  "},
      {20000229, "02/29/00"},
      {19891113, "11/13/89"},
      {20260101, "01/01/26"},
      {19991231, "12/31/99"},
  };
  for (const Case& c : cases) {
    char text[DateTextSize + 4];
    std::memset(text, 'X', sizeof text);
    EXPECT_EQ(DateToText(text, c.date), text);
    EXPECT_STREQ(text, c.text) << c.date;
  }
}

TEST(DateTime, TimeOfDayComesFromTheTickCount) {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  struct Case {
    uint32_t ticks;
    const char* text;
  };
  // Same divisors as the code under test. Sixty minutes make 65520 ticks, 23 short of an hour, so
  // 2 * hour - 1 leaves 65542 ticks, which divide to minute 60 and must show as 59.
  const uint32_t hour = 65543, minute = 1092;
  const Case cases[] = {
      {0, "12:00 AM"},
      {hour, "01:00 AM"},
      {minute, "12:01 AM"},
      {9 * hour + 5 * minute, "09:05 AM"},
      {30 * minute, "12:30 AM"},
      {13 * hour + 45 * minute, "01:45 PM"},
      {12 * hour, "12:00 PM"},
      {10 * hour + 59 * minute, "10:59 AM"},
      {23 * hour + 59 * minute, "11:59 PM"},
      // the last ticks of an hour give minute 60: still the hour's last minute
      {2 * hour - 1, "01:59 AM"},
      {12 * hour - 1, "11:59 AM"},
      // the last ticks of the day give hour 24: still 11:59 PM
      {24 * hour, "11:59 PM"},
      {0x1800AF, "11:59 PM"},
  };
  for (const Case& c : cases) {
    SetTickOverride(true, c.ticks);
    char text[TimeTextSize + 4];
    std::memset(text, 'X', sizeof text);
    EXPECT_EQ(TimeOfDayText(text), text);
    EXPECT_STREQ(text, c.text) << c.ticks;
  }
  // Switches the override off so that the fixed count does not carry over into other tests.
  SetTickOverride(false, 0);
}
