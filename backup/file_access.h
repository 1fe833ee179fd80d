// Who may read and write what a run writes. Several users may share one
// company's directory through a group (a directory whose new files take its
// group, data files that the group may read and write): a restored file
// keeps the access of the file it replaces, a new file gets what the
// directory gives new files, and neither a set nor a lock file is open to
// more users than the data files are.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

// The company data files of a directory (mox4*.db) taken together: the
// permissions that all of them give (a read-only file counting as writable
// by those who may read it), always read and write for the owner, and
// their group when they share one. False when there are none.
bool DataFilesAccess(const std::string& directory, DosAccess* access);

// The access a file written at target (a DOS path) is to have: that of the
// file there, owner and group included (with read and write for the owner:
// the read-only attribute is given once the file is in place); when there
// is none, what its directory gives new files. Never anything of the
// process's file creation mask.
DosAccess AccessForFileAt(const std::string& target);

// The same where what the target's directory gives new files is known
// already (NewFileAccessIn, taken once for a run that writes many files:
// the data files there when it started).
DosAccess AccessForFileAt(const std::string& target, const DosAccess& newFile);

// What a directory (a DOS path) gives a file made in it: its group where
// new files take it, and the permissions of the data files there, or else
// read and write for the owner and, where the directory lets its group in,
// for the group.
DosAccess NewFileAccessIn(const std::string& directory);

// A backup set of the directory's data files: no wider than they are.
DosAccess SetAccessFor(const std::string& directory);

// The permissions of a run's lock file beside data files of these
// permissions: only those who may write the data files may open it, and
// others never.
uint16_t LockPermissionsFor(uint16_t dataPermissions);
