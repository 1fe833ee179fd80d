/*
 * Empties a drive by walking its directory tree recursively. Results of deletions are ignored, so
 * one entry that refuses does not stop the rest.
 */
#include "backup/erase_disk.h"

#include <cstring>
#include <string>

#include "platform/dos/dos.h"

static void EraseDirectory(const std::string& directory) {
  DosFindRecord found;
  std::string pattern = directory + "/*.*";
  int result = DosFindFirst(pattern.c_str(), DosAttrDirectory | DosAttrArchive, &found);
  while (result == DosOk) {
    // Following these two would recurse into the same directory or its parent without end.
    if (std::strcmp(found.caName, ".") != 0 && std::strcmp(found.caName, "..") != 0) {
      std::string path = directory + "/" + found.caName;
      DosFileInfo info;
      if (DosGetFileStatus(path.c_str(), &info) == DosOk) {
        if (info.eKind == DosFileKind::Directory) {
          EraseDirectory(path);
          // Comes after the recursion because DOS removes only empty directories.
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
