/*
 * Exercises the far heap through its public calls: blocks come zero-filled, the free figure
 * follows what is in use, and a planned failure strikes once. Both tests work on the one heap of
 * the process, so they mostly compare with figures taken at their start.
 */
#include "platform/core/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool AllZero(const void* block, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Blocks freed in any order give back exactly their bytes, and what is
// still in use at the end goes with FarFreeAll.
TEST(FarHeap, BlocksAreZeroFilledAndGiveBackTheirBytesInAnyOrder) {
  uint32_t start = LargestFreeBlockBytes();
  std::vector<void*> blocks;
  for (size_t bytes : {100, 0, 7, 4000, 1}) {
    void* block = FarAlloc(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_TRUE(AllZero(block, bytes)) << bytes;
    // Dirties the block, so that memory handed out again later shows whether it was cleared.
    std::memset(block, 0xAB, bytes);
    blocks.push_back(block);
  }
  EXPECT_NE(blocks[1], blocks[4]) << "a block of 0 bytes is a block of its own";
  // 100 + 0 + 7 + 4000 + 1 = 4108: the headers in front of the blocks are not charged.
  EXPECT_EQ(LargestFreeBlockBytes(), start - 4108);
  FarFree(blocks[2]);  // from the middle of the list
  FarFree(blocks[4]);  // the newest
  FarFree(blocks[0]);  // the oldest
  FarFree(nullptr);
  // 7, 1 and 100 came back; the blocks of 4000 and 0 bytes are still in use.
  EXPECT_EQ(LargestFreeBlockBytes(), start - 4000);
  void* again = FarAlloc(50);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(AllZero(again, 50)) << "a block made where one was freed is zero-filled too";
  FarFreeAll();
  EXPECT_EQ(LargestFreeBlockBytes(), 640u * 1024u);
  void* after = FarAlloc(10);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(LargestFreeBlockBytes(), 640u * 1024u - 10);
  FarFree(after);
  EXPECT_EQ(LargestFreeBlockBytes(), 640u * 1024u);
}

TEST(FarHeap, TheNthAllocationFailsOnceAndIsCounted) {
  uint64_t before = AllocationCount();
  uint32_t free = LargestFreeBlockBytes();
  // The count goes from 2 to 1 at the first call and to 0 at the second, which fails.
  SetAllocationFailure(2);
  void* first = FarAlloc(8);
  void* second = FarAlloc(8);
  void* third = FarAlloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr) << "the switch is off after the failure";
  EXPECT_EQ(AllocationCount(), before + 3) << "the failed one counts";
  // Two blocks of 8; the failed call charges nothing.
  EXPECT_EQ(LargestFreeBlockBytes(), free - 16);
  FarFree(first);
  FarFree(third);
  EXPECT_EQ(LargestFreeBlockBytes(), free);
}

}  // namespace
