#include "backup/temporary_file.h"

#include <climits>
#include <cstdio>

#include "platform/dos/dos.h"

namespace {

// Names of the series are upper case.
bool IsName(const std::string& name, const char* other) {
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

int CreateTemporaryFile(const std::string& folder, char series, const char* avoid, std::string& pathOut,
                        int* handle) {
  for (unsigned number = 0;; ++number) {
    std::string name = TemporaryName(series, number);
    if (avoid != nullptr && IsName(name, avoid)) continue;
    std::string path = folder + name;
    int result = DosCreateNew(path.c_str(), 0, handle);
    if (result == DosOk) {
      pathOut = path;
      return DosOk;
    }
    if (result != DosErrorFileExists || number == UINT_MAX) return result;
  }
}

void RemoveStaleTemporaries(const char* directory) {
  std::string folder = directory;
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  constexpr uint16_t Every = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;
  for (const char* pattern : {"KOP4R*.$$$", "KOP4B*.$$$"}) {
    DosFindRecord found;
    for (int result = DosFindFirst((folder + pattern).c_str(), Every, &found); result == DosOk;
         result = DosFindNext(&found)) {
      DosDelete((folder + found.caName).c_str());
    }
  }
}
