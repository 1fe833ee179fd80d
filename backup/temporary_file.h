// The engines' temporary files: each is created new under a name of its own
// series that no entry of the folder has (never an existing file, never
// through a link), and what runs before left behind is removed at the start
// of a run.
#pragma once

#include <string>

// The series: 'R' for the restore's files (KOP4REST.$$$, KOP4R001.$$$,
// KOP4R002.$$$ ...), 'B' for the backup's set on a fixed target
// (KOP4BACK.$$$, KOP4B001.$$$ ...). The numbers do not end at 999.
std::string TemporaryName(char series, unsigned number);

// Whether a name (a file name, or a path whose last part is taken) is one
// of either series, without regard to case.
bool IsTemporaryName(const std::string& name);

// Whether a name (as IsTemporaryName) is one that a run keeps for itself in
// its directories: a temporary name of either series or the run lock's
// file, KOP4LOCK.$$$.
bool IsRunOwnName(const std::string& name);

// Creates the first free name of the series in the folder (a DOS path that
// ends in a backslash), counting from the one after the name this process
// took last, skipping a name equal to `avoid` (without regard to case). Returns the DOS error of the first failure other than a taken
// name, or DosOk with the path and the open handle.
int CreateTemporaryFile(const std::string& folder, char series, const char* avoid, std::string& pathOut,
                        int* handle);

// Removes a temporary file, also one already given the read-only
// attribute of the file it was to become.
int DeleteTemporaryFile(const std::string& path);

// Removes the files of both series from the directory (a DOS path, with or
// without a trailing backslash); to be called while the run holds its
// lock there, so that no other run's files are taken.
void RemoveStaleTemporaries(const char* directory);
