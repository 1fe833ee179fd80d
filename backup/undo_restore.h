// Putting back the books a restore kept (backup/kept_list.h), showing what
// is kept, and letting it go: the menu program's undo commands. Each holds
// the data directory the way a restore does (its run lock; for putting back
// also every company file, exclusively), so that nothing happens while a
// backup, a restore or another program is at work there.
#pragma once

#include <string>
#include <vector>

// Results.
constexpr int UndoDone = 0;
constexpr int UndoFailed = 1;        // nothing kept, or a step failed (running it again goes on)
constexpr int UndoHeldElsewhere = 3; // another run or program holds the directory: nothing changed

// Puts every kept file back under its own name with its date, time,
// attributes and modes and removes the files the restore made; then the
// books of the restore before it, when they were waiting, are the ones
// kept. A crash in the middle leaves the list: running it again finishes.
// directory: a DOS path. lines: what was done, for the operator.
int UndoRestore(const char* directory, std::vector<std::string>& lines);

// What is kept, file by file.
int ListKeptBooks(const char* directory, std::vector<std::string>& lines);

// Lets the kept books go: their folders are removed.
int LetKeptBooksGo(const char* directory, std::vector<std::string>& lines);
