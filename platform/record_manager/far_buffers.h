// Far pointers to host buffers.
//
// The record manager is called with a parameter block of far pointers
// (offset, segment), as on the PC. The program's buffers live in the host
// heap, not in the 1 MiB PC image, so the caller lends them for the length
// of one call: each lent buffer gets a segment of its own from
// FarBufferSegmentBase up (a range that on the PC is the top of the BIOS ROM,
// where no program buffer can lie), and an offset into it. Resolving a far
// pointer checks the whole requested range against the lent size; a pointer
// outside the lent segments addresses the PC image, also bounds-checked.
// Nothing is ever reached beyond a buffer's end.
#pragma once

#include <cstdint>

constexpr uint16_t FarBufferSegmentBase = 0xFFF0;
constexpr int FarBufferSlots = 16;

// Far pointer as (segment << 16) | offset.
constexpr uint32_t MakeFarPointer(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 16) | offset;
}

// Lend a buffer of size bytes (at most 65535); 0 when every slot is taken.
uint32_t LendFarBuffer(void* buffer, uint32_t size);

// Take every lent buffer back (after the call).
void ReturnFarBuffers();

// Host address of [pointer, pointer + length), or null when that range is
// not wholly inside a lent buffer or the PC image.
uint8_t* ResolveFarPointer(uint32_t pointer, uint32_t length);

// Bytes available from the pointer to the end of its buffer (0 when none).
uint32_t FarBytesAvailable(uint32_t pointer);
