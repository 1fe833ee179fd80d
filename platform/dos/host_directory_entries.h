// The names of an open host directory, read straight from the host: no
// directory stream, so neither its status call nor its buffer.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

// Calls take(name) for each entry of the directory open as fd, "." and ".."
// left out; buffer (aligned for struct dirent64) holds one read. A failed
// read ends the walk, as the end of the directory does.
template <typename Take>
void ForEachEntryName(int fd, char* buffer, size_t bufferSize, Take take) {
  for (;;) {
    ssize_t n = getdents64(fd, buffer, bufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name != "." && name != "..") take(e->d_name);
    }
  }
}
