/*
 * Whole milliseconds, rounded down: 2 s and 1999999 ns give 2001.
 */
#include "platform/core/monotonic_clock.h"

#include <ctime>

uint64_t MonotonicMilliseconds() {
  timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec / 1000000);
}
