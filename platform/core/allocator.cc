#include "platform/core/allocator.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr uint32_t ConventionalMemoryBytes = 640u * 1024u;

struct AllocatorState {
  int iFailCountdown = -1;  // -1: off
  bool bEnvironmentRead = false;
  bool bMcbDestroyed = false;
  uint64_t lInUse = 0;
  uint64_t lAsked = 0;
  std::unordered_map<void*, size_t> sizes;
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
  void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (block != nullptr) {
    s.sizes[block] = bytes;
    s.lInUse += bytes;
  }
  return block;
}

void FarFree(void* block) {
  if (block == nullptr) return;
  AllocatorState& s = State();
  auto it = s.sizes.find(block);
  if (it != s.sizes.end()) {
    s.lInUse -= it->second;
    s.sizes.erase(it);
  }
  std::free(block);
}

void FarFreeAll() {
  AllocatorState& s = State();
  for (auto& [block, bytes] : s.sizes) std::free(block);
  s.sizes.clear();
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
