#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/dos_path_split.h"
#include "platform/dos/drives.h"

namespace {

void AppendComponent(std::string& host, std::string_view component) {
  if (!host.empty() && host.back() != '/') host += '/';
  host += component;
}

}  // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x < 128) x = static_cast<unsigned char>(std::toupper(x));
    if (y < 128) y = static_cast<unsigned char>(std::toupper(y));
    if (x != y) return false;
  }
  return true;
}

int CompareNamesIgnoringCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x < 128) x = static_cast<unsigned char>(std::toupper(x));
    if (y < 128) y = static_cast<unsigned char>(std::toupper(y));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

int DosErrorFromErrno(int error, int fallback) {
  switch (error) {
    case ENOENT: return DosErrorFileNotFound;
    case ENOTDIR: return DosErrorPathNotFound;
    case ENAMETOOLONG: return DosErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
      return DosErrorAccessDenied;
    case EMFILE:
    case ENFILE:
      return DosErrorTooManyOpenFiles;
    case EXDEV: return DosErrorNotSameDevice;
    case ENOSPC:
    case EDQUOT:
      return DosErrorDiskFull;
    default: return fallback;
  }
}

int DosReadErrorFromErrno(int error) {
  return DosErrorFromErrno(error, DosErrorReadFault) == DosErrorAccessDenied ? DosErrorAccessDenied
                                                                             : DosErrorReadFault;
}

int ResolveDosPath(const char* path, DosResolvedPath& out) {
  DosHostStatuses statuses;
  return ResolveDosPath(path, out, statuses);
}

int ResolveDosPath(const char* path, DosResolvedPath& out, DosHostStatuses& statuses) {
  out = DosResolvedPath{};
  if (path == nullptr || *path == '\0') return DosErrorPathNotFound;
  char cwd[PATH_MAX];
  const char* current = nullptr;
  if (DosPathIsRelative(path)) {
    if (getcwd(cwd, sizeof cwd) == nullptr) return DosErrorPathNotFound;
    current = cwd;
  }
  DosPathSplit split;
  int result = SplitDosPath(path, current, split);
  // root views a drive's folder or a literal: a 0 byte follows it.
  std::string_view root = "/";
  bool diskette = false;
  if (split.cDrive != 0) {
    const DriveMapping* drive = FindDrive(split.cDrive);
    if (drive == nullptr) return DosErrorInvalidDrive;
    out.cDrive = drive->cLetter;
    diskette = IsDisketteDrive(drive->cLetter);
    root = drive->sHostDir;
  }
  if (result != DosOk) return result;

  // On a diskette a symbolic link is no directory to go through: it holds
  // only what was written on it, so that erasing a diskette never reaches
  // files elsewhere. Its directories are asked about without following.
  bool followOnTheWay = !diskette;
  const std::pmr::vector<std::string_view>& parts = split.components;
  size_t longest = root.size();
  for (std::string_view part : parts) longest += part.size() + 1;
  std::string host;
  host.reserve(longest);
  host = root;
  size_t parentLength = host.size();
  std::string_view name;
  std::string foundName;  // a spelling the directory gave, unlike the one asked
  struct stat st;
  bool exactLast = false;  // the last component was found as spelled
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    size_t searched = host.size();
    std::string_view found = parts[i];
    if (i < split.iFromCurrent) {
      AppendComponent(host, parts[i]);  // the current directory's own
    } else if (AppendComponent(host, parts[i]), statuses.Get(host, followOnTheWay && !last, st)) {
      // Spelled as asked: found and seen at once (the search would find
      // this spelling first too). The last is looked at as it is, a link
      // too; its directory's status is taken only when a change needs it.
      exactLast = last;
    } else {
      host.resize(searched);
      struct stat dirStatus;
      if (!statuses.Get(host, true, dirStatus) || !S_ISDIR(dirStatus.st_mode)) return DosErrorPathNotFound;
      struct stat seen;
      bool seenTaken = false;
      if (!FindNameInDirectory(host, dirStatus, parts[i], foundName, &seen, &seenTaken, true)) {
        if (!last) return DosErrorPathNotFound;
        out.sParentHost = host;
        out.stParent = dirStatus;
        out.bParentSeen = true;
        out.sName = parts[i];
        AppendComponent(host, parts[i]);
        out.sHost = std::move(host);
        return DosOk;
      }
      found = foundName;
      AppendComponent(host, foundName);
      if (seenTaken) statuses.NoteNoLink(host, seen);
    }
    parentLength = searched;
    name = found;
    // The current directory's own components are directories already.
    if (!last && i >= split.iFromCurrent &&
        (!statuses.Get(host, followOnTheWay, st) || !S_ISDIR(st.st_mode))) {
      return DosErrorPathNotFound;
    }
  }

  out.sName = name;
  out.bIsRoot = parts.empty();
  out.sParentHost.assign(host, 0, out.bIsRoot ? host.size() : parentLength);
  if (!exactLast) {
    if (!statuses.Get(out.sParentHost, true, out.stParent)) return DosErrorPathNotFound;
    if (out.bIsRoot && !S_ISDIR(out.stParent.st_mode)) return DosErrorPathNotFound;
    out.bParentSeen = true;
  }
  out.bExists = statuses.Get(host, true, out.st);
  out.sHost = std::move(host);
  // "NAME\" asks for a directory.
  if (out.bExists && !S_ISDIR(out.st.st_mode) && split.bEndsInSeparator) return DosErrorPathNotFound;
  return DosOk;
}

const struct stat& ParentStatusOf(DosResolvedPath& r) {
  if (!r.bParentSeen) {
    if (stat(r.sParentHost.c_str(), &r.stParent) != 0) r.stParent = {};  // kept names of it are dropped then
    r.bParentSeen = true;
  }
  return r.stParent;
}

char DriveOfHostPath(const std::string& hostPath) {
  char best = 0;
  size_t bestLength = 0;
  for (const DriveMapping& m : DriveTable()) {
    const std::string& dir = m.sHostDir;
    bool inside = hostPath == dir ||
                  (hostPath.size() > dir.size() && hostPath.compare(0, dir.size(), dir) == 0 &&
                   (dir == "/" || hostPath[dir.size()] == '/'));
    if (inside && dir.size() >= bestLength) {
      best = m.cLetter;
      bestLength = dir.size();
    }
  }
  return best;
}
