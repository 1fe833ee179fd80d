#include "platform/dos/dos_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace {

constexpr const char* AttributeName = "user.DOSATTRIB";
constexpr uint16_t StoredBits = DosAttrHidden | DosAttrSystem | DosAttrArchive;

// The stored attribute byte, or -1 when there is none (or it is not hex text).
int ReadStored(const std::string& hostPath) {
  char text[64];
  ssize_t n = getxattr(hostPath.c_str(), AttributeName, text, sizeof text - 1);
  if (n <= 0) return -1;
  text[n] = '\0';
  if (!(text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))) return -1;
  char* end = nullptr;
  long value = std::strtol(text + 2, &end, 16);
  if (end == text + 2 || value < 0 || value > 0xFFFF) return -1;
  return static_cast<int>(value);
}

// The stored attribute last read, kept while the file's status shows no
// change since (setting an extended attribute changes the change time): a
// search's answer serves the status question that follows it.
struct StoredSeen {
  std::string sHost;
  dev_t iDevice = 0;
  ino_t iInode = 0;
  struct timespec sChanged {};
  int iStored = -1;
};
StoredSeen gLastStored;

bool SameChangeTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int ReadStoredOnce(const std::string& hostPath, const struct stat& st) {
  StoredSeen& seen = gLastStored;
  if (seen.sHost == hostPath && seen.iDevice == st.st_dev && seen.iInode == st.st_ino &&
      SameChangeTime(seen.sChanged, st.st_ctim)) {
    return seen.iStored;
  }
  seen.sHost = hostPath;
  seen.iDevice = st.st_dev;
  seen.iInode = st.st_ino;
  seen.sChanged = st.st_ctim;
  seen.iStored = ReadStored(hostPath);
  return seen.iStored;
}

bool IsUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

uint16_t HostStatusDosAttributes(const struct stat& st, const std::string& name) {
  uint16_t attributes = S_ISDIR(st.st_mode) ? DosAttrDirectory : 0;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= DosAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= DosAttrHidden;
  return attributes;
}

uint16_t HostDosAttributes(const std::string& hostPath, const struct stat& st, const std::string& name) {
  bool directory = S_ISDIR(st.st_mode);
  uint16_t attributes = HostStatusDosAttributes(st, name);
  int stored = ReadStoredOnce(hostPath, st);
  if (stored >= 0) {
    attributes |= static_cast<uint16_t>(stored) & StoredBits;
  } else if (!directory) {
    attributes |= DosAttrArchive;
  }
  return attributes;
}

int StoreHostDosAttributes(const std::string& hostPath, const struct stat& st, uint16_t attributes) {
  gLastStored = StoredSeen{};
  bool directory = S_ISDIR(st.st_mode);
  mode_t mode = st.st_mode & 07777;
  mode_t finalMode = (attributes & DosAttrReadOnly) != 0 ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)
                                                         : mode | S_IWUSR;
  // The owner may need write permission to change an extended attribute.
  bool opened = (mode & S_IWUSR) == 0;
  if (opened && chmod(hostPath.c_str(), mode | S_IWUSR) != 0) {
    return DosErrorFromErrno(errno, DosErrorAccessDenied);
  }
  char text[16];
  uint16_t stored = static_cast<uint16_t>((attributes & (StoredBits | DosAttrReadOnly)) |
                                          (directory ? DosAttrDirectory : 0));
  std::snprintf(text, sizeof text, "0x%x", stored);
  int result = DosOk;
  if (setxattr(hostPath.c_str(), AttributeName, text, std::char_traits<char>::length(text), 0) != 0 &&
      !IsUnsupported(errno)) {
    result = DosErrorFromErrno(errno, DosErrorAccessDenied);
  }
  // The permissions back to the old ones, or on to the new: no call when
  // they stand as they should.
  mode_t wanted = result == DosOk ? finalMode : mode;
  mode_t now = opened ? (mode | S_IWUSR) : mode;
  if (wanted != now && chmod(hostPath.c_str(), wanted) != 0 && result == DosOk) {
    result = DosErrorFromErrno(errno, DosErrorAccessDenied);
  }
  return result;
}

void MarkHostFileArchived(const std::string& hostPath) {
  gLastStored = StoredSeen{};
  int stored = ReadStored(hostPath);
  if (stored < 0 || (stored & DosAttrArchive) != 0) return;
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return;
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", stored | DosAttrArchive);
  if ((st.st_mode & S_IWUSR) == 0) return;  // read-only: leave it as it is
  setxattr(hostPath.c_str(), AttributeName, text, std::char_traits<char>::length(text), 0);
}
