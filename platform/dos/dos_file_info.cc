/*
 * Builds a DOS status from a host stat the caller already took, leaving the attribute bits to
 * HostDosAttributes.
 */
#include "platform/dos/dos_file_info.h"

#include "platform/dos/dos_attributes.h"

DosFileInfo HostFileInfo(const std::string& host, const struct stat& st, const std::string& name, char drive) {
  DosFileInfo info;
  if (S_ISDIR(st.st_mode)) info.eKind = DosFileKind::Directory;
  else if (S_ISREG(st.st_mode)) info.eKind = DosFileKind::Regular;
  else info.eKind = DosFileKind::CharacterDevice;
  // A directory's or device's own st_size is not passed on.
  info.lSize = info.eKind == DosFileKind::Regular ? st.st_size : 0;
  info.lModified = st.st_mtim.tv_sec;
  info.iAttrib = HostDosAttributes(host, st, name);
  // Counted from A as 0, so 'D' gives 3.
  info.iDrive = drive != 0 ? drive - 'A' : 2;
  return info;
}
