// A held record-manager file (file_hold.h) copied as a plain file must be
// the database as committed, however the file keeps its journal. With a
// rollback journal the file itself is that while a shared hold lasts (no
// writer commits meanwhile). With a write-ahead log, commits live in the
// log beside the file until a checkpoint moves them into it, and writers go
// on committing while readers read: the file is the database only once
// every page of the hold's view has reached it, otherwise a snapshot of the
// hold's view is made through SQLite's own backup.
#pragma once

// Whether the held file, read as a plain file while the hold lasts, is the
// database as the hold sees it: true for a file with a rollback journal,
// and for one with a write-ahead log whose committed pages have all
// reached it (a checkpoint is made here when no reader stops it). False:
// the copy is to be made with SnapshotHeldFile.
bool HeldFileIsWhole(int hold);

// Writes the database as the hold sees it into the file at dosPath (an
// empty file the caller made, removed by the caller): one consistent state,
// whatever writers do meanwhile. False when it could not be made.
bool SnapshotHeldFile(int hold, const char* dosPath);
