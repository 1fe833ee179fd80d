// The names of host directories, read once and kept, so that finding a name
// without regard to case does not read the whole directory each time.
//
// Per directory: the names of one read, grouped by their upper-case form.
// The layer's own creates, renames and deletes keep it current; a change
// by anyone else shows in the directory's status (change and modification
// times, inode, size), and the names are read again. Where the host keeps
// coarse directory times, a foreign change within the same clock tick as
// one of ours may stay unseen until the directory changes again; a name
// spelled exactly as asked is always looked for on the host all the same.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/packed_names.h"

// Finds the entry of dir (whose status the caller has just taken) called
// name: an exact match first, then one that differs only in case (the first
// in byte order when several do). False when there is none. When the entry
// was looked up on the host and is no symbolic link, its status is put in
// *status and *statusTaken is set (both may be null); otherwise
// *statusTaken is cleared and the caller takes the status itself.
// exactMissing: the caller has just found no entry of exactly that
// spelling on the host.
bool FindNameInDirectory(const std::string& dir, const struct stat& dirStatus, std::string_view name,
                         std::string& found, struct stat* status = nullptr, bool* statusTaken = nullptr,
                         bool exactMissing = false);

// Every name of dir ("." and ".." left out), in no particular order: DosOk,
// or the DOS error of a directory that cannot be read to its end
// (DosErrorAccessDenied, DosErrorReadFault), never part of its names.
int ListDirectoryNames(const std::string& dir, const struct stat& dirStatus, PackedNames& names);

// The spellings of name that dir holds, without regard to case (several
// where the host has names that differ only in case), in no particular
// order; the same kept names and the same errors as ListDirectoryNames, but
// without going through every name of a large directory.
int ListSpellingsOf(const std::string& dir, const struct stat& dirStatus, std::string_view name,
                    PackedNames& names);

// The layer changed dir: name was added to it or removed from it. before is
// the directory's status taken when the change was decided (by the path's
// resolution): kept names that were current then are brought up to date,
// any others are dropped.
void NoteNameAdded(const std::string& dir, const struct stat& before, const std::string& name);
void NoteNameRemoved(const std::string& dir, const struct stat& before, const std::string& name);
// A rename: fromName left fromDir, toName came into toDir (the same
// directory or another).
void NoteNameMoved(const std::string& fromDir, const struct stat& fromBefore, const std::string& fromName,
                   const std::string& toDir, const struct stat& toBefore, const std::string& toName);

// Drops every kept name: for a caller that removes whole trees behind the
// layer's back and wants the memory back (the fuzz harness, between runs).
void ForgetDirectoryNames();

// How many times a directory's names have been read (tests, benchmarks).
uint64_t DirectoryNameReads();
