// A list of names in one buffer: each name followed by a NUL, and where it
// starts. A name costs its bytes and five more, where a vector of strings
// costs 32 and a heap block for every name longer than 15 bytes; a list of
// every file of a large directory stays small. Names hold no NUL byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class PackedNames {
 public:
  void Add(std::string_view name);
  void AddFront(std::string_view name);  // before every other name
  // Room for that many more names of that many bytes in all (terminators
  // left out), so that a list whose size is known is laid out once.
  void Reserve(size_t names, size_t bytes);
  size_t Size() const { return aStart.size(); }
  bool Empty() const { return aStart.empty(); }
  // The names' bytes, terminators left out (more, by the names left out,
  // after a KeepIf on a list sorted or added to at the front).
  size_t Bytes() const { return sBytes.size() - aStart.size(); }
  std::string_view operator[](size_t i) const {
    const char* p = sBytes.data() + aStart[i];
    return {p, std::strlen(p)};
  }
  // Leaves out the names for which keep is false, in order.
  template <typename Keep>
  void KeepIf(Keep keep);
  // Orders the names by less (a strict weak order on string_views).
  template <typename Less>
  void Sort(Less less);
  void Clear();  // the memory too

 private:
  std::string sBytes;
  std::vector<uint32_t> aStart;
};

template <typename Keep>
void PackedNames::KeepIf(Keep keep) {
  // While the names lie in the order they were added, the ones kept move
  // down over the ones left out, and their bytes go with them.
  bool inOrder = true;
  for (size_t i = 1; i < aStart.size() && inOrder; ++i) inOrder = aStart[i - 1] < aStart[i];
  size_t kept = 0;
  size_t bytes = 0;
  for (size_t i = 0; i < aStart.size(); ++i) {
    std::string_view name = (*this)[i];
    if (!keep(name)) continue;
    uint32_t at = aStart[i];
    if (inOrder) {
      std::memmove(sBytes.data() + bytes, name.data(), name.size() + 1);
      at = static_cast<uint32_t>(bytes);
      bytes += name.size() + 1;
    }
    aStart[kept++] = at;
  }
  aStart.resize(kept);
  if (inOrder) sBytes.resize(bytes);
}

template <typename Less>
void PackedNames::Sort(Less less) {
  std::vector<uint32_t>& start = aStart;
  const std::string& bytes = sBytes;
  auto view = [&bytes](uint32_t at) {
    const char* p = bytes.data() + at;
    return std::string_view(p, std::strlen(p));
  };
  std::sort(start.begin(), start.end(), [&](uint32_t a, uint32_t b) { return less(view(a), view(b)); });
}
