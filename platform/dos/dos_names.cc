#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/drives.h"

namespace {

constexpr size_t MaxComponentLength = 255;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitComponents(const char* text) {
  std::vector<std::string> parts;
  std::string current;
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsSeparator(*p)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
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

int ResolveDosPath(const char* path, DosResolvedPath& out) {
  out = DosResolvedPath{};
  if (path == nullptr || *path == '\0') return DosErrorPathNotFound;

  std::string root;
  std::vector<std::string> stack;  // resolved components below root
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
  } else if (IsSeparator(path[0])) {
    root = "/";
  } else {
    root = "/";
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return DosErrorPathNotFound;
    stack = SplitComponents(cwd);
  }

  // The root's status is taken when it is needed: a directory below it
  // that is found by its exact spelling shows that the root is there.
  struct stat rootStat {};
  bool rootKnown = false;
  auto knowRoot = [&]() {
    if (!rootKnown) rootKnown = stat(root.c_str(), &rootStat) == 0 && S_ISDIR(rootStat.st_mode);
    return rootKnown;
  };

  // Lexical pass: "." stays, ".." goes up but never above a drive's root.
  std::vector<std::string> wanted = std::move(stack);
  size_t alreadyResolved = wanted.size();
  wanted.reserve(alreadyResolved + 8);
  for (const char* p = rest; *p != '\0';) {
    if (IsSeparator(*p)) {
      ++p;
      continue;
    }
    const char* end = p;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    size_t length = static_cast<size_t>(end - p);
    bool dot = length == 1 && p[0] == '.';
    bool dotDot = length == 2 && p[0] == '.' && p[1] == '.';
    const char* part = p;
    p = end;
    if (dot) continue;
    if (dotDot) {
      if (wanted.empty()) {
        if (!climbAboveRootAllowed) return DosErrorPathNotFound;
        continue;
      }
      wanted.pop_back();
      if (alreadyResolved > wanted.size()) alreadyResolved = wanted.size();
      continue;
    }
    if (length > MaxComponentLength) return DosErrorPathNotFound;
    wanted.emplace_back(part, length);
  }

  // host is built in place, one component at a time; the parent is its
  // first parentLength bytes.
  size_t longest = root.size();
  for (const std::string& part : wanted) longest += part.size() + 1;
  std::string host;
  host.reserve(longest);
  host = root;
  size_t parentLength = host.size();
  const std::string* name = nullptr;
  std::string foundName;  // a spelling the directory gave, unlike the one asked
  // The status of host, the directory being searched, when it is known.
  struct stat hostStatus {};
  bool hostStatusKnown = false;
  struct stat parentStatus {};
  struct stat exactStatus {};
  auto append = [&host](const std::string& component) {
    if (!host.empty() && host.back() != '/') host += '/';
    host += component;
  };
  for (size_t i = 0; i < wanted.size(); ++i) {
    bool last = i + 1 == wanted.size();
    const std::string* found = &wanted[i];
    bool exactDirectory = false;  // exactStatus holds the directory found
    size_t searched = host.size();
    if (i < alreadyResolved) {
      append(wanted[i]);  // the current directory's own components
    } else if (!last && (append(wanted[i]), stat(host.c_str(), &exactStatus) == 0)) {
      // A directory on the way spelled as asked: found and seen in one call.
      exactDirectory = true;
    } else {
      host.resize(searched);
      if (!hostStatusKnown) {
        if (host == root) {
          if (!knowRoot()) return DosErrorPathNotFound;
          hostStatus = rootStat;
        } else if (stat(host.c_str(), &hostStatus) != 0) {
          return DosErrorPathNotFound;
        }
      }
      hostStatusKnown = true;
      if (!FindNameInDirectory(host, hostStatus, wanted[i], foundName)) {
        if (!last) return DosErrorPathNotFound;
        out.sParentHost = host;
        out.stParent = hostStatus;
        out.sName = wanted[i];
        append(wanted[i]);
        out.sHost = std::move(host);
        out.bExists = false;
        return DosOk;
      }
      found = &foundName;
      append(foundName);
    }
    parentLength = searched;
    parentStatus = hostStatus;
    name = found;
    hostStatusKnown = false;
    if (!last) {
      struct stat st = exactStatus;
      if ((!exactDirectory && stat(host.c_str(), &st) != 0) || !S_ISDIR(st.st_mode)) return DosErrorPathNotFound;
      hostStatus = st;
      hostStatusKnown = true;
      // A diskette holds only what was written on it: a symbolic link in its
      // folder is no directory to go through, so that erasing a diskette
      // never reaches files elsewhere.
      if (diskette && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return DosErrorPathNotFound;
    }
  }

  out.sName = name != nullptr ? *name : std::string();
  out.bIsRoot = wanted.empty();
  if (out.bIsRoot && !knowRoot()) return DosErrorPathNotFound;
  out.sParentHost.assign(host, 0, out.bIsRoot ? host.size() : parentLength);
  out.stParent = out.bIsRoot ? rootStat : parentStatus;
  if (!out.bIsRoot && alreadyResolved == wanted.size()) {
    // Every component came from the current directory: its parent unseen.
    if (stat(out.sParentHost.c_str(), &out.stParent) != 0) return DosErrorPathNotFound;
  }
  out.bExists = stat(host.c_str(), &out.st) == 0;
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
