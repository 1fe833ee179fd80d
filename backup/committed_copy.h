// What a backup reads for a company file: the database as committed. The
// file itself while a rollback journal keeps it (its shared hold stops
// writers), or one whose write-ahead log has all reached it; otherwise a
// snapshot of the hold's view, made in a temporary file beside it and
// stored under the file's own name, date and attributes.
#pragma once

#include <cstdint>
#include <string>

// Opens for reading what stands for the file at path (a DOS path) held by
// hold (0: none, the file as it is). DosOk with the handle and the number
// of bytes to store, or the failure (nothing is left open then).
int OpenCommittedCopy(const std::string& path, int hold, int* handle, int64_t* size);

// Closes it, and removes the snapshot if it was one; the close's result.
int CloseCommittedCopy(int handle);
