/*
 * Finds exact spellings by linear probing from a case-folded hash, so spellings that differ only
 * in case start at the same slot and one walk meets them all. Add and Remove both look the name up
 * first. Remove only marks the slot and counts the dead bytes; Rebuild, reached from Add, drops
 * them later. Every walk ends at an empty slot, so Add must keep a quarter of the table empty.
 */
#include "platform/core/folded_name_set.h"

namespace {

unsigned char Folded(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

}  // namespace

uint32_t FoldedNameSet::FoldedHash(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) hash = (hash ^ Folded(c)) * 16777619u;
  return hash ^ (hash >> 15);
}

bool FoldedNameSet::SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

size_t FoldedNameSet::FindExact(std::string_view name) const {
  // With no table, 0 equals aSlots.size(), so the callers' not-found test still holds.
  if (aSlots.empty()) return 0;
  const size_t mask = aSlots.size() - 1;
  for (size_t i = FoldedHash(name) & mask;; i = (i + 1) & mask) {
    uint32_t slot = aSlots[i];
    if (slot == Empty) return aSlots.size();
    // A removed slot does not end the walk: a name placed beyond it earlier must still be found.
    if (slot != Removed && NameAt(slot) == name) return i;
  }
}

bool FoldedNameSet::Contains(std::string_view name) const { return FindExact(name) != aSlots.size(); }

bool FoldedNameSet::Add(std::string_view name) {
  if (Contains(name)) return false;
  // Room for one more within three quarters of the table; removed names'
  // slots and bytes go whenever the table is built again, and at the
  // latest once they are half the buffer.
  if ((iUsed + 1) * 4 > aSlots.size() * 3 || (iDeadBytes > 4096 && iDeadBytes * 2 > sBytes.size())) {
    // The first Add has no table (4 > 0) and gets 16 slots. With 12 live names in 16, 52 > 48, and
    // Rebuild(13) makes 32.
    Rebuild(iLive + 1);
  }
  const size_t mask = aSlots.size() - 1;
  size_t i = FoldedHash(name) & mask;
  while (aSlots[i] >= FirstName) i = (i + 1) & mask;
  // A reused removed slot is already counted in iUsed.
  if (aSlots[i] == Empty) ++iUsed;
  aSlots[i] = static_cast<uint32_t>(sBytes.size()) + FirstName;
  sBytes.append(name);
  sBytes.push_back('\0');
  ++iLive;
  return true;
}

bool FoldedNameSet::Remove(std::string_view name) {
  size_t i = FindExact(name);
  if (i == aSlots.size()) return false;
  aSlots[i] = Removed;
  iDeadBytes += name.size() + 1;
  --iLive;
  return true;
}

void FoldedNameSet::Rebuild(size_t names) {
  size_t size = 16;
  while (size < names * 2) size *= 2;  // half used after the rebuild
  const size_t mask = size - 1;
  if (iDeadBytes == 0) {
    // Nothing to drop from the names: only the table is laid out again.
    std::vector<uint32_t> slots(size, Empty);
    for (uint32_t slot : aSlots) {
      if (slot < FirstName) continue;
      size_t i = FoldedHash(NameAt(slot)) & mask;
      while (slots[i] != Empty) i = (i + 1) & mask;
      slots[i] = slot;
    }
    aSlots.swap(slots);
    iUsed = iLive;
    return;
  }
  std::string bytes;
  bytes.reserve(sBytes.size() - iDeadBytes);
  std::vector<uint32_t> slots(size, Empty);
  for (uint32_t slot : aSlots) {
    if (slot < FirstName) continue;
    std::string_view name = NameAt(slot);
    size_t i = FoldedHash(name) & mask;
    while (slots[i] != Empty) i = (i + 1) & mask;
    // Packing moves the names, so each slot gets a new offset; NameAt reads the old buffer until
    // the swap.
    slots[i] = static_cast<uint32_t>(bytes.size()) + FirstName;
    bytes.append(name);
    bytes.push_back('\0');
  }
  sBytes.swap(bytes);
  aSlots.swap(slots);
  iUsed = iLive;
  iDeadBytes = 0;
}

void FoldedNameSet::Clear() {
  std::string().swap(sBytes);
  std::vector<uint32_t>().swap(aSlots);
  iLive = 0;
  iUsed = 0;
  iDeadBytes = 0;
}
