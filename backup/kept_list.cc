/*
 * Builds, appends to and reads back the list of a kept folder, and handles DOS names and the
 * folder itself. AppendToKeptList stores the text the line builders make and ReadKeptList parses
 * it, so a change to a line's form must be made on both sides. The header line has to be appended
 * first, since a list that starts otherwise reads as none. The list file is opened and closed
 * within each call.
 */
#include "backup/kept_list.h"

#include <cstdio>

#include "backup/file_access.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint16_t AllFiles = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;
constexpr const char* ListMagic = "KOP4UNDO 1 ";

// Folds a to z alone, whatever the locale; other bytes, accented letters included, must match
// exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads the fields of a K line: "AA DATE TIME SIZE NAME".
bool ParseKeptLine(const std::string& rest, KeptFile* file) {
  unsigned attrib = 0, date = 0, time = 0;
  long long size = 0;
  int used = 0;
  // %n adds nothing to the count of 4; it stores where the name starts, so a name with spaces
  // inside stays whole. For "20 23000 30000 512 A.DB" used becomes 19 and the name is "A.DB".
  if (std::sscanf(rest.c_str(), "%2x %u %u %lld %n", &attrib, &date, &time, &size, &used) != 4 || used <= 0) {
    return false;
  }
  // Checked before the narrowing casts below, which would turn 65536 into 0. A line that ends
  // after the size fails here too, as used has then reached the end.
  if (date > 0xFFFF || time > 0xFFFF || size < 0 || static_cast<size_t>(used) >= rest.size()) return false;
  file->bKept = true;
  file->iAttrib = static_cast<uint16_t>(attrib);
  file->iDate = static_cast<uint16_t>(date);
  file->iTime = static_cast<uint16_t>(time);
  file->lSize = size;
  file->sName = rest.substr(static_cast<size_t>(used));
  return true;
}

}  // namespace

std::string KeptFolderPath(const std::string& directory, const char* folder) {
  std::string path = directory;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + folder;
}

std::string DosNameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = Upper(c);
  return key;
}

bool SameDosName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsKeptBooksName(const char* name) {
  return SameDosName(name, KeptFolderName) || SameDosName(name, EarlierKeptFolderName) ||
         SameDosName(name, KeptListName);
}

int ReadKeptList(const std::string& folder, KeptList* list) {
  *list = KeptList();
  std::string path = folder + "\\" + KeptListName;
  int handle = 0;
  int opened = DosOpen(path.c_str(), DosAccessRead, &handle);
  if (opened == DosErrorFileNotFound || opened == DosErrorPathNotFound) return KeptListNone;
  if (opened != DosOk) return KeptListUnreadable;
  std::string text;
  char chunk[4096];
  for (;;) {
    uint32_t got = 0;
    if (DosRead(handle, chunk, sizeof chunk, &got) != DosOk) {
      DosClose(handle);
      return KeptListUnreadable;
    }
    text.append(chunk, got);
    // A short read marks the end; a list of exactly 4096 bytes takes a second read that gets 0.
    if (got < sizeof chunk) break;
  }
  DosClose(handle);
  size_t start = 0;
  bool headerSeen = false;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!headerSeen) {
      unsigned date = 0, time = 0;
      if (line.rfind(ListMagic, 0) != 0 ||
          std::sscanf(line.c_str() + std::char_traits<char>::length(ListMagic), "%u %u", &date, &time) != 2) {
        return KeptListNone;  // not one of ours, or its first line cut short
      }
      list->iDate = static_cast<uint16_t>(date);
      list->iTime = static_cast<uint16_t>(time);
      headerSeen = true;
      continue;
    }
    KeptFile file;
    if (line == "F") {
      list->bFinished = true;
    } else if (line.rfind("K ", 0) == 0 && ParseKeptLine(line.substr(2), &file)) {
      list->vFiles.push_back(file);
    } else if (line.rfind("N ", 0) == 0 && line.size() > 2) {
      file.sName = line.substr(2);
      list->vFiles.push_back(file);
    }
    // Any other line is one this program did not write whole: passed over.
  }
  return headerSeen ? KeptListRead : KeptListNone;
}

std::string KeptListHeaderLine(uint16_t date, uint16_t time) {
  return std::string(ListMagic) + std::to_string(date) + " " + std::to_string(time) + "\n";
}

std::string KeptFileLine(const KeptFile& file) {
  if (!file.bKept) return "N " + file.sName + "\n";
  // The fields take at most 40 characters, so 64 hold them; the name is added outside the buffer
  // and may be of any length.
  char fields[64];
  std::snprintf(fields, sizeof fields, "K %02X %u %u %lld ", file.iAttrib, file.iDate, file.iTime,
                static_cast<long long>(file.lSize));
  return fields + file.sName + "\n";
}

int AppendToKeptList(const std::string& folder, const std::string& lines) {
  std::string path = folder + "\\" + KeptListName;
  int handle = 0;
  int result = DosOpen(path.c_str(), DosAccessReadWrite, &handle);
  // Only a missing list is created; a missing folder is a different error and goes back to the
  // caller.
  if (result == DosErrorFileNotFound) {
    result = DosCreateNew(path.c_str(), 0, &handle);
    if (result == DosOk) DosGiveAccess(handle, NewFileAccessIn(folder));
  }
  if (result != DosOk) return result;
  uint32_t position = 0, written = 0;
  result = DosSeek(handle, 0, DosSeekEnd, &position);
  if (result == DosOk) result = DosWrite(handle, lines.data(), static_cast<uint32_t>(lines.size()), &written);
  if (result == DosOk && written != lines.size()) result = DosErrorDiskFull;
  // A line cut short by a full disk would join the next one: the end goes.
  if (result != DosOk) {
    // A DOS write of zero bytes ends the file at the current position. If a list of 100 bytes took
    // only 30 of 50 new ones, it goes back to 100, and result still holds the first error.
    DosSeek(handle, static_cast<int32_t>(position), DosSeekStart, &written);
    DosWrite(handle, "", 0, &written);
  }
  if (result == DosOk) result = DosCommit(handle);
  int closed = DosClose(handle);
  return result != DosOk ? result : closed;
}

int FlushDirectoryNames(const std::string& directory) {
  DosFindRecord found;
  if (DosFindFirst((directory + "\\*.*").c_str(), AllFiles, &found) != DosOk) return DosOk;
  return DosCommitName((directory + "\\" + found.caName).c_str());
}

int RemoveKeptFolder(const std::string& folder) {
  DosFileInfo info;
  if (DosGetFileStatus(folder.c_str(), &info) != DosOk) return DosOk;
  std::vector<std::string> names;
  DosFindRecord found;
  // The names are collected before anything is deleted, so the search does not run over a
  // directory that is changing.
  for (int r = DosFindFirst((folder + "\\*.*").c_str(), AllFiles, &found); r == DosOk; r = DosFindNext(&found)) {
    names.push_back(found.caName);
  }
  // A kept file may be a second name of a file of the books: its
  // attributes are the books' and stay as they are.
  for (const std::string& name : names) DosDeleteName((folder + "\\" + name).c_str());
  // The deletions are not checked one by one: DOS removes only an empty directory, so a file left
  // behind shows up as the error of this call.
  return DosRemoveDirectory(folder.c_str());
}
