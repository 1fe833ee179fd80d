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
#include "platform/dos/drives.h"

namespace {

constexpr size_t MaxComponentLength = 255;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The status of a name spelled as asked. On a diskette a symbolic link is
// not followed: it is no directory to go through there.
int ExactStatus(bool diskette, const char* hostPath, struct stat& st) {
  return diskette ? lstat(hostPath, &st) : stat(hostPath, &st);
}

// Adds the components of a host path to parts, as views into it.
void AddComponents(const char* text, std::vector<std::string_view>& parts) {
  const char* start = nullptr;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (start != nullptr) parts.emplace_back(start, static_cast<size_t>(p - start));
      start = nullptr;
      if (*p == '\0') break;
    } else if (start == nullptr) {
      start = p;
    }
  }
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

int CompareNamesIgnoringCase(const std::string& a, const std::string& b) {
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

int ResolveDosPath(const char* path, DosResolvedPath& out, const DosResolvedPath* sameCall) {
  out = DosResolvedPath{};
  if (path == nullptr || *path == '\0') return DosErrorPathNotFound;

  // The components are views into path, or into cwd for a relative path;
  // the list is kept for the process, as this runs for every DOS call on
  // a name.
  static std::vector<std::string_view> wanted;
  wanted.clear();
  char cwd[PATH_MAX];
  std::string_view root = "/";
  const char* rest = path;
  bool climbAboveRootAllowed = true;  // "/.." is "/" on the host
  bool diskette = false;
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    const DriveMapping* drive = FindDrive(path[0]);
    if (drive == nullptr) return DosErrorInvalidDrive;
    out.cDrive = drive->cLetter;
    diskette = IsDisketteDrive(drive->cLetter);
    root = drive->sHostDir;
    rest = path + 2;
    climbAboveRootAllowed = false;
  } else if (!IsSeparator(path[0])) {
    if (getcwd(cwd, sizeof cwd) == nullptr) return DosErrorPathNotFound;
    AddComponents(cwd, wanted);
  }

  // The status of a directory the same call has just seen, when dir is it.
  bool sameDrive = sameCall != nullptr && sameCall->cDrive == out.cDrive;
  auto seenBefore = [&](std::string_view dir, struct stat& st) {
    if (!sameDrive || sameCall->sParentHost != dir) return false;
    st = sameCall->stParent;
    return true;
  };

  // The root's status is taken when it is needed: a directory below it
  // that is found by its exact spelling shows that the root is there.
  struct stat rootStat {};
  bool rootKnown = false;
  auto knowRoot = [&]() {
    // root views a drive's folder or a literal: it ends in a 0 byte.
    if (!rootKnown) {
      rootKnown = (seenBefore(root, rootStat) || stat(root.data(), &rootStat) == 0) && S_ISDIR(rootStat.st_mode);
    }
    return rootKnown;
  };

  // Lexical pass: "." stays, ".." goes up but never above a drive's root.
  size_t alreadyResolved = wanted.size();
  for (const char* p = rest; *p != '\0';) {
    if (IsSeparator(*p)) {
      ++p;
      continue;
    }
    const char* end = p;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    std::string_view part(p, static_cast<size_t>(end - p));
    p = end;
    if (part == ".") continue;
    if (part == "..") {
      if (wanted.empty()) {
        if (!climbAboveRootAllowed) return DosErrorPathNotFound;
        continue;
      }
      wanted.pop_back();
      if (alreadyResolved > wanted.size()) alreadyResolved = wanted.size();
      continue;
    }
    if (part.size() > MaxComponentLength) return DosErrorPathNotFound;
    wanted.push_back(part);
  }

  // host is built in place, one component at a time; the parent is its
  // first parentLength bytes.
  size_t longest = root.size();
  for (std::string_view part : wanted) longest += part.size() + 1;
  std::string host;
  host.reserve(longest);
  host = root;
  size_t parentLength = host.size();
  std::string_view name;
  std::string foundName;  // a spelling the directory gave, unlike the one asked
  // The status of host, the directory being searched, when it is known.
  struct stat hostStatus {};
  bool hostStatusKnown = false;
  struct stat parentStatus {};
  // The status of the component just found, when the search took it.
  struct stat foundStatus {};
  bool foundStatusKnown = false;
  auto append = [&host](std::string_view component) {
    if (!host.empty() && host.back() != '/') host += '/';
    host += component;
  };
  for (size_t i = 0; i < wanted.size(); ++i) {
    bool last = i + 1 == wanted.size();
    std::string_view found = wanted[i];
    size_t searched = host.size();
    foundStatusKnown = false;
    if (i < alreadyResolved) {
      append(wanted[i]);  // the current directory's own components
    } else if (!last && (append(wanted[i]), seenBefore(host, foundStatus) ||
                                                ExactStatus(diskette, host.c_str(), foundStatus) == 0)) {
      // A directory on the way spelled as asked: found and seen in one call.
      foundStatusKnown = true;
    } else {
      host.resize(searched);
      if (!hostStatusKnown) {
        if (host.size() == root.size()) {
          if (!knowRoot()) return DosErrorPathNotFound;
          hostStatus = rootStat;
        } else if (!seenBefore(host, hostStatus) && stat(host.c_str(), &hostStatus) != 0) {
          return DosErrorPathNotFound;
        }
      }
      hostStatusKnown = true;
      if (!FindNameInDirectory(host, hostStatus, wanted[i], foundName, &foundStatus, &foundStatusKnown)) {
        if (!last) return DosErrorPathNotFound;
        out.sParentHost = host;
        out.stParent = hostStatus;
        out.sName = wanted[i];
        append(wanted[i]);
        out.sHost = std::move(host);
        out.bExists = false;
        return DosOk;
      }
      found = foundName;
      append(foundName);
    }
    parentLength = searched;
    parentStatus = hostStatus;
    name = found;
    hostStatusKnown = false;
    if (!last) {
      struct stat& st = foundStatus;
      if (!foundStatusKnown && stat(host.c_str(), &st) != 0) return DosErrorPathNotFound;
      if (!S_ISDIR(st.st_mode)) return DosErrorPathNotFound;  // a link too, as a diskette's lstat saw it
      // A diskette holds only what was written on it: a symbolic link in its
      // folder is no directory to go through, so that erasing a diskette
      // never reaches files elsewhere.
      struct stat link;
      if (diskette && !foundStatusKnown && lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return DosErrorPathNotFound;
      }
      hostStatus = st;
      hostStatusKnown = true;
    }
  }

  out.sName = name;
  out.bIsRoot = wanted.empty();
  if (out.bIsRoot && !knowRoot()) return DosErrorPathNotFound;
  out.sParentHost.assign(host, 0, out.bIsRoot ? host.size() : parentLength);
  out.stParent = out.bIsRoot ? rootStat : parentStatus;
  if (!out.bIsRoot && alreadyResolved == wanted.size()) {
    // Every component came from the current directory: its parent unseen.
    if (stat(out.sParentHost.c_str(), &out.stParent) != 0) return DosErrorPathNotFound;
  }
  if (foundStatusKnown && !out.bIsRoot) {
    // The search saw the last component, and it is no link: that status
    // is the one a stat would give.
    out.st = foundStatus;
    out.bExists = true;
  } else {
    out.bExists = stat(host.c_str(), &out.st) == 0;
  }
  out.sHost = std::move(host);
  if (out.bExists && !S_ISDIR(out.st.st_mode)) {
    // "NAME\" asks for a directory.
    size_t len = std::char_traits<char>::length(path);
    if (len > 0 && IsSeparator(path[len - 1])) return DosErrorPathNotFound;
  }
  return DosOk;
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
