/*
 * Turns a DOS path into a drive letter and a list of component views, without touching the host.
 * SplitDosPath seeds the list with the current directory's components for a relative path, then
 * walks the path itself, using the list as a stack that ".." pops. The views own nothing, so both
 * input strings must outlive the result.
 */
#include "platform/dos/dos_path_split.h"

#include <cctype>

#include "platform/dos/dos.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// path[1] is read only after a letter, so an empty string is never read past its end.
bool HasDrive(const char* path) { return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'; }

// Adds the components of a host path, as views into it.
void AddComponents(const char* text, std::pmr::vector<std::string_view>& parts) {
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

bool DosPathIsRelative(const char* path) {
  return path != nullptr && *path != '\0' && !HasDrive(path) && !IsSeparator(path[0]);
}

int SplitDosPath(const char* path, const char* current, DosPathSplit& out) {
  out.cDrive = 0;
  out.bEndsInSeparator = false;
  out.components.clear();
  out.iFromCurrent = 0;
  if (path == nullptr || *path == '\0') return DosErrorPathNotFound;
  out.components.reserve(16);
  const char* rest = path;
  bool climbAboveRootAllowed = true;  // "/.." is "/" on the host
  if (HasDrive(path)) {
    out.cDrive = path[0];
    rest = path + 2;
    climbAboveRootAllowed = false;
  } else if (!IsSeparator(path[0]) && current != nullptr) {
    AddComponents(current, out.components);
  }
  out.iFromCurrent = out.components.size();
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
      // Q:\A\..\..\B fails at its second "..", while ..\..\..\.. from /home/u pops twice and
      // ignores the rest.
      if (out.components.empty()) {
        if (!climbAboveRootAllowed) return DosErrorPathNotFound;
        continue;
      }
      out.components.pop_back();
      // For ..\OTHER\F from /home/u the count drops from 2 to 1, and OTHER, pushed later, does not
      // raise it.
      if (out.iFromCurrent > out.components.size()) out.iFromCurrent = out.components.size();
      continue;
    }
    if (part.size() > DosMaxComponentLength) return DosErrorPathNotFound;
    out.components.push_back(part);
  }
  // The early return for an empty path keeps length - 1 in range.
  size_t length = std::char_traits<char>::length(path);
  out.bEndsInSeparator = IsSeparator(path[length - 1]);
  return DosOk;
}
