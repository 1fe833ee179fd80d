// The far heap: every allocation the program checks for failure goes through
// here, so that tests can make the Nth one fail.
#pragma once

#include <cstddef>
#include <cstdint>

void* FarAlloc(size_t bytes);      // zero-filled; null on failure
void FarFree(void* block);         // null is ignored

// Frees every block still in use, as the end of the process does; for
// harnesses that run the program many times in one process.
void FarFreeAll();

// Make the nth allocation from now fail (1 = the next one); 0 switches off.
// MOX4_ALLOC_FAIL=N in the environment sets it at start-up.
void SetAllocationFailure(int nth);

// Allocations asked for so far in this process, failed ones included
// (tests count a run's allocations, then fail each one in turn).
uint64_t AllocationCount();

// Bytes of the emulated 640 KiB of conventional memory not in use by FarAlloc.
uint32_t LargestFreeBlockBytes();

// Test switch: DOS reports destroyed memory control blocks (error 7) on the
// next memory query.
void SetMemoryControlBlocksDestroyed(bool destroyed);
bool MemoryControlBlocksDestroyed();
