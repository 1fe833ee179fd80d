// One backup or restore at a time in a directory: a run holds the data
// directory and, for a fixed target or source, that directory too, from its
// start to its end (the DOS layer's run locks).
#pragma once

// Takes the locks for a run on the data directory (the run state's drive
// text says whether there is a fixed target as well), then removes the
// temporary files that earlier runs left in them. False when another run
// holds one of them: message 660 naming that directory has been shown,
// nothing is held and nothing has changed.
bool LockRunDirectories(const char* directory);

// Releases what LockRunDirectories took.
void UnlockRunDirectories();
