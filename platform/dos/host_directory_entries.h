// The names of an open host directory, read straight from the host: no
// directory stream, so neither its status call nor its buffer.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

// Calls take(name, type) for each entry of the directory open as fd ("."
// and ".." left out; type is the entry's DT_ value, DT_UNKNOWN where the
// file system gives none); buffer (aligned for struct dirent64) holds one
// read. True at the end of the directory; false when a read failed, which
// ends the walk.
template <typename Take>
bool ForEachEntryName(int fd, char* buffer, size_t bufferSize, Take take) {
  for (;;) {
    ssize_t n = getdents64(fd, buffer, bufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name != "." && name != "..") take(e->d_name, e->d_type);
    }
  }
}
