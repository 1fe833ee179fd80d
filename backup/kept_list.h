// The books as they were before a restore: the folder of the data
// directory that keeps them, and its list.
//
// Before a restore puts its first file in place, the files it is about to
// replace are kept in the folder KOP4UNDO of the data directory under their
// own names (by a second link to the same file where the file system
// allows, by a copy otherwise), and the list KOP4UNDO.$$$ in that folder
// names each of them, with its attributes, date, time and size, and each
// file the restore makes that was not there before. The list is a text of
// lines; only whole lines (ending in a line feed) count, so a run that broke
// off while it wrote one leaves a list that is still good:
//
//   KOP4UNDO 1 DATE TIME      when the keeping began (DOS date and time)
//   K AA DATE TIME SIZE NAME  a file kept (attributes in hex)
//   N NAME                    a file that was not there before
//   F                         the restore finished
//
// A restore that finished keeps its folder until the next restore has
// finished; while that next one runs, the folder of the finished one waits
// under KOP4UNDP, and the next one's own goes into KOP4UNDO. A restore over
// a folder whose restore did not finish adds to it, so each file is kept as
// it was before the first of those restores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* KeptFolderName = "KOP4UNDO";
constexpr const char* EarlierKeptFolderName = "KOP4UNDP";
constexpr const char* KeptListName = "KOP4UNDO.$$$";

struct KeptFile {
  bool bKept = false;       // false: the file was not there before
  uint16_t iAttrib = 0;
  uint16_t iDate = 0;
  uint16_t iTime = 0;
  int64_t lSize = 0;
  std::string sName;        // as the data directory spells it
};

struct KeptList {
  uint16_t iDate = 0;       // when the keeping began
  uint16_t iTime = 0;
  bool bFinished = false;   // the restore that kept them finished
  std::vector<KeptFile> vFiles;
};

// A folder of the data directory (a DOS path without a trailing backslash)
// with its name: "C:\DATA" and KeptFolderName give "C:\DATA\KOP4UNDO".
std::string KeptFolderPath(const std::string& directory, const char* folder = KeptFolderName);

// The names a set entry may not have, because the kept books live there.
bool IsKeptBooksName(const char* name);

// DOS names compared without regard to case.
bool SameDosName(const std::string& a, const std::string& b);
// The upper-case form of a name: two names are one DOS name when their
// forms are equal, for sets and maps of names.
std::string DosNameKey(const std::string& name);

// The list of a folder (a DOS path). None: no list, or none whose first
// line was written whole (nothing was kept under it yet). Unreadable: a
// list is there but cannot be read; it is never taken for none.
constexpr int KeptListRead = 0;
constexpr int KeptListNone = 1;
constexpr int KeptListUnreadable = 2;
int ReadKeptList(const std::string& folder, KeptList* list);

// Lines of the list.
std::string KeptListHeaderLine(uint16_t date, uint16_t time);
std::string KeptFileLine(const KeptFile& file);
constexpr const char* KeptFinishedLine = "F\n";

// Adds lines to the end of a folder's list and flushes the list with the
// folder's names; creates the list when it is not there yet. A DOS error.
int AppendToKeptList(const std::string& folder, const std::string& lines);


// Flushes the names of a directory's entries to the medium, through one
// file that lies in it (no file: nothing to flush). A DOS error.
int FlushDirectoryNames(const std::string& directory);

// Removes a folder with everything in it, read-only files too. A DOS
// error; a missing folder is DosOk.
int RemoveKeptFolder(const std::string& folder);
