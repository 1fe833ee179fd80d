// What a name stored in an entry header may be, for every reader that
// writes the entry's file somewhere: one plain file name, never a path.
#pragma once

// A name from a disk names one file in the target directory or nothing:
// no separators, drive colons, wildcards, control characters, "." or "..".
bool IsPlainEntryName(const char* name);
