#include "backup/keep_books.h"

#include <ctime>
#include <unordered_set>

#include "backup/file_access.h"
#include "backup/kept_list.h"
#include "messages/message_box.h"
#include "platform/dos/dos.h"

namespace {

constexpr int NoRoomToKeepMessage = 668;
constexpr int BooksKeptMessage = 669;
constexpr int GoOnButton = 1;  // the first, the default, is Stop
constexpr uint16_t AllFiles = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;
constexpr uint32_t CopyChunk = 60 * 1024;
constexpr size_t HostPathInBoxMax = 48;

struct KeepingState {
  bool bActive = false;       // a restore runs
  bool bFolderReady = false;  // this run's folder and list are there
  bool bUnkept = false;       // going on without a way back
  bool bStopped = false;
  bool bPlaced = false;       // something was put in place
  bool bKeptThisRun = false;  // lines of this run are in the list
  bool bMadeFolder = false;   // the folder was made anew for this run
  bool bMovedEarlier = false; // the finished books before went aside for it
  int iLinks = -1;            // whether second names can be made: -1 not known yet
  std::string sDirectory;
  std::string sFolder;
  KeptList sList;             // what the folder holds
  // The names of sList by DosNameKey: a restore of many files asks for
  // each of them.
  std::unordered_set<std::string> sListed;
};
KeepingState g;
bool gKeeping = true;

// A name in the folder, a copy or a second name of a file of the books
// (whose attributes stay as they are).
void RemoveFile(const std::string& path) { DosDeleteName(path.c_str()); }

// Copies a file into the folder with its date and time, its owner, group
// and permissions, its contents on
// the medium; its attributes are set once it is closed (closing a written
// file marks it archived), and the list keeps them too.
int CopyToFolder(const std::string& source, const std::string& copy, uint16_t attributes) {
  static std::vector<uint8_t> buffer(CopyChunk);
  int in = 0, out = 0;
  int result = DosOpen(source.c_str(), DosAccessRead, &in);
  if (result != DosOk) return result;
  result = DosCreateNew(copy.c_str(), 0, &out);
  if (result == DosErrorFileExists) {
    // Left by a run that broke off before listing it: not a kept file.
    RemoveFile(copy);
    result = DosCreateNew(copy.c_str(), 0, &out);
  }
  if (result != DosOk) {
    DosClose(in);
    return result;
  }
  // Who may use it goes back with it.
  DosGiveAccess(out, AccessForFileAt(source));
  for (;;) {
    uint32_t got = 0, written = 0;
    result = DosRead(in, buffer.data(), CopyChunk, &got);
    if (result != DosOk || got == 0) break;
    result = DosWrite(out, buffer.data(), got, &written);
    if (result == DosOk && written != got) result = DosErrorDiskFull;
    if (result != DosOk || got < CopyChunk) break;
  }
  uint16_t date = 0, time = 0;
  if (result == DosOk) result = DosGetFileTime(in, &date, &time);
  if (result == DosOk) result = DosSetFileTime(out, date, time);
  if (result == DosOk) result = DosCommitData(out);
  int closed = DosClose(out);
  DosClose(in);
  if (result == DosOk) result = closed;
  if (result == DosOk) result = DosSetAttributes(copy.c_str(), attributes);
  if (result != DosOk) RemoveFile(copy);
  return result;
}

int64_t FreeBytes() {
  int64_t bytes = 0;
  return DosGetFreeBytes(g.sDirectory.c_str(), &bytes) == DosOk ? bytes : 0;
}

// The company files there that are not kept yet: what the restore is
// about to replace, as far as can be known before the set is read. With
// copies, their room is asked for before the first is kept.
int64_t BytesToKeep() {
  int64_t bytes = 0;
  DosFindRecord found;
  for (int r = DosFindFirst((g.sDirectory + "\\mox4*.db").c_str(), AllFiles, &found); r == DosOk;
       r = DosFindNext(&found)) {
    if (g.sListed.count(DosNameKey(found.caName)) == 0) bytes += found.lSize;
  }
  return bytes;
}

// Makes the folder ready for this run: the unfinished books of the runs
// before go on being kept; the books of a restore that finished wait aside
// until this one finishes; what a run or an undo that broke off before its
// list was whole left is taken away.
int PrepareFolder() {
  std::string earlier = KeptFolderPath(g.sDirectory, EarlierKeptFolderName);
  KeptList list;
  int read = ReadKeptList(g.sFolder, &list);
  if (read == KeptListUnreadable) return DosErrorReadFault;  // never thrown away
  if (read == KeptListRead) {
    if (!list.bFinished) {
      g.sList = list;
      for (const KeptFile& f : g.sList.vFiles) g.sListed.insert(DosNameKey(f.sName));
      return DosOk;
    }
    int result = RemoveKeptFolder(earlier);
    if (result == DosOk) result = DosRename(g.sFolder.c_str(), earlier.c_str());
    if (result != DosOk) return result;
    g.bMovedEarlier = true;
  } else {
    int result = RemoveKeptFolder(g.sFolder);
    if (result != DosOk) return result;
  }
  int result = DosMakeDirectory(g.sFolder.c_str());
  if (result == DosOk) g.bMadeFolder = true;
  // The folder is open to whoever may change the books, as their directory
  // is, whatever this user's file creation mask: another user of the
  // company's group restores or puts the books back after this run.
  DosAccess books;
  if (result == DosOk && DosGetAccess(g.sDirectory.c_str(), &books) == DosOk) {
    books.lOwner = -1;
    DosGiveDirectoryAccess(g.sFolder.c_str(), books);
  }
  uint16_t date = 0, time = 0;
  DosPackDateTime(static_cast<int64_t>(std::time(nullptr)), &date, &time);
  if (result == DosOk) result = AppendToKeptList(g.sFolder, KeptListHeaderLine(date, time));
  if (result == DosOk) result = FlushDirectoryNames(g.sDirectory);
  if (result != DosOk) return result;
  g.sList = KeptList();
  g.sListed.clear();
  g.sList.iDate = date;
  g.sList.iTime = time;
  return DosOk;
}

// Before this run kept anything, its folder goes back to what it was.
void UndoPreparation() {
  if (g.bKeptThisRun) return;
  if (g.bMadeFolder) RemoveKeptFolder(g.sFolder);
  if (g.bMovedEarlier) DosRename(KeptFolderPath(g.sDirectory, EarlierKeptFolderName).c_str(), g.sFolder.c_str());
  if (g.bMadeFolder || g.bMovedEarlier) FlushDirectoryNames(g.sDirectory);
  g.bMadeFolder = g.bMovedEarlier = g.bFolderReady = false;
}

// The operator's choice when the books cannot be kept.
bool AskToGoOn(bool atExit) {
  UndoPreparation();
  if (atExit) return false;
  if (ShowMessage(NoRoomToKeepMessage) != GoOnButton) {
    g.bStopped = true;
    return false;
  }
  g.bUnkept = true;
  return true;
}

std::string LastPart(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the targets of one group; false when they cannot all be kept (the
// copies made for it are taken away again).
bool KeepGroup(const std::vector<std::string>& targets) {
  std::string lines;
  std::vector<std::string> copies;
  std::vector<KeptFile> files;
  bool kept = true;
  for (const std::string& target : targets) {
    std::string name = LastPart(target);
    if (g.sListed.count(DosNameKey(name)) != 0) continue;
    bool listed = false;
    for (const KeptFile& f : files) listed = listed || SameDosName(f.sName, name);
    if (listed) continue;
    KeptFile file;
    DosFindRecord found;
    int searched = DosFindFirst(target.c_str(), AllFiles, &found);
    if (searched == DosErrorFileNotFound || searched == DosErrorNoMoreFiles) {
      file.sName = name;
    } else if (searched != DosOk) {
      // Not known to be new: listed so, the undo would take it away.
      kept = false;
      break;
    } else {
      file.bKept = true;
      file.sName = found.caName;
      file.iAttrib = found.iAttrib;
      file.iDate = found.iDate;
      file.iTime = found.iTime;
      file.lSize = found.lSize;
      std::string copy = g.sFolder + "\\" + file.sName;
      std::string source = g.sDirectory + "\\" + file.sName;
      if (g.iLinks != 0) {
        // A second name of the file itself: nothing to copy, nothing to
        // flush but the folder's names. One left by a run that broke off
        // before listing it is not a kept file.
        int linked = DosLink(source.c_str(), copy.c_str());
        if (linked == DosErrorFileExists) {
          RemoveFile(copy);
          linked = DosLink(source.c_str(), copy.c_str());
        }
        if (g.iLinks < 0) g.iLinks = linked == DosOk ? 1 : 0;
        if (linked == DosOk) {
          copies.push_back(copy);
          lines += KeptFileLine(file);
          files.push_back(file);
          continue;
        }
        // Without second names, copies: asked before anything is kept or
        // replaced, is there room for one of every company file?
        if (!g.bKeptThisRun && BytesToKeep() > FreeBytes()) {
          kept = false;
          break;
        }
      }
      if (file.lSize > FreeBytes() || CopyToFolder(source, copy, file.iAttrib) != DosOk) {
        kept = false;
        break;
      }
      copies.push_back(copy);
    }
    lines += KeptFileLine(file);
    files.push_back(file);
  }
  if (kept && !lines.empty()) kept = AppendToKeptList(g.sFolder, lines) == DosOk;
  if (!kept) {
    for (const std::string& copy : copies) RemoveFile(copy);
    return false;
  }
  for (const KeptFile& f : files) {
    g.sList.vFiles.push_back(f);
    g.sListed.insert(DosNameKey(f.sName));
  }
  if (!lines.empty()) g.bKeptThisRun = true;
  return true;
}

}  // namespace

void BeginKeepingBooks(const char* directory) {
  g = KeepingState();
  g.bActive = gKeeping;
  g.sDirectory = directory;
  g.sFolder = KeptFolderPath(g.sDirectory);
}

bool KeepBeforePlacing(const std::vector<std::string>& targets, bool atExit) {
  if (!g.bActive || targets.empty()) return true;
  if (g.bStopped) return false;
  if (!g.bFolderReady && !g.bUnkept) {
    if (PrepareFolder() == DosOk) g.bFolderReady = true;
    if (!g.bFolderReady && !AskToGoOn(atExit)) return false;
  }
  if (g.bFolderReady && !g.bUnkept && !KeepGroup(targets) && !AskToGoOn(atExit)) return false;
  g.bPlaced = true;
  return true;
}

void SetBooksKeeping(bool on) { gKeeping = on; }

bool KeepingStopped() { return g.bStopped; }

void EndKeepingBooks(bool finished, bool tell) {
  if (!g.bActive) return;
  g.bActive = false;
  if (finished && g.bPlaced) {
    std::string earlier = KeptFolderPath(g.sDirectory, EarlierKeptFolderName);
    if (g.bFolderReady && !g.bUnkept) {
      if (AppendToKeptList(g.sFolder, KeptFinishedLine) == DosOk) RemoveKeptFolder(earlier);
    } else {
      // Without a way back for this restore, no earlier books fit the
      // ones now there.
      RemoveKeptFolder(g.sFolder);
      RemoveKeptFolder(earlier);
    }
    FlushDirectoryNames(g.sDirectory);
    return;
  }
  if (tell && !finished && g.bFolderReady && !g.bUnkept && g.bPlaced) {
    // The command names the directory as the host knows it, which needs no
    // drive table, when that fits in the box.
    std::string host;
    if (DosHostPath(g.sDirectory.c_str(), host) != DosOk || host.size() > HostPathInBoxMax ||
        host.find_first_of(" '\"\\$`") != std::string::npos) {
      host = g.sDirectory;
    }
    ShowMessageWith(BooksKeptMessage, g.sFolder.c_str(), host.c_str());
  }
}
