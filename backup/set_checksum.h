// The 16-bit checksum after each file's data in the backup stream: the sum
// of the data bytes taken as signed 8-bit numbers, modulo 65536.
#pragma once

#include <cstddef>
#include <cstdint>

// Adds n bytes to a running checksum and returns the new value, so a file
// can be summed piece by piece as it passes through the transfer buffer.
uint16_t AddToChecksum(uint16_t sum, const uint8_t* data, size_t n);
