// Resolution of DOS paths to host paths: drive letters through the drive
// table, backslashes or slashes between components, each existing component
// found without regard to case.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/dos/dos_host_statuses.h"

struct DosResolvedPath {
  std::string sHost;        // the host path
  std::string sParentHost;  // host directory holding the last component (the
                            // path itself for a root)
  std::string sName;        // last component as the host spells it, or as
                            // given when it does not exist; empty for a root
  char cDrive = 0;          // 'A'..'Z', or 0 for a host path
  bool bIsRoot = false;     // a drive's root or "/"
  bool bExists = false;
  struct stat st {};        // valid when bExists (symbolic links followed)
  // Status of sParentHost, taken by the resolution when it searched that
  // directory (bParentSeen); see ParentStatusOf.
  struct stat stParent {};
  bool bParentSeen = false;
};

// The status of the directory that holds r's last component, taken now
// when the resolution did not need it: for a call that changes the names
// it holds, before the change.
const struct stat& ParentStatusOf(DosResolvedPath& r);

// The second pass of a path's resolution, after SplitDosPath
// (dos_path_split.h): each component looked up on the host. DosOk,
// DosErrorInvalidDrive (letter not in the table) or DosErrorPathNotFound (a
// directory on the way is missing, or ".." would climb above a drive's
// root). A missing last component is not an error here: bExists tells.
int ResolveDosPath(const char* path, DosResolvedPath& out);
// The same for a call that resolves more than one path: the host statuses
// it has taken serve each of them.
int ResolveDosPath(const char* path, DosResolvedPath& out, DosHostStatuses& statuses);

// The drive whose directory holds a host path (the longest match), or 0.
char DriveOfHostPath(const std::string& hostPath);

// DOS error code for an errno value of a failed host call.
int DosErrorFromErrno(int error, int fallback);

// DOS error code for a failed host read: access denied stays so, every
// other failure is a read fault.
int DosReadErrorFromErrno(int error);

// Case-insensitive comparison of names (ASCII letters only).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
int CompareNamesIgnoringCase(std::string_view a, std::string_view b);
