// A file that is replaced by another under its name must not keep the
// journals of the old one beside it ("-wal", "-shm", "-journal"): the next
// open would apply the old file's log to the new file, or roll the new file
// back to pages of the old. Before the replacement they are dealt with
// under an exclusive hold (file_hold.h): the old file's log is moved into
// it, so that it stays whole up to the moment it is replaced, and what is
// left beside it is removed while nothing else may open it.
#pragma once

constexpr int OldJournalsCleared = 0;  // nothing of the old file's is beside it
constexpr int OldJournalsHeld = 1;     // another program holds the file
constexpr int OldJournalsStuck = 2;    // one is there that cannot be dealt with

// dosPath: the file about to be replaced (it need not exist). *hold: the
// exclusive hold on it, or 0 for none; when journals are there and the file
// is not held, one is taken here and left in *hold for the caller to
// release once the file is replaced.
int ClearOldJournals(const char* dosPath, int* hold);
