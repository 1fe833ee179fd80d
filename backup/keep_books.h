// The restore's side of the kept books (backup/kept_list.h): before each
// group of restored files goes in place, the files they replace are kept
// and the names that are new are listed, all of it on the medium first.
#pragma once

#include <string>
#include <vector>

// A restore into the data directory (a DOS path) begins: nothing is kept
// for it yet.
void BeginKeepingBooks(const char* directory);

// Before the targets (DOS paths in the data directory) are put in place:
// keeps those that are there and not kept yet, lists the new ones, and
// flushes it all. Where they cannot be kept, message 668 asks whether to go
// on without a way back (true from then on) or to stop (false from then
// on: nothing more is put in place). At the end of the process (atExit)
// nothing is asked: what cannot be kept is not put in place.
bool KeepBeforePlacing(const std::vector<std::string>& targets, bool atExit);

// Whether restores keep the books at all (they do): off only for
// benchmarks and tests that look at the restore's own calls alone.
void SetBooksKeeping(bool on);

// The operator chose to stop at message 668.
bool KeepingStopped();

// The restore ends. finished: it restored the whole set; its kept books
// are marked so, and those of the restore before it let go. Otherwise, when
// it kept books and may say so (tell), message 669 says where they are and
// how to put them back.
void EndKeepingBooks(bool finished, bool tell = true);
