// Directory searches with wildcards and an attribute mask.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_fault_injection.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_wildcards.h"

namespace {

constexpr uint16_t AskedBits = DosAttrHidden | DosAttrSystem | DosAttrDirectory;
constexpr uint16_t ChosenByStoredBits = DosAttrHidden | DosAttrSystem;

void ClearSearch(DosFindRecord* record) {
  record->sPending.Clear();
  record->iNext = 0;
  record->sHostDir.clear();
}

// The next entry of the search that the mask lets through.
int NextMatch(DosFindRecord* record) {
  while (record->iNext < record->sPending.Size()) {
    std::string name(record->sPending[record->iNext++]);
    std::string path = record->sHostDir + (record->sHostDir == "/" ? "" : "/") + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;  // vanished or a dangling link
    if (!DosGateStatus(path, st)) continue;  // its size as written
    // The stored bits are read where they are wanted or choose the entry.
    bool stored = !record->bWithoutStoredAttributes || (ChosenByStoredBits & ~record->iMask) != 0;
    uint16_t attributes = stored ? HostDosAttributes(path, st, name) : HostStatusDosAttributes(st, name);
    if ((attributes & AskedBits & ~record->iMask) != 0) continue;
    record->iAttrib = attributes;
    record->iPermissions = static_cast<uint16_t>(st.st_mode & 0777);
    record->lOwner = st.st_uid;
    record->lGroup = st.st_gid;
    record->lSize = S_ISREG(st.st_mode) ? st.st_size : 0;
    DosPackDateTime(st.st_mtim.tv_sec, &record->iDate, &record->iTime);
    std::memset(record->caName, 0, sizeof record->caName);
    std::memcpy(record->caName, name.data(), std::min(name.size(), sizeof record->caName - 1));
    return DosOk;
  }
  ClearSearch(record);
  return DosErrorNoMoreFiles;
}

}  // namespace

int DosFindFirst(const char* pattern, uint16_t attributeMask, DosFindRecord* record) {
  if (record == nullptr || pattern == nullptr) return DosErrorInvalidFunction;
  ClearSearch(record);
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::FindFirst);
  if (fault.iCode != 0) return fault.iCode;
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

  PackedNames names;
  // A directory that cannot be read to its end is an error, never the end
  // of the list. A name without wildcards (and not ending in a dot, which
  // also takes a name without an extension) matches only its own spellings,
  // so asking for one file in a large directory does not go through all of
  // its names.
  if (!DosHasWildcards(leaf) && leaf.back() != '.') {
    result = ListSpellingsOf(r.sHost, r.st, leaf, names);
    if (result != DosOk) return result;
  } else {
    result = ListDirectoryNames(r.sHost, r.st, names);
    if (result != DosOk) return result;
    names.KeepIf([&](std::string_view name) { return DosNameMatches(leaf, name); });
  }
  names.Sort([](std::string_view a, std::string_view b) { return CompareNamesIgnoringCase(a, b) < 0; });
  // A subdirectory lists itself and its parent first, when directories are
  // asked for.
  if (!r.bIsRoot && (attributeMask & DosAttrDirectory) != 0) {
    if (DosNameMatches(leaf, "..")) names.AddFront("..");
    if (DosNameMatches(leaf, ".")) names.AddFront(".");
  }

  record->sHostDir = r.sHost;
  record->sPending = std::move(names);
  record->iMask = attributeMask;
  result = NextMatch(record);
  return result == DosErrorNoMoreFiles ? DosErrorFileNotFound : result;
}

int DosFindNext(DosFindRecord* record) {
  if (record == nullptr) return DosErrorInvalidFunction;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::FindNext);
  if (fault.iCode != 0) {
    // A fault ends the search: the next call finds no pending names.
    ClearSearch(record);
    return fault.iCode;
  }
  return NextMatch(record);
}
