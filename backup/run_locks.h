// One backup or restore at a time in a directory: a run holds the data
// directory and, for a fixed target or source, that directory too, from its
// start to its end (the DOS layer's run locks).
#pragma once

#include "platform/dos/dos.h"

// Takes the locks for a run on the data directory (the run state's drive
// text says whether there is a fixed target as well), then removes the
// temporary files that earlier runs left in them. False when another run
// holds one of them: message 660 naming that directory has been shown,
// nothing is held and nothing has changed.
bool LockRunDirectories(const char* directory);

// Releases what LockRunDirectories took.
void UnlockRunDirectories();

// The access the data files give (SetAccessFor, file_access.h), as
// LockRunDirectories found it for directory just before it took the locks:
// a run that needs it again takes this one rather than going through every
// file once more. False when no locks are held for that directory.
bool DataAccessFoundAtLock(const char* directory, DosAccess* access);
