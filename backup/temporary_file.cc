/*
 * Builds the names of two series of temporary files, recognises them, and creates, deletes and
 * sweeps up the files themselves. CreateTemporaryFile takes its names from TemporaryName and
 * relies on DosCreateNew to refuse a taken one, so it makes no separate test for existence. One
 * counter per series, shared by the whole process, carries the search from call to call.
 * RemoveStaleTemporaries finds files by pattern and passes them to DeleteTemporaryFile.
 */
#include "backup/temporary_file.h"

#include <climits>
#include <cstdio>

#include "platform/dos/dos.h"

namespace {

// Names of the series are upper case.
bool IsName(const std::string& name, const char* other) {
  // Only `other` is raised, so `name` must already be upper case.
  std::string upper = other;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper == name;
}

}  // namespace

std::string TemporaryName(char series, unsigned number) {
  if (number == 0) return series == 'B' ? "KOP4BACK.$$$" : "KOP4REST.$$$";
  char name[32];
  std::snprintf(name, sizeof name, "KOP4%c%03u.$$$", series, number);
  return name;
}

bool IsTemporaryName(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  std::string upper = name.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == TemporaryName('R', 0) || upper == TemporaryName('B', 0)) return true;
  constexpr size_t Stem = 5;  // KOP4 and the series letter
  const std::string end = ".$$$";
  // The length test comes first so that upper[4] and the subtraction stay in range. The shortest
  // name let through has 5 + 3 + 4 = 12 characters, as KOP4R001.$$$; KOP4B1000.$$$ with 13 passes
  // too.
  if (upper.size() < Stem + 3 + end.size() || upper.compare(0, 4, "KOP4") != 0 || (upper[4] != 'R' && upper[4] != 'B') ||
      upper.compare(upper.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  for (size_t i = Stem; i < upper.size() - end.size(); ++i) {
    if (upper[i] < '0' || upper[i] > '9') return false;
  }
  return true;
}

bool IsRunOwnName(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  return IsTemporaryName(name) || IsName("KOP4LOCK.$$$", name.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

int CreateTemporaryFile(const std::string& folder, char series, const char* avoid, std::string& pathOut,
                        int* handle) {
  // Several files of a series may be open at once (the restore's batch):
  // the search starts after the name taken last rather than trying every
  // taken one again, and comes back to the start after 999.
  static unsigned next[2] = {0, 0};
  unsigned& start = next[series == 'B' ? 1 : 0];
  for (unsigned number = start;; ++number) {
    std::string name = TemporaryName(series, number);
    if (avoid != nullptr && IsName(name, avoid)) continue;
    std::string path = folder + name;
    int result = DosCreateNew(path.c_str(), 0, handle);
    if (result == DosOk) {
      pathOut = path;
      // After number 4 the next search starts at 5; after 999 or above it starts at 0, the name
      // without a number.
      start = number + 1 < 1000 ? number + 1 : 0;
      return DosOk;
    }
    // Only a taken name moves the search on; the UINT_MAX test keeps the number from wrapping
    // round to 0.
    if (result != DosErrorFileExists || number == UINT_MAX) return result;
  }
}

int DeleteTemporaryFile(const std::string& path) {
  uint16_t attributes = 0;
  if (DosGetAttributes(path.c_str(), &attributes) == DosOk && (attributes & DosAttrReadOnly) != 0) {
    // DOS refuses to delete a read-only file, so that bit alone is cleared first.
    DosSetAttributes(path.c_str(), static_cast<uint16_t>(attributes & ~DosAttrReadOnly));
  }
  return DosDelete(path.c_str());
}

void RemoveStaleTemporaries(const char* directory) {
  std::string folder = directory;
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  // Without the hidden and system bits a DOS search passes over such files.
  constexpr uint16_t Every = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;
  for (const char* pattern : {"KOP4R*.$$$", "KOP4B*.$$$"}) {
    DosFindRecord found;
    for (int result = DosFindFirst((folder + pattern).c_str(), Every, &found); result == DosOk;
         result = DosFindNext(&found)) {
      DeleteTemporaryFile(folder + found.caName);
    }
  }
}
