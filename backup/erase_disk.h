// Clears a backup diskette before a set is written to it.
#pragma once

// drive is "A:" or "B:". Deletes the normal and archive files and, depth
// first, the directories the diskette holds. Hidden and system entries are
// not listed, so they stay (and so does any directory that holds them);
// entries that refuse (read-only files) stay too.
void EraseDisk(const char* drive);

// What an erase of the diskette would take besides a backup set of this
// program: the files and folders it lists (a volume file at its root
// whose header is of a set is not counted).
struct ErasableContents {
  int iFiles = 0;
  int iFolders = 0;
};
ErasableContents ErasableBesidesSet(const char* drive);
