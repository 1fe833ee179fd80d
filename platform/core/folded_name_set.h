// A set of names that finds every spelling of a name without regard to the
// case of its ASCII letters. The names lie in one buffer, each followed by
// a NUL; an open-addressed table of 4-byte slots points into it, hashed on
// the upper-case form. A name costs its bytes and about ten more, where a
// hash map of strings costs a hundred; the names of a large directory stay
// small. Names hold no NUL byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class FoldedNameSet {
 public:
  // False when that exact spelling is there already.
  bool Add(std::string_view name);
  // False when that exact spelling is not there.
  bool Remove(std::string_view name);
  bool Contains(std::string_view name) const;
  // Calls take(spelling) for each name held that equals name without
  // regard to case, in no particular order.
  template <typename Take>
  void ForEachSpelling(std::string_view name, Take take) const;
  // Calls take(name) for each name held, in no particular order.
  template <typename Take>
  void ForEach(Take take) const;
  // Room in the buffer for that many bytes of names, terminators included,
  // so that it is laid out once (only what is written is touched).
  void ReserveBytes(size_t bytes) { sBytes.reserve(bytes); }
  size_t Size() const { return iLive; }
  size_t Bytes() const { return sBytes.size() - iDeadBytes - iLive; }  // of the names held, terminators left out
  void Clear();  // the memory too

  static uint32_t FoldedHash(std::string_view name);
  static bool SameFolded(std::string_view a, std::string_view b);

 private:
  static constexpr uint32_t Empty = 0;
  static constexpr uint32_t Removed = 1;
  static constexpr uint32_t FirstName = 2;  // a slot holds the name's offset + FirstName

  std::string_view NameAt(uint32_t slot) const {
    const char* p = sBytes.data() + (slot - FirstName);
    return {p, std::strlen(p)};
  }
  size_t FindExact(std::string_view name) const;  // the slot's index, or aSlots.size()
  void Rebuild(size_t names);

  std::string sBytes;
  std::vector<uint32_t> aSlots;  // a power of two long, never more than three quarters used
  size_t iLive = 0;              // names held
  size_t iUsed = 0;              // slots not empty: names and removed ones
  size_t iDeadBytes = 0;         // bytes of removed names still in the buffer
};

template <typename Take>
void FoldedNameSet::ForEachSpelling(std::string_view name, Take take) const {
  if (aSlots.empty()) return;
  const size_t mask = aSlots.size() - 1;
  for (size_t i = FoldedHash(name) & mask;; i = (i + 1) & mask) {
    uint32_t slot = aSlots[i];
    if (slot == Empty) return;
    if (slot == Removed) continue;
    std::string_view held = NameAt(slot);
    if (SameFolded(held, name)) take(held);
  }
}

template <typename Take>
void FoldedNameSet::ForEach(Take take) const {
  for (uint32_t slot : aSlots) {
    if (slot >= FirstName) take(NameAt(slot));
  }
}
