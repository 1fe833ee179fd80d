// The menu program passes the parameter block's address as the module's last
// command-line argument: a decimal, signed 32-bit number holding the segment
// in its upper 16 bits and the offset in its lower 16 bits.
#pragma once

#include <cstdint>

// Outcome of reading the argument.
enum BlockArgumentResult {
  BlockArgumentOk = 0,
  BlockArgumentNoDigits = 1,   // no digit after the blanks and the sign
  BlockArgumentTooLarge = 2,   // the digits do not fit in a signed 32-bit value
};

// Leading blanks skipped, an optional sign, then digits up to the first
// non-digit; whatever follows is ignored. Leading zeros change nothing.
BlockArgumentResult ConvertBlockArgument(const char* text, int32_t& valueOut);

// Linear address of segment:offset packed as above (segment * 16 + offset).
uint32_t BlockLinearAddress(int32_t packed);
