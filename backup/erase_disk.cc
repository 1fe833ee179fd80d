/*
 * Empties a drive by walking its folders depth first, and can count beforehand what that walk
 * would meet. The count leaves out a set's volume file in the root, but the erase deletes it like
 * the rest. Both skip entries whose status cannot be read, and the erase ignores failed deletions
 * and reports nothing.
 */
#include "backup/erase_disk.h"

#include <cstring>
#include <string>

#include "backup/volume_header.h"
#include "platform/dos/dos.h"

static void EraseDirectory(const std::string& directory) {
  DosFindRecord found;
  std::string pattern = directory + "/*.*";
  int result = DosFindFirst(pattern.c_str(), DosAttrDirectory | DosAttrArchive, &found);
  while (result == DosOk) {
    // Following these two would walk the same folder again or climb to its parent.
    if (std::strcmp(found.caName, ".") != 0 && std::strcmp(found.caName, "..") != 0) {
      std::string path = directory + "/" + found.caName;
      DosFileInfo info;
      if (DosGetFileStatus(path.c_str(), &info) == DosOk) {
        if (info.eKind == DosFileKind::Directory) {
          // The contents go first, because DOS removes only empty directories.
          EraseDirectory(path);
          DosRemoveDirectory(path.c_str());
        } else {
          DosDelete(path.c_str());
        }
      }
    }
    result = DosFindNext(&found);
  }
}

void EraseDisk(const char* drive) { EraseDirectory(drive); }

namespace {

// Folds only name, so wanted must be upper case. Both texts must end together: a mere prefix does
// not match.
bool NameIs(const char* name, const char* wanted) {
  for (; *name && *wanted; ++name, ++wanted) {
    char c = (*name >= 'a' && *name <= 'z') ? static_cast<char>(*name - 32) : *name;
    if (c != *wanted) return false;
  }
  return *name == *wanted;
}

// A file whose header reads as a disk of a set.
bool HoldsSetHeader(const std::string& path) {
  int handle = -1;
  if (DosOpen(path.c_str(), DosAccessRead, &handle) != DosOk) return false;
  uint8_t bytes[VolumeHeaderSize];
  uint32_t got = 0;
  bool read = DosRead(handle, bytes, VolumeHeaderSize, &got) == DosOk;
  DosClose(handle);
  VolumeHeader header;
  // A failed read is no set. Otherwise any result but VolumeShort will do, provided the version
  // matches.
  return read && CheckVolumeHeader(bytes, static_cast<int>(got), 0, &header) != VolumeShort &&
         header.iVersion == SetFormatVersion;
}

// Counts what EraseDirectory would list, the same way.
void CountDirectory(const std::string& directory, bool root, ErasableContents* count) {
  DosFindRecord found;
  std::string pattern = directory + "/*.*";
  for (int result = DosFindFirst(pattern.c_str(), DosAttrDirectory | DosAttrArchive, &found); result == DosOk;
       result = DosFindNext(&found)) {
    if (std::strcmp(found.caName, ".") == 0 || std::strcmp(found.caName, "..") == 0) continue;
    std::string path = directory + "/" + found.caName;
    DosFileInfo info;
    if (DosGetFileStatus(path.c_str(), &info) != DosOk) continue;
    if (info.eKind == DosFileKind::Directory) {
      ++count->iFolders;
      // Passing false makes a volume file below the root count as an ordinary file. Folders count
      // at every level: letter.txt beside Documents/sub/deep.txt gives 2 files and 2 folders.
      CountDirectory(path, false, count);
    } else if (!(root && NameIs(found.caName, VolumeFileName) && HoldsSetHeader(path))) {
      ++count->iFiles;
    }
  }
}

}  // namespace

ErasableContents ErasableBesidesSet(const char* drive) {
  ErasableContents count;
  CountDirectory(drive, true, &count);
  return count;
}
