/*
 * Answers a path's status from a small fixed store, or asks the host and keeps the answer,
 * dropping older entries when either the entries or the name bytes run out.
 */
#include "platform/dos/dos_host_statuses.h"

#include <cstring>

bool DosHostStatuses::Get(std::string_view path, bool followLinks, struct stat& st) {
  for (int n = iCount - 1; n >= 0; --n) {
    const Entry& e = entries[n];
    bool serves = e.eKind == Kind::NoLink || (e.eKind == Kind::Followed) == followLinks;
    if (serves && PathOf(e) == path) {
      st = e.st;
      return true;
    }
  }
  // A failure is not kept, so a missing path is asked about again each time.
  if ((followLinks ? stat(path.data(), &st) : lstat(path.data(), &st)) != 0) return false;
  Keep(path, followLinks ? Kind::Followed : (S_ISLNK(st.st_mode) ? Kind::NotFollowed : Kind::NoLink), st);
  return true;
}

void DosHostStatuses::NoteNoLink(std::string_view path, const struct stat& st) { Keep(path, Kind::NoLink, st); }

void DosHostStatuses::Keep(std::string_view path, Kind kind, const struct stat& st) {
  if (path.size() >= sizeof names) return;
  if (iCount == Kept || iUsed + path.size() > sizeof names) {
    // Start again with the newest half, moved to the front.
    int from = iCount / 2;
    int kept = 0;
    size_t used = 0;
    // With eight entries held, 4 to 7 move to 0 to 3; copying stops early where the new path would
    // no longer fit.
    for (int n = from; n < iCount && used + entries[n].iLength <= sizeof names - path.size(); ++n) {
      Entry e = entries[n];
      // The old and new places can overlap, hence memmove.
      std::memmove(names + used, names + e.iStart, e.iLength);
      e.iStart = used;
      used += e.iLength;
      entries[kept++] = e;
    }
    iCount = kept;
    iUsed = used;
  }
  std::memcpy(names + iUsed, path.data(), path.size());
  entries[iCount++] = Entry{iUsed, path.size(), kind, st};
  iUsed += path.size();
}
