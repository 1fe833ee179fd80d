// What a backup reads for a company file: the database as committed. The
// file itself while a rollback journal keeps it (its shared hold stops
// writers), or one whose write-ahead log has all reached it; otherwise a
// snapshot of the hold's view, made in a temporary file beside it and
// stored under the file's own name, date and attributes.
#pragma once

#include <string>

#include "platform/dos/dos.h"

// What to read for the file at path (a DOS path), open as opened, held by
// hold (0: none, the file as it is): opened itself, or a snapshot opened
// anew. info holds the file's status since the hold was taken; its size
// becomes the number of bytes to store (a checkpoint may have moved the
// log's pages into the file; a snapshot has its own). DosOk with the handle to read, or the failure
// (no snapshot is left open then; opened stays the caller's to close, after
// the hold is released).
int OpenCommittedCopy(const std::string& path, int hold, int opened, int* handle, DosFileInfo* info);

// Closes what OpenCommittedCopy gave when it was a snapshot, and removes it
// (opened itself is left to the caller); the close's result.
int CloseCommittedCopy(int handle, int opened);
