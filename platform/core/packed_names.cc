/*
 * Appends every name's bytes at the buffer's end and keeps the list's order in the offsets alone.
 */
#include "platform/core/packed_names.h"

void PackedNames::Add(std::string_view name) {
  aStart.push_back(static_cast<uint32_t>(sBytes.size()));
  sBytes.append(name);
  sBytes.push_back('\0');
}

void PackedNames::AddFront(std::string_view name) {
  aStart.insert(aStart.begin(), static_cast<uint32_t>(sBytes.size()));
  sBytes.append(name);
  sBytes.push_back('\0');
}

void PackedNames::Reserve(size_t names, size_t bytes) {
  aStart.reserve(aStart.size() + names);
  sBytes.reserve(sBytes.size() + bytes + names);
}

void PackedNames::Clear() {
  // Swapping with a temporary releases the capacity, which clear() may keep.
  std::string().swap(sBytes);
  std::vector<uint32_t>().swap(aStart);
}
