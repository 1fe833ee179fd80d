/*
 * Reads a signed decimal number from text and, separately, splits such a number into segment and
 * offset to form a linear address.
 */
#include "shell/block_argument.h"

namespace {
bool IsArgumentBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

BlockArgumentResult ConvertBlockArgument(const char* text, int32_t& valueOut) {
  valueOut = 0;
  if (text == nullptr) return BlockArgumentNoDigits;
  while (IsArgumentBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  if (*text < '0' || *text > '9') return BlockArgumentNoDigits;
  // Magnitude limit: 2147483647, or 2147483648 for a negative number.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text is.
    if (magnitude > limit) return BlockArgumentTooLarge;
  }
  valueOut = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return BlockArgumentOk;
}

uint32_t BlockLinearAddress(int32_t packed) {
  // Unsigned, so the shift brings in zeros: -1879048192 is 0x90000000 and gives segment 0x9000.
  uint32_t bits = static_cast<uint32_t>(packed);
  uint32_t segment = bits >> 16;
  uint32_t offset = bits & 0xFFFF;
  return segment * 16 + offset;
}
