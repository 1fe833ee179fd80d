/*
 * Tests names read from a disk, by their characters and by their length, without changing them.
 */
#include "backup/entry_name.h"

#include <cstring>

bool IsPlainEntryName(const char* name) {
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') {
      return false;
    }
  }
  return true;
}

// The longest name that passes has 52 characters: 52 + 3 = 55.
bool FitsRestoreTarget(const char* name) { return std::strlen(name) + 3 <= static_cast<size_t>(RestoreTargetMax); }
