/*
 * Runs the conversion over a table of texts with signs, blanks, range limits and refusals, then
 * checks packed addresses against known sums.
 */
#include "shell/block_argument.h"

#include <gtest/gtest.h>

TEST(BlockArgument, ConvertsAsTheMenuProgramWritesIt) {
  struct Case {
    const char* text;
    BlockArgumentResult result;
    int32_t value;
  };
  const Case cases[] = {
      {"788529168", BlockArgumentOk, 788529168},
      {"000788529168", BlockArgumentOk, 788529168},     // leading zeros change nothing
      {"788529168xyz", BlockArgumentOk, 788529168},     // trailing non-digits ignored
      {"7885 29168", BlockArgumentOk, 7885},            // digits end at the first non-digit
      {"   \t788529168", BlockArgumentOk, 788529168},  // leading blanks skipped
      {"+42", BlockArgumentOk, 42},
      {"-1879048192", BlockArgumentOk, -1879048192},    // segment 9000h: negative as signed
      {"  -0007", BlockArgumentOk, -7},
      {"0", BlockArgumentOk, 0},
      {"2147483647", BlockArgumentOk, 2147483647},
      {"-2147483648", BlockArgumentOk, INT32_MIN},
      {"2147483648", BlockArgumentTooLarge, 0},
      {"99999999999999999999", BlockArgumentTooLarge, 0},
      {"", BlockArgumentNoDigits, 0},
      {"   ", BlockArgumentNoDigits, 0},
      {"abc", BlockArgumentNoDigits, 0},
      {"-", BlockArgumentNoDigits, 0},
      {"+-5", BlockArgumentNoDigits, 0},
      {"- 5", BlockArgumentNoDigits, 0},
  };
  for (const Case& c : cases) {
    // No row expects 12345, so a conversion that left value unset would fail the comparison below.
    int32_t value = 12345;
    EXPECT_EQ(ConvertBlockArgument(c.text, value), c.result) << '"' << c.text << '"';
    // Refused texts are judged by the result alone; the 0 in their rows is not compared.
    if (c.result == BlockArgumentOk) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(BlockArgument, SegmentAndOffsetMakeTheLinearAddress) {
  EXPECT_EQ(BlockLinearAddress(0x2F000010), 0x2F010u);
  // 0x9000FFFF is negative as int32_t, yet its upper half must still read as segment 0x9000:
  // 0x90000 + 0xFFFF.
  EXPECT_EQ(BlockLinearAddress(static_cast<int32_t>(0x9000FFFFu)), 0x9FFFFu);
  // Segment and offset are both 0xFFFF; the sum 0x10FFEF is kept whole, not wrapped to 20 bits.
  EXPECT_EQ(BlockLinearAddress(-1), 0xFFFF0u + 0xFFFFu);  // beyond 1 MiB
}
