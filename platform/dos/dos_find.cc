// Directory searches with wildcards and an attribute mask.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_wildcards.h"

namespace {

constexpr uint16_t AskedBits = DosAttrHidden | DosAttrSystem | DosAttrDirectory;

void ClearSearch(DosFindRecord* record) {
  record->sPending.clear();
  record->iNext = 0;
  record->sHostDir.clear();
}

}  // namespace

int DosFindFirst(const char* pattern, uint16_t attributeMask, DosFindRecord* record) {
  if (record == nullptr || pattern == nullptr) return DosErrorInvalidFunction;
  ClearSearch(record);
  std::string text = pattern;
  std::string::size_type cut = text.find_last_of("\\/");
  std::string directory;
  std::string leaf;
  if (cut != std::string::npos) {
    directory = text.substr(0, cut + 1);
    leaf = text.substr(cut + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    directory = text.substr(0, 2);
    leaf = text.substr(2);
  } else {
    directory = ".";
    leaf = text;
  }
  if (leaf.empty()) return DosErrorPathNotFound;

  DosResolvedPath r;
  int result = ResolveDosPath(directory.c_str(), r);
  if (result != DosOk) return result;
  if (!r.bExists || !S_ISDIR(r.st.st_mode)) return DosErrorPathNotFound;

  std::vector<std::string> names;
  DIR* d = opendir(r.sHost.c_str());
  if (d == nullptr) return DosErrorPathNotFound;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (DosNameMatches(leaf, name)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNamesIgnoringCase(a, b) < 0; });
  // A subdirectory lists itself and its parent first, when directories are
  // asked for.
  if (!r.bIsRoot && (attributeMask & DosAttrDirectory) != 0) {
    std::vector<std::string> dots;
    if (DosNameMatches(leaf, ".")) dots.push_back(".");
    if (DosNameMatches(leaf, "..")) dots.push_back("..");
    names.insert(names.begin(), dots.begin(), dots.end());
  }

  record->sHostDir = r.sHost;
  record->sPending = std::move(names);
  record->iMask = attributeMask;
  result = DosFindNext(record);
  return result == DosErrorNoMoreFiles ? DosErrorFileNotFound : result;
}

int DosFindNext(DosFindRecord* record) {
  if (record == nullptr) return DosErrorInvalidFunction;
  while (record->iNext < record->sPending.size()) {
    std::string name = record->sPending[record->iNext++];
    std::string path = record->sHostDir + (record->sHostDir == "/" ? "" : "/") + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;  // vanished or a dangling link
    uint16_t attributes = HostDosAttributes(path, st, name);
    if ((attributes & AskedBits & ~record->iMask) != 0) continue;
    record->iAttrib = attributes;
    record->lSize = S_ISREG(st.st_mode) ? st.st_size : 0;
    DosPackDateTime(st.st_mtim.tv_sec, &record->iDate, &record->iTime);
    std::memset(record->caName, 0, sizeof record->caName);
    std::memcpy(record->caName, name.data(), std::min(name.size(), sizeof record->caName - 1));
    return DosOk;
  }
  ClearSearch(record);
  return DosErrorNoMoreFiles;
}
