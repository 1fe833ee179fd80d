// DOS attributes of host files: read-only from the owner's write bit, hidden,
// system and archive from the extended attribute user.DOSATTRIB, hidden also
// for a name that begins with a dot.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// The attributes of an existing file; name is its last component (empty for
// a root, which is never hidden).
uint16_t HostDosAttributes(const std::string& hostPath, const struct stat& st, const std::string& name);

// The attributes that the host's status and the name give alone (directory,
// read-only, hidden for a name that begins with a dot), without those
// stored in the extended attribute.
uint16_t HostStatusDosAttributes(const struct stat& st, const std::string& name);

// Store attributes (directory and volume bits already checked by the caller).
// DosOk, or a DOS error code.
int StoreHostDosAttributes(const std::string& hostPath, const struct stat& st, uint16_t attributes);

// Mark a file as changed since its last backup (the archive bit), where the
// file already carries stored attributes without it.
void MarkHostFileArchived(const std::string& hostPath);
