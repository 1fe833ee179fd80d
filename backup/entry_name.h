// What a name stored in an entry header may be, for every reader that
// writes the entry's file somewhere: one plain file name, never a path.
#pragma once

// A name from a disk names one file in the target directory or nothing:
// no separators, drive colons, wildcards, control characters, "." or "..".
bool IsPlainEntryName(const char* name);

// The restore writes a file under the data directory, a backslash and the
// name, in at most this many characters.
constexpr int RestoreTargetMax = 55;

// A name that fits a target path in some data directory: the shortest one
// is a drive ("C:"), so the name leaves room for that and a backslash.
bool FitsRestoreTarget(const char* name);
