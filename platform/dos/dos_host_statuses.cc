#include "platform/dos/dos_host_statuses.h"

bool DosHostStatuses::Get(std::string_view path, bool followLinks, struct stat& st) {
  for (int n = 0; n < iCount; ++n) {
    const Entry& e = entries[(iNext - 1 - n + Kept) % Kept];
    bool serves = e.eKind == Kind::NoLink || (e.eKind == Kind::Followed) == followLinks;
    if (serves && e.sPath == path) {
      st = e.st;
      return true;
    }
  }
  if ((followLinks ? stat(path.data(), &st) : lstat(path.data(), &st)) != 0) return false;
  Keep(path, followLinks ? Kind::Followed : (S_ISLNK(st.st_mode) ? Kind::NotFollowed : Kind::NoLink), st);
  return true;
}

void DosHostStatuses::NoteNoLink(std::string_view path, const struct stat& st) { Keep(path, Kind::NoLink, st); }

void DosHostStatuses::Keep(std::string_view path, Kind kind, const struct stat& st) {
  Entry& e = entries[iNext];
  e.sPath.assign(path);
  e.eKind = kind;
  e.st = st;
  iNext = (iNext + 1) % Kept;
  if (iCount < Kept) ++iCount;
}
