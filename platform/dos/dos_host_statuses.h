// The statuses of host paths that one DOS call has taken, so that the call
// asks the host about each path once, however many of its names lead
// through it (a rename resolves two). Kept for one call only: it must not
// outlive a change the call makes. Made on the stack: it takes no memory
// from the heap.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string_view>

class DosHostStatuses {
 public:
  // The status of path (a 0 byte must follow it), symbolic links followed
  // unless followLinks is false; false when the host has none.
  bool Get(std::string_view path, bool followLinks, struct stat& st);
  // A status the call took elsewhere with links not followed, of a path
  // that is no link: it serves both kinds of question.
  void NoteNoLink(std::string_view path, const struct stat& st);

 private:
  enum class Kind : unsigned char { Followed, NotFollowed, NoLink };
  struct Entry {
    size_t iStart;  // the path's bytes in names
    size_t iLength;
    Kind eKind;
    struct stat st;
  };
  void Keep(std::string_view path, Kind kind, const struct stat& st);
  std::string_view PathOf(const Entry& e) const { return std::string_view(names + e.iStart, e.iLength); }

  // A lookup asks next about the path it asked last, or about that path's
  // parent; when the room is full, the newest half stays.
  static constexpr int Kept = 8;
  Entry entries[Kept];
  int iCount = 0;
  char names[4096];
  size_t iUsed = 0;
};
