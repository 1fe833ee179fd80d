// Clears a backup diskette before a set is written to it.
#pragma once

// drive is "A:" or "B:". Deletes the normal and archive files and, depth
// first, the directories the diskette holds. Hidden and system entries are
// not listed, so they stay (and so does any directory that holds them);
// entries that refuse (read-only files) stay too.
void EraseDisk(const char* drive);
