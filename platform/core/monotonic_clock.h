// Milliseconds of a clock that never jumps (for timeouts and pacing).
#pragma once

#include <cstdint>

uint64_t MonotonicMilliseconds();
