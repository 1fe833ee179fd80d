/*
 * Keeps a table of lent host buffers and turns far pointers into host addresses through it. A
 * slot's index is its segment's distance from FarBufferSegmentBase and a null pBase marks a free
 * slot, so lending, resolving and returning all work on the same array.
 */
#include "platform/record_manager/far_buffers.h"

#include "platform/pc/pc_memory.h"

namespace {

struct LentBuffer {
  uint8_t* pBase = nullptr;
  uint32_t lSize = 0;
};

LentBuffer gLent[FarBufferSlots];

const LentBuffer* LentFor(uint16_t segment) {
  if (segment < FarBufferSegmentBase) return nullptr;
  // A uint16_t is at most 0xFFFF, so the index is at most 15 and stays within the 16 slots.
  const LentBuffer& b = gLent[segment - FarBufferSegmentBase];
  return b.pBase != nullptr ? &b : nullptr;
}

}  // namespace

uint32_t LendFarBuffer(void* buffer, uint32_t size) {
  if (buffer == nullptr || size > 0xFFFF) return 0;
  for (int i = 0; i < FarBufferSlots; ++i) {
    if (gLent[i].pBase == nullptr) {
      gLent[i].pBase = static_cast<uint8_t*>(buffer);
      gLent[i].lSize = size;
      return MakeFarPointer(static_cast<uint16_t>(FarBufferSegmentBase + i), 0);
    }
  }
  return 0;
}

void ReturnFarBuffers() {
  for (LentBuffer& b : gLent) b = LentBuffer{};
}

uint8_t* ResolveFarPointer(uint32_t pointer, uint32_t length) {
  uint16_t segment = static_cast<uint16_t>(pointer >> 16);
  uint16_t offset = static_cast<uint16_t>(pointer);
  if (segment >= FarBufferSegmentBase) {
    const LentBuffer* b = LentFor(segment);
    // The offset is tested first so that lSize - offset cannot wrap: size 100 and offset 90 leave
    // 10, and length 11 fails.
    if (b == nullptr || offset > b->lSize || length > b->lSize - offset) return nullptr;
    return b->pBase + offset;
  }
  return PcPointer(LinearAddress(segment, offset), length);
}

uint32_t FarBytesAvailable(uint32_t pointer) {
  uint16_t segment = static_cast<uint16_t>(pointer >> 16);
  uint16_t offset = static_cast<uint16_t>(pointer);
  if (segment >= FarBufferSegmentBase) {
    const LentBuffer* b = LentFor(segment);
    return b == nullptr || offset > b->lSize ? 0 : b->lSize - offset;
  }
  uint32_t linear = LinearAddress(segment, offset);
  return PcRangeValid(linear, 0) ? PcImageSize - linear : 0;
}
