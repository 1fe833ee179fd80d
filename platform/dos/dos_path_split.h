// The first pass of resolving a DOS path: what the path itself says, with
// no question to the host. The second pass (ResolveDosPath) looks the
// components up.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <vector>

struct DosPathSplit {
  DosPathSplit() = default;
  DosPathSplit(const DosPathSplit&) = delete;
  DosPathSplit& operator=(const DosPathSplit&) = delete;

  char cDrive = 0;                // the drive letter as written, or 0 for a host path
  bool bEndsInSeparator = false;  // "NAME\" asks for a directory
  size_t iFromCurrent = 0;        // how many leading components are the current directory's own

 private:
  // Room for the components of any usual path, so that a split made on the
  // stack takes no memory from the heap.
  alignas(std::string_view) std::byte room[64 * sizeof(std::string_view)];
  std::pmr::monotonic_buffer_resource resource{room, sizeof room};

 public:
  // The components left once "." and ".." are dealt with, as views into the
  // path or into the current directory's text.
  std::pmr::vector<std::string_view> components{&resource};
};

// Components longer than this are no name a host can hold.
constexpr size_t DosMaxComponentLength = 255;

// A path with neither a drive nor a leading separator lies below the
// current directory: the split needs that directory's host path then.
bool DosPathIsRelative(const char* path);

// Splits path (backslashes or slashes between components; "." stays, ".."
// goes up, but never above a drive's root, while "/.." is "/" on the host).
// current: the host's current directory, for a relative path (null
// otherwise). DosOk, or DosErrorPathNotFound for an empty path, a component
// longer than DosMaxComponentLength or a ".." above a drive's root; cDrive
// is set even then.
int SplitDosPath(const char* path, const char* current, DosPathSplit& out);
