// A DOS file status made from a host status: what DosGetFileStatus and the
// calls that give a status with their answer tell the program.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos/dos.h"

// host: the host path; name: its last component as the host spells it
// (empty for a root); drive: 'A'..'Z', or 0 for a host path (counted as C:).
DosFileInfo HostFileInfo(const std::string& host, const struct stat& st, const std::string& name, char drive);
