#include "platform/core/allocator.h"

#include <cstdlib>
#include <cstring>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr uint32_t ConventionalMemoryBytes = 640u * 1024u;

// Every block in use carries its size and its place in the list of blocks
// in use just in front of it, so that neither an allocation nor a release
// needs a second one. The header is 32 bytes, keeping the block aligned as
// calloc aligns it; AddressSanitizer builds keep it poisoned, so that the
// program's own writes in front of a block are still caught.
struct BlockHeader {
  BlockHeader* pPrevious;
  BlockHeader* pNext;
  size_t lBytes;
  size_t lUnused;
};
static_assert(sizeof(BlockHeader) == 32);

struct AllocatorState {
  int iFailCountdown = -1;  // -1: off
  bool bEnvironmentRead = false;
  bool bMcbDestroyed = false;
  uint64_t lInUse = 0;
  uint64_t lAsked = 0;
  BlockHeader* pFirst = nullptr;
};

AllocatorState& State() {
  static AllocatorState state;
  if (!state.bEnvironmentRead) {
    state.bEnvironmentRead = true;
    if (const char* text = std::getenv("MOX4_ALLOC_FAIL")) {
      int n = std::atoi(text);
      if (n > 0) state.iFailCountdown = n;
    }
  }
  return state;
}

void OpenHeader(BlockHeader* header) { ASAN_UNPOISON_MEMORY_REGION(header, sizeof *header); }
void CloseHeader(BlockHeader* header) { ASAN_POISON_MEMORY_REGION(header, sizeof *header); }

void SetPrevious(BlockHeader* header, BlockHeader* previous) {
  if (header == nullptr) return;
  OpenHeader(header);
  header->pPrevious = previous;
  CloseHeader(header);
}

void SetNext(BlockHeader* header, BlockHeader* next, AllocatorState& s) {
  if (header == nullptr) {
    s.pFirst = next;
    return;
  }
  OpenHeader(header);
  header->pNext = next;
  CloseHeader(header);
}

}  // namespace

void* FarAlloc(size_t bytes) {
  AllocatorState& s = State();
  ++s.lAsked;
  if (s.iFailCountdown > 0) {
    if (--s.iFailCountdown == 0) {
      s.iFailCountdown = -1;
      return nullptr;
    }
  }
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::calloc(sizeof(BlockHeader) + bytes, 1));
  if (header == nullptr) return nullptr;
  header->pPrevious = nullptr;
  header->pNext = s.pFirst;
  header->lBytes = bytes;
  CloseHeader(header);
  SetPrevious(s.pFirst, header);
  s.pFirst = header;
  s.lInUse += bytes;
  return header + 1;
}

void FarFree(void* block) {
  if (block == nullptr) return;
  AllocatorState& s = State();
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  OpenHeader(header);
  BlockHeader* previous = header->pPrevious;
  BlockHeader* next = header->pNext;
  s.lInUse -= header->lBytes;
  SetNext(previous, next, s);
  SetPrevious(next, previous);
  std::free(header);
}

void FarFreeAll() {
  AllocatorState& s = State();
  for (BlockHeader* header = s.pFirst; header != nullptr;) {
    OpenHeader(header);
    BlockHeader* next = header->pNext;
    std::free(header);
    header = next;
  }
  s.pFirst = nullptr;
  s.lInUse = 0;
}

uint64_t AllocationCount() { return State().lAsked; }

void SetAllocationFailure(int nth) { State().iFailCountdown = nth > 0 ? nth : -1; }

uint32_t LargestFreeBlockBytes() {
  uint64_t used = State().lInUse;
  return used >= ConventionalMemoryBytes ? 0 : static_cast<uint32_t>(ConventionalMemoryBytes - used);
}

void SetMemoryControlBlocksDestroyed(bool destroyed) { State().bMcbDestroyed = destroyed; }

bool MemoryControlBlocksDestroyed() { return State().bMcbDestroyed; }
