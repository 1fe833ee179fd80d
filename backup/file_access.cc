/*
 * Works out owner, group and permission bits for files about to be written, without changing any
 * file. DataFilesAccess intersects what the company files allow; NewFileAccessIn starts from that
 * and falls back on the directory's own bits. AccessForFileAt prefers the file already at the
 * target, while SetAccessFor prefers the data files' result, their shared group included.
 */
#include "backup/file_access.h"

namespace {

constexpr uint16_t OwnerReadWrite = 0600;
constexpr uint16_t GroupReadWrite = 0060;
constexpr uint16_t GroupWrites = 0020;
constexpr uint16_t GroupEnters = 0010;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithSeparator(const std::string& directory) {
  if (directory.empty() || directory.back() == '\\' || directory.back() == '/') return directory;
  return directory + '\\';
}

// What a data file allows: a read-only one (no write for its owner) counts
// as writable by those who may read it, so that it does not narrow the
// others to reading.
uint16_t Allowed(uint16_t permissions) {
  uint16_t bits = permissions & 0666;
  // Copies each read bit to the write bit below it: 0440 becomes 0660 and 0444 becomes 0666, while
  // 0640 has owner write and stays as it is.
  if ((bits & 0200) == 0) bits |= (bits & 0444) >> 1;
  return bits;
}

}  // namespace

bool DataFilesAccess(const std::string& directory, DosAccess* access) {
  constexpr uint16_t Files = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;
  std::string folder = WithSeparator(directory);
  // The search gives each file's access from its own look at the file.
  DosFindRecord found;
  found.bWithoutStoredAttributes = true;
  bool any = false, oneGroup = true;
  DosAccess together;
  for (int result = DosFindFirst((folder + "mox4*.db").c_str(), Files, &found); result == DosOk;
       result = DosFindNext(&found)) {
    DosAccess file;
    file.iPermissions = found.iPermissions;
    file.lGroup = found.lGroup;
    // The first file sets the starting bits and later ones can only take bits away: 0660 followed
    // by 0640 leaves 0640.
    together.iPermissions = any ? together.iPermissions & Allowed(file.iPermissions) : Allowed(file.iPermissions);
    if (any && file.lGroup != together.lGroup) oneGroup = false;
    if (!any) together.lGroup = file.lGroup;
    any = true;
  }
  if (!any) return false;
  together.iPermissions |= OwnerReadWrite;
  // Files of different groups have no common one to report, so -1 stands for none.
  if (!oneGroup) together.lGroup = -1;
  *access = together;
  return true;
}

DosAccess NewFileAccessIn(const std::string& directory) {
  std::string folder = WithSeparator(directory);
  DosAccess there;
  bool known = DosGetAccess(folder.empty() ? "." : folder.c_str(), &there) == DosOk;
  DosAccess access;
  if (!DataFilesAccess(folder, &access)) {
    access.iPermissions = OwnerReadWrite;
    // A directory whose access cannot be read is treated like one its group may enter, giving
    // 0660.
    if (!known || (there.iPermissions & GroupEnters) != 0) access.iPermissions |= GroupReadWrite;
  }
  access.lOwner = -1;
  // Replaces any group DataFilesAccess filled in: here the directory decides, not the files.
  access.lGroup = known && there.bNewFilesTakeGroup ? there.lGroup : -1;
  return access;
}

DosAccess AccessForFileAt(const std::string& target, const DosAccess& newFile) {
  DosFileInfo info;
  DosAccess access;
  // A directory at the target, or a failed query, falls through to newFile.
  if (DosGetFileStatus(target.c_str(), &info) == DosOk && info.eKind == DosFileKind::Regular &&
      DosGetAccess(target.c_str(), &access) == DosOk) {
    // Read-only is the entry's to give, once the file is in place.
    access.iPermissions |= OwnerReadWrite;
    return access;
  }
  return newFile;
}

DosAccess AccessForFileAt(const std::string& target) {
  return AccessForFileAt(target, NewFileAccessIn(FolderOf(target)));
}

DosAccess SetAccessFor(const std::string& directory) {
  DosAccess access;
  if (DataFilesAccess(directory, &access)) return access;
  return NewFileAccessIn(directory);
}

uint16_t LockPermissionsFor(uint16_t dataPermissions) {
  // Group write decides for both bits: 0660 gives 0660, but 0640 gives 0600.
  return static_cast<uint16_t>(OwnerReadWrite | ((dataPermissions & GroupWrites) != 0 ? GroupReadWrite : 0));
}
