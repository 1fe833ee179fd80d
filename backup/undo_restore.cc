/*
 * Puts the books back as they were before a restore, lists what is kept for that, or removes it.
 * UndoRestore takes the directory's lock, reads the lists of the newer and the earlier kept
 * folder, holds the company files, and only then changes books through PutBack, one list entry at
 * a time. It removes the kept folder after the files are back, so an undo that breaks off can be
 * run again from what is left. ListKeptBooks only reads and takes no lock, while LetKeptBooksGo
 * locks but puts nothing back. All three add their messages to the caller's lines.
 */
#include "backup/undo_restore.h"

#include <cstdio>

#include "backup/kept_list.h"
#include "backup/temporary_file.h"
#include "platform/dos/dos.h"
#include "platform/record_manager/file_hold.h"

namespace {

constexpr uint16_t AllFiles = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;

// The run lock, and for putting back the company files, for one command.
class DirectoryHold {
 public:
  ~DirectoryHold() {
    // The company files are let go before the directory lock, the reverse of the order in which
    // UndoRestore takes them.
    for (int hold : vHolds) ReleaseRecordFile(hold);
    if (iLock != 0) DosUnlockDirectory(iLock);
  }
  bool Lock(const std::string& directory) {
    // Only a lock violation gives false; other errors do not count as held elsewhere.
    return DosLockDirectory(directory.c_str(), &iLock) != DosErrorLockViolation;
  }
  // Empty when every company file is held; else the one another program keeps busy.
  std::string HoldCompanyFiles(const std::string& directory) {
    DosFindRecord found;
    for (int r = DosFindFirst((directory + "\\mox4*.db").c_str(), AllFiles, &found); r == DosOk;
         r = DosFindNext(&found)) {
      std::string path = directory + "\\" + found.caName;
      int hold = 0;
      int held = HoldRecordFile(path.c_str(), FileHoldExclusive, &hold);
      // Holds already taken stay in vHolds for the destructor to release. A result that is neither
      // busy nor taken is passed over.
      if (held == FileHoldBusy) return path;
      if (held == FileHoldTaken) vHolds.push_back(hold);
    }
    return "";
  }

 private:
  int iLock = 0;
  std::vector<int> vHolds;
};

std::string Trimmed(std::string directory) {
  // Callers append a backslash and a name, so trailing separators go: "C:\books\" becomes
  // "C:\books". The loop stops at "C:\", which the step after it shortens to "C:".
  while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
         directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  if (directory.size() == 3 && directory[1] == ':') directory.pop_back();  // "C:\" is the folder "C:" + "\"
  return directory;
}

// "C:" is the root of drive C:, shown so.
std::string Shown(const std::string& directory) {
  return !directory.empty() && directory.back() == ':' ? directory + "\\" : directory;
}

std::string DateText(uint16_t date, uint16_t time) {
  char text[32];
  // DOS packs years since 1980, month and day into one word, and hour, minute and half the seconds
  // into the other: time 0x7BCF holds 15, 30 and 15, shown as 15:30:30.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980u, (date >> 5) & 15u, date & 31u,
                time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
  return text;
}

std::string AttributeText(uint16_t attributes) {
  std::string text;
  // A clear bit gives a dash, so the text keeps four characters: read-only with archive gives
  // R--A.
  text += (attributes & DosAttrReadOnly) ? 'R' : '-';
  text += (attributes & DosAttrHidden) ? 'H' : '-';
  text += (attributes & DosAttrSystem) ? 'S' : '-';
  text += (attributes & DosAttrArchive) ? 'A' : '-';
  return text;
}

std::string FileText(const KeptFile& file) {
  char text[320];
  std::snprintf(text, sizeof text, "%-14s %12lld  %s  %s", file.sName.c_str(), static_cast<long long>(file.lSize),
                DateText(file.iDate, file.iTime).c_str(), AttributeText(file.iAttrib).c_str());
  return text;
}

bool Exists(const std::string& path, DosFindRecord* found) {
  return DosFindFirst(path.c_str(), AllFiles, found) == DosOk;
}

std::string HeldLine(const std::string& what) {
  // Fits only before the first PutBack, since it tells the user that nothing was changed.
  return "Another backup, restore or program is using " + what + ": nothing was changed. Try again when it has finished.";
}

// A kept copy has the date and time of the file it keeps; one that lost
// them to a crash gets them again (a second link to the file has them).
int GiveKeptTime(const std::string& kept, const KeptFile& file, const DosFindRecord& found) {
  if (found.iDate == file.iDate && found.iTime == file.iTime) return DosOk;
  // A read-only copy could not be opened for writing; PutBack sets the listed attributes once the
  // file is in place.
  DosSetAttributes(kept.c_str(), 0);
  int handle = 0;
  int result = DosOpen(kept.c_str(), DosAccessReadWrite, &handle);
  if (result != DosOk) return result;
  result = DosSetFileTime(handle, file.iDate, file.iTime);
  if (result == DosOk) result = DosCommitData(handle);
  // The handle is closed on success and failure alike, and an earlier error wins over one from the
  // close.
  int closed = DosClose(handle);
  return result != DosOk ? result : closed;
}

// Puts one file of the list back. False, with a line, when it failed.
bool PutBack(const std::string& directory, const std::string& folder, const KeptFile& file,
             std::vector<std::string>& lines) {
  std::string target = directory + "\\" + file.sName;
  DosFindRecord found;
  // An entry without a kept copy names a file the restore made. If that file is already gone it
  // counts as success, so a repeated undo gets past it.
  if (!file.bKept) {
    if (!Exists(target, &found)) return true;
    if (DosDeleteName(target.c_str()) != DosOk) {
      lines.push_back("Cannot remove " + target + ", which the restore made.");
      return false;
    }
    lines.push_back("Removed      " + file.sName + " (it was not there before the restore)");
    return true;
  }
  std::string kept = folder + "\\" + file.sName;
  if (!Exists(kept, &found)) {
    lines.push_back("Already back " + file.sName);
    return true;
  }
  // The time is mended while the copy is still in the kept folder, and the attributes come last
  // because GiveKeptTime may have cleared them. The first failure skips the steps after it.
  if (GiveKeptTime(kept, file, found) != DosOk || DosReplace(kept.c_str(), target.c_str()) != DosOk ||
      DosSetAttributes(target.c_str(), file.iAttrib) != DosOk) {
    lines.push_back("Cannot put back " + target + " from " + kept + ".");
    return false;
  }
  lines.push_back("Put back     " + FileText(file));
  return true;
}

void DescribeList(const std::string& folder, const KeptList& list, const char* whose, std::vector<std::string>& lines) {
  int kept = 0, made = 0;
  long long bytes = 0;
  lines.push_back("Kept in " + folder + ": the books as they were before " + whose + " of " +
                  DateText(list.iDate, list.iTime) + (list.bFinished ? " (it finished)" : " (it did not finish)"));
  for (const KeptFile& file : list.vFiles) {
    if (file.bKept) {
      ++kept;
      bytes += file.lSize;
      lines.push_back("  kept " + FileText(file));
    } else {
      ++made;
      lines.push_back("  new  " + file.sName + " (undo removes it)");
    }
  }
  lines.push_back("  " + std::to_string(kept) + " files kept, " + std::to_string(bytes) + " bytes; " +
                  std::to_string(made) + " new files");
}

}  // namespace

int UndoRestore(const char* directoryText, std::vector<std::string>& lines) {
  std::string directory = Trimmed(directoryText);
  std::string folder = KeptFolderPath(directory);
  std::string earlier = KeptFolderPath(directory, EarlierKeptFolderName);
  // Lives until the function returns, so every way out releases the lock and the held files.
  DirectoryHold hold;
  if (!hold.Lock(directory)) {
    lines.push_back(HeldLine(Shown(directory)));
    return UndoHeldElsewhere;
  }
  // What a restore that was killed left half made goes, as a restore's
  // own start would see to it.
  RemoveStaleTemporaries(directory.c_str());
  KeptList list, earlierList;
  int read = ReadKeptList(folder, &list);
  int readEarlier = ReadKeptList(earlier, &earlierList);
  bool haveEarlier = readEarlier == KeptListRead;
  // Tested before the branch below, which removes a folder whose list was not read; an unreadable
  // list must not lead there.
  if (read == KeptListUnreadable || readEarlier == KeptListUnreadable) {
    lines.push_back("The list of the kept books cannot be read: nothing was changed.");
    return UndoFailed;
  }
  if (read != KeptListRead) {
    // A folder without a whole list holds nothing kept: a restore was
    // ended before it had kept anything.
    if (RemoveKeptFolder(folder) != DosOk) {
      lines.push_back("Cannot remove " + folder + ".");
      return UndoFailed;
    }
    if (!haveEarlier) {
      lines.push_back("Nothing is kept in " + folder + ": there is nothing to put back.");
      return UndoFailed;
    }
    // An undo that broke off after it had put everything back.
    if (DosRename(earlier.c_str(), folder.c_str()) != DosOk) {
      lines.push_back("Cannot move " + earlier + " to " + folder + ".");
      return UndoFailed;
    }
    FlushDirectoryNames(directory);
    lines.push_back("Nothing of the last restore is left to put back; the books before the restore before it are kept in " + folder + ".");
    return UndoDone;
  }
  std::string busy = hold.HoldCompanyFiles(directory);
  if (!busy.empty()) {
    lines.push_back(HeldLine(busy));
    return UndoHeldElsewhere;
  }
  bool ok = true;
  // PutBack stands left of && so that one failure does not keep the remaining files from being
  // tried.
  for (const KeptFile& file : list.vFiles) ok = PutBack(directory, folder, file, lines) && ok;
  // The directory's names are flushed before the kept folder goes, as after that there is nothing
  // left to repeat the undo from.
  if (!ok || FlushDirectoryNames(directory) != DosOk) {
    lines.push_back("Not everything was put back: the kept books stay in " + folder + "; run undo again.");
    return UndoFailed;
  }
  if (RemoveKeptFolder(folder) != DosOk) {
    lines.push_back("The books are back, but " + folder + " could not be removed.");
    return UndoFailed;
  }
  // If the restore did not finish, the earlier folder takes the name just freed and a second undo
  // can use it; otherwise it is dropped. When this rename fails, the next undo finds no newer list
  // and tries the move again.
  if (haveEarlier && !list.bFinished) {
    if (DosRename(earlier.c_str(), folder.c_str()) == DosOk) {
      lines.push_back("The books as they were before the restore before it are kept in " + folder +
                      ": undo again puts them back.");
    }
  } else {
    RemoveKeptFolder(earlier);
  }
  FlushDirectoryNames(directory);
  lines.push_back("The books of " + Shown(directory) + " are as they were before the restore of " +
                  DateText(list.iDate, list.iTime) + ".");
  return UndoDone;
}

int ListKeptBooks(const char* directoryText, std::vector<std::string>& lines) {
  std::string directory = Trimmed(directoryText);
  std::string folder = KeptFolderPath(directory);
  std::string earlier = KeptFolderPath(directory, EarlierKeptFolderName);
  KeptList list;
  bool any = false;
  if (ReadKeptList(folder, &list) == KeptListRead) {
    DescribeList(folder, list, "the restore", lines);
    any = true;
  }
  if (ReadKeptList(earlier, &list) == KeptListRead) {
    DescribeList(earlier, list, "the restore before it", lines);
    any = true;
  }
  if (!any) {
    lines.push_back("Nothing is kept in " + folder + ".");
    return UndoFailed;
  }
  return UndoDone;
}

int LetKeptBooksGo(const char* directoryText, std::vector<std::string>& lines) {
  std::string directory = Trimmed(directoryText);
  DirectoryHold hold;
  if (!hold.Lock(directory)) {
    lines.push_back(HeldLine(Shown(directory)));
    return UndoHeldElsewhere;
  }
  bool ok = true;
  for (const char* name : {KeptFolderName, EarlierKeptFolderName}) {
    std::string folder = KeptFolderPath(directory, name);
    DosFileInfo info;
    // A folder that is not there is neither an error nor worth a line.
    if (DosGetFileStatus(folder.c_str(), &info) != DosOk) continue;
    if (RemoveKeptFolder(folder) != DosOk) {
      lines.push_back("Cannot remove " + folder + ".");
      ok = false;
    } else {
      lines.push_back("Removed " + folder + ".");
    }
  }
  FlushDirectoryNames(directory);
  // Expects lines to be empty on entry: with no failure and no line added, neither folder was
  // found.
  if (ok && lines.empty()) lines.push_back("Nothing is kept in " + KeptFolderPath(directory) + ".");
  return ok ? UndoDone : UndoFailed;
}
