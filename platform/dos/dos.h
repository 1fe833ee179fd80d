// DOS services on a POSIX host: files, directories, searches, attributes,
// dates and times, free space, the console key and the DOS version.
//
// Every function returns a DOS error code (DosOk = 0 on success) and passes
// its results through out-parameters, as the program has always called DOS.
//
// Paths. "X:\DIR\NAME" goes through the drive table (platform/dos/drives.h): the
// drive's host directory is the drive's root, and ".." never climbs above it
// (a path that tries gets DosErrorPathNotFound). A path with no drive letter
// is a host path: from "/" when it starts with a backslash or a slash, else
// from the current directory. Backslashes and slashes both separate
// components. Each component that exists is found case-insensitively (an
// exact match is preferred), so "C:\DATA\MOX4GNRL.DB" opens "Mox4Gnrl.db"; a
// file or directory that is created takes the name as given. A drive letter
// that is not in the table gets DosErrorInvalidDrive; a missing directory on
// the way gets DosErrorPathNotFound; a missing last component gets
// DosErrorFileNotFound.
//
// Attributes. Read-only is the owner's write permission. Hidden, system and
// archive live in the extended attribute "user.DOSATTRIB" as hex text such
// as "0x21"; a name that begins with a dot is hidden as well. A file without
// that attribute, or on a file system without extended attributes, reads as
// archive set, hidden and system clear (setting them there changes only the
// read-only bit and still succeeds). Read-only files refuse opening for
// writing, truncation by DosCreate and deletion (DosErrorAccessDenied), also
// for a user whose permissions would allow it.
//
// Times. A file's DOS date and time are its modification time in local time
// under TZ: date = (year - 1980) * 512 + month * 32 + day,
// time = hour * 2048 + minute * 32 + second / 2.
//
// Emulated capacity. A drive with size=BYTES holds at most that many bytes
// of regular files under its directory. A write that would pass the limit
// writes what fits and reports the short count with DosOk; a write of which
// not one byte fits fails with DosErrorDiskFull. This is how a full diskette
// behaves, and the backup engine takes a short write to mean "disk full".
//
// Fault injection (tests and end-to-end runs). The environment variable
// MOX4_DOS_FAULTS, read once, at the first call that a rule can affect, or
// DosSetFaults() with the same text, holds rules separated by ';':
//   write:N:short[=BYTES]  the Nth write from now writes BYTES bytes (default:
//                          half of what was asked, rounded down) and returns
//                          the short count with DosOk
//   CALL:N:fail[=CODE]     the Nth CALL from now fails with CODE; CALL is one
//                          of open, create, read, write, seek, close, commit,
//                          delete, rename, replace, link, setattr
//                          (DosSetAttributes), settime (DosSetFileTime),
//                          mkdir, findfirst, findnext (defaults: open 2, create 5, read 0x1E,
//                          write 0x1D, seek 0x19, close 6, commit 0x1D,
//                          findfirst 2 as if nothing matched, findnext 18 as
//                          if the search had ended, the others 5). A failing
//                          close still releases the handle; a failing
//                          read or write transfers nothing; any other failing
//                          call changes nothing.
//   CALL:N:kill            the process ends with SIGKILL at the Nth CALL from
//                          now, before the call does anything: a crash at
//                          that point, for crash tests
//   CALL:N:pause           at the Nth CALL from now the process stops at a
//                          barrier before making the call: it opens the
//                          FIFO that MOX4_DOS_PAUSE names for writing,
//                          writes its process id and a newline, and goes on
//                          when the reader closes its end (for tests that
//                          meet a run in the middle)
//   full:X[:BYTES]         drive X takes BYTES more bytes (default 0) of file
//                          growth and is then full until the rules are
//                          cleared; its free space reports no more than that
// Counting starts when the rule is set; each rule fires once (full: stays).
// Malformed rules are refused as a whole with a one-line reason; from the
// environment, the reason goes to standard error and the process ends with
// status 2, so that a run never goes on without the faults it asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/packed_names.h"

// Error codes.
constexpr int DosOk = 0;
constexpr int DosErrorInvalidFunction = 1;     // bad seek origin, null out-parameter
constexpr int DosErrorFileNotFound = 2;
constexpr int DosErrorPathNotFound = 3;
constexpr int DosErrorTooManyOpenFiles = 4;
constexpr int DosErrorAccessDenied = 5;        // read-only, directory, exists, not empty
constexpr int DosErrorInvalidHandle = 6;
constexpr int DosErrorInvalidAccess = 12;      // access mode other than 0, 1, 2
constexpr int DosErrorInvalidDrive = 15;
constexpr int DosErrorCurrentDirectory = 16;   // removing the current directory
constexpr int DosErrorNotSameDevice = 17;      // rename across drives
constexpr int DosErrorNoMoreFiles = 18;
constexpr int DosErrorSeek = 0x19;             // seek before the start of a file
constexpr int DosErrorWriteFault = 0x1D;       // host write or sync failed
constexpr int DosErrorReadFault = 0x1E;        // host read failed
constexpr int DosErrorGeneralFailure = 0x1F;
constexpr int DosErrorLockViolation = 0x21;    // another run holds the lock
constexpr int DosErrorDiskFull = 0x27;         // not one byte of a write fits, or
                                               // the host had no room for a flush
constexpr int DosErrorFileExists = 0x50;       // DosCreateNew: the name is taken

// Attribute bits.
constexpr uint16_t DosAttrReadOnly = 0x01;
constexpr uint16_t DosAttrHidden = 0x02;
constexpr uint16_t DosAttrSystem = 0x04;
constexpr uint16_t DosAttrVolume = 0x08;
constexpr uint16_t DosAttrDirectory = 0x10;
constexpr uint16_t DosAttrArchive = 0x20;

// Access modes of DosOpen (the low three bits; sharing bits are ignored).
constexpr int DosAccessRead = 0;
constexpr int DosAccessWrite = 1;
constexpr int DosAccessReadWrite = 2;

// Seek origins.
constexpr int DosSeekStart = 0;
constexpr int DosSeekCurrent = 1;
constexpr int DosSeekEnd = 2;

// Handles are small integers from DosFirstHandle on, at most DosMaxOpenFiles
// open at once.
constexpr int DosFirstHandle = 5;
constexpr int DosMaxOpenFiles = 35;

// ---- Files -----------------------------------------------------------------

// Open an existing file. A directory or a read-only file opened for writing
// gets DosErrorAccessDenied.
int DosOpen(const char* path, int access, int* handle);

// Create a file, or truncate an existing one, opened for reading and
// writing; the file gets the attributes given plus archive (read-only takes
// effect for later opens, as on DOS).
int DosCreate(const char* path, uint16_t attributes, int* handle);

// Create a new file, as DOS's "create new file": never an existing one and
// never through a symbolic link. It is made for this user alone (read and
// write for the owner, whatever the umask): the caller gives it who else
// may use it with DosGiveAccess before it holds anything. A name that is taken in any spelling, by a
// file, a directory or a link (one that leads nowhere too), gets
// DosErrorFileExists and nothing changes. Faults as DosCreate.
int DosCreateNew(const char* path, uint16_t attributes, int* handle);

// Read up to count bytes; *got < count at the end of the file (DosOk).
int DosRead(int handle, void* buffer, uint32_t count, uint32_t* got);

// Write count bytes at the current position; *written may be less than count
// when the disk is full (see above). A count of 0 truncates the file at the
// current position, as DOS does.
int DosWrite(int handle, const void* data, uint32_t count, uint32_t* written);

// Move the position: origin 0 from the start, 1 from the current position,
// 2 from the end. A position before the start gets DosErrorSeek and leaves
// the position unchanged.
int DosSeek(int handle, int32_t offset, int origin, uint32_t* position);

// Flush the file (and its directory entry) to the medium.
int DosCommit(int handle);

// Flush the file's contents and attributes only, not the directory that
// names it: for a file that is renamed into place afterwards, whose final
// name is flushed with its directory later. Faults as DosCommit.
int DosCommitData(int handle);

// DosCommitData for count handles at once, results[i] for handles[i]: the
// held bytes of each go to the host in order, then the host flushes all the
// files at the same time. The fault switch is asked for each handle in
// order, as count calls of DosCommitData would; the first handle that fails
// before its flush ends the list there, and the handles after it are not
// flushed (DosErrorWriteFault).
void DosCommitDataOfAll(const int* handles, int count, int* results);

// Flush the name of a file to the medium (the directory entry, not the
// contents): for a file put in place under its name once its contents were
// flushed with DosCommitData. A missing file gets DosErrorFileNotFound, a
// directory DosErrorAccessDenied. Faults as DosCommit.
int DosCommitName(const char* path);

int DosClose(int handle);

// Delete a file (not a directory; not a read-only file).
int DosDelete(const char* path);

// Remove one name of a file, read-only or not, without changing the file's
// attributes: for a second name (DosLink), whose file keeps its attributes
// under the other. Not a directory. Faults as DosDelete.
int DosDeleteName(const char* path);

// Rename or move a file or directory within one drive. An existing target
// gets DosErrorAccessDenied.
int DosRename(const char* oldPath, const char* newPath);

// Put a finished file in the place of another in one step, so that either
// the old or the new contents are there whatever happens: source replaces
// target (a read-only target too) on the same drive; a target that exists
// keeps the spelling of its name. A missing target is simply the new name;
// a directory as either gets DosErrorAccessDenied.
int DosReplace(const char* sourcePath, const char* targetPath);

// Give an existing file a second name on the same drive, the same file
// under both (no bytes copied): what changes through one name shows through
// the other, and removing either leaves the other. A name that is taken
// gets DosErrorFileExists; a directory, or a file system that has no second
// names, DosErrorAccessDenied; another drive or host file system
// DosErrorNotSameDevice. Nothing changes when it fails.
int DosLink(const char* existingPath, const char* newPath);

// ---- Directories -----------------------------------------------------------

// An existing name (or a drive's root) gets DosErrorAccessDenied.
int DosMakeDirectory(const char* path);
// A directory that is not empty, or a drive's root, gets DosErrorAccessDenied.
int DosRemoveDirectory(const char* path);

// ---- Searches ----------------------------------------------------------------

// One search, owned by the caller (the DOS transfer area). Normal, read-only
// and archive entries are always found; hidden, system and directory entries
// only when their bit is in the mask. "." and ".." are given in a
// subdirectory (never in a drive's root or "/") when directories are asked
// for and the pattern matches them. Entries come in name order, compared
// without case.
//
// Wildcards in the last component only: '*' matches any run of characters,
// '?' one character (or none at the end of a part). A pattern with a dot is
// matched as name and extension separately, split at the last dot of the
// pattern and of the name ("mox4*.db" finds "Mox4Gnrl.db" but not
// "mox4a.db.bak"; "*.*" finds every name); a pattern without a dot is matched
// against the whole name ("*" finds every name). Matching ignores case.
struct DosFindRecord {
  uint16_t iAttrib = 0;
  uint16_t iTime = 0;      // DOS time of the last write
  uint16_t iDate = 0;      // DOS date of the last write
  int64_t lSize = 0;       // 0 for directories
  char caName[256] = {};   // the name as the host holds it, NUL-terminated
  // Who may read and write the entry, as DosGetAccess gives them: a search
  // that asks that of every file it finds need not look each one up again.
  uint16_t iPermissions = 0;
  int64_t lOwner = -1;
  int64_t lGroup = -1;

  // Set before DosFindFirst by a search that uses no hidden, system or
  // archive bit of what it finds: where the mask lets hidden and system
  // entries through, those bits are then not read from the host, and
  // iAttrib holds only the directory and read-only bits (and hidden for a
  // name that begins with a dot).
  bool bWithoutStoredAttributes = false;

  // Search state: the entries not yet given.
  std::string sHostDir;
  PackedNames sPending;
  size_t iNext = 0;
  uint16_t iMask = 0;
};

// DosErrorFileNotFound when nothing matches, DosErrorPathNotFound when the
// directory does not exist; a directory that cannot be read to its end gets
// the error (DosErrorAccessDenied, DosErrorReadFault), never part of its
// entries.
int DosFindFirst(const char* pattern, uint16_t attributeMask, DosFindRecord* record);
// DosErrorNoMoreFiles after the last entry.
int DosFindNext(DosFindRecord* record);

// ---- Attributes, dates and times, status --------------------------------------

int DosGetAttributes(const char* path, uint16_t* attributes);
// The directory and volume bits cannot be set: a file given either gets
// DosErrorAccessDenied; for a directory the directory bit is accepted.
int DosSetAttributes(const char* path, uint16_t attributes);

// The same for an open file, through its handle (its name as opened): the
// attributes follow its last write and stay through its close (a file
// written and closed otherwise gets the archive bit again, as on DOS).
// Faults as DosSetAttributes; a directory or volume bit gets
// DosErrorAccessDenied.
int DosSetFileAttributes(int handle, uint16_t attributes);

// The DOS date and time of an open file, and setting them (the file keeps
// them when it is closed).
int DosGetFileTime(int handle, uint16_t* date, uint16_t* time);
int DosSetFileTime(int handle, uint16_t date, uint16_t time);

// Conversions between seconds since 1970 and the DOS date and time of local
// time under TZ. DosUnpackDateTime gives the seconds of that local time
// (for an hour that occurs twice, the one the C library chooses).
void DosPackDateTime(int64_t seconds, uint16_t* date, uint16_t* time);
int64_t DosUnpackDateTime(uint16_t date, uint16_t time);

enum class DosFileKind : uint8_t { Regular, Directory, CharacterDevice };

struct DosFileInfo {
  DosFileKind eKind = DosFileKind::Regular;  // devices, pipes and sockets
                                             // count as character devices
  int64_t lSize = 0;
  int64_t lModified = 0;   // last write, seconds since 1970
  uint16_t iAttrib = 0;
  int iDrive = 2;          // 0 = A:, 1 = B:, 2 = C: ...; host paths count as C:
};

// The status of a file or directory (a drive's root is a directory).
int DosGetFileStatus(const char* path, DosFileInfo* info);

// DosGetFileStatus and DosOpen in one look-up of the name, for a reader
// that needs both: opens an existing regular file and gives its status as
// the file opened has it. *found tells whether the name was there; *info
// then holds its status even when nothing was opened: a directory or a
// device is not opened (DosErrorAccessDenied), and an open that fails gives
// its error. The call hook hears "status", then "open", as for the two
// calls; the fault switch counts an open only where one is made (a regular
// file).
int DosOpenWithStatus(const char* path, int access, int* handle, DosFileInfo* info, bool* found);

// The status of an open file through its handle, as DosGetFileStatus gives
// it for a name (held bytes handed over, what was read ahead forgotten);
// the drive is the one whose directory holds it.
int DosGetHandleStatus(int handle, DosFileInfo* info);

// ---- Who may read and write a file ----------------------------------------

// A file's permission bits (read, write and execute for its owner, its group
// and others: the low nine bits of its host mode), its owner and its group.
// The read-only attribute is the owner's write bit among them.
struct DosAccess {
  uint16_t iPermissions = 0;
  int64_t lOwner = -1;              // -1: none (DosGiveAccess leaves the owner)
  int64_t lGroup = -1;              // -1: none (DosGiveAccess leaves the group)
  bool bNewFilesTakeGroup = false;  // a directory whose new files take its group (setgid)
};

// The access of a file or directory (a link followed).
int DosGetAccess(const char* path, DosAccess* access);

// Gives an open file the permission bits, and the owner and group given as
// far as this process may: an owner only with the right to give files away,
// a group only one this user belongs to (or any, with that right); what it
// may not give stays as it was.
int DosGiveAccess(int handle, const DosAccess& access);

// Gives a directory the permission bits, and the group as DosGiveAccess
// does; bNewFilesTakeGroup keeps its new files taking its group.
int DosGiveDirectoryAccess(const char* path, const DosAccess& access);

// ---- Free space ------------------------------------------------------------

// Free space in DOS's terms. The product of available clusters, sectors per
// cluster and bytes per sector is the free byte count, held below 2 GiB as
// DOS does so that a 32-bit product cannot overflow. An emulated capacity
// uses 512-byte clusters while its clusters fit in 16 bits.
struct DosDiskSpace {
  uint16_t iSectorsPerCluster = 0;
  uint16_t iAvailableClusters = 0;
  uint16_t iBytesPerSector = 0;
  uint16_t iTotalClusters = 0;
};

// drive: 0 = the file system of the current directory, 1 = A:, 2 = B:, ...
// DosErrorInvalidDrive for a letter that is not in the table.
int DosGetFreeSpace(int drive, DosDiskSpace* space);
// The same for the drive or file system that holds a path.
int DosGetPathFreeSpace(const char* path, DosDiskSpace* space);
// The exact free byte count (emulated capacity and fault rules included).
int DosGetFreeBytes(const char* path, int64_t* bytes);

// ---- Run locks ---------------------------------------------------------------

// One backup or restore at a time in a directory: the run holds a lock on
// it from its start to its end, and the kernel drops the lock when the
// process dies however it dies.
//
// The lock is an fcntl write lock (an open file description lock, the
// classic process lock where the file system has no other) over the whole
// of an empty lock file, KOP4LOCK.$$$, in the directory; the file is
// created when missing and removed when the run ends, and after locking the
// name must still name the file locked, so that two runs never hold two
// files. On NFS the client hands the lock to the server, and on SMB mounts
// it is a byte-range lock the server keeps (unless mounted with nobrl), so
// PCs that share the directory see each other's runs. Where the lock file
// cannot be made or used (a directory this user may only read, something
// that is no plain file under the name), the directory itself is locked with
// flock, which only runs on this machine see.
//
// DosLockDirectory gives a lock handle, or DosErrorLockViolation when
// another run holds the directory; a directory this process holds already
// (under any name) gives the same handle again, counted. A directory whose
// lock cannot be taken at all is not locked (DosOk with handle 0). Locks
// still held when the process ends are released then.
//
// The lock file is made with lockAccess's permission bits and group (as far
// as DosGiveAccess could give them; without lockAccess, 0660), so that only
// those who may open it can lock it. A lock file found open to more users
// than that (left by an older run) is not used: it is locked, removed and
// made anew while still locked, so that no run takes the name meanwhile.
int DosLockDirectory(const char* path, int* lock, const DosAccess* lockAccess = nullptr);
void DosUnlockDirectory(int lock);

// ---- Console and version -----------------------------------------------------

// Wait for one key and return its key word (scan code high byte, character
// low byte) from the BIOS keyboard: no hot keys, no mouse.
uint16_t DosConsoleKey();
// Drop keys that were typed and not yet read.
void DosFlushConsole();

// The DOS version as DOS gives it: major in the low byte, minor in the high.
uint16_t DosVersion();

// ---- Host paths ----------------------------------------------------------------

// The host path of a DOS path (existing components as the host spells them,
// a missing last component as given), for tools and tests.
int DosHostPath(const char* dosPath, std::string& hostOut);
// The host path an open handle was opened under.
int DosHandleHostPath(int handle, std::string& hostOut);

// Up to count bytes from the start of an open file, for a look at its
// header (the record manager's): the position stays, the fault switch does
// not count it as a read, and no more than that is read from the host; it
// is kept with what the handle read ahead, so that the reads that follow
// go on from it.
int DosPeekFile(int handle, void* buffer, uint32_t count, uint32_t* got);

// ---- Fault injection -----------------------------------------------------------

enum class DosFaultCall : uint8_t {
  Open, Create, Read, Write, Seek, Close, Commit,
  Delete, Rename, Replace, SetAttributes, SetTime, MakeDirectory, FindFirst, FindNext, Link,
};
constexpr int DosFaultCallKinds = 16;

// Calls of the kind made so far in this process, faulted ones included
// (tests count a run's calls, then fault each one in turn).
uint64_t DosCallCount(DosFaultCall call);
// The kind's name in fault rules: "open", "setattr", "findnext" and so on.
const char* DosFaultCallName(DosFaultCall call);

// Make the nth call of the kind from now fail with code (0: its default).
void DosFailNthCall(DosFaultCall call, int nth, int code = 0);
// Make the nth write from now short: bytes written, or half when negative.
void DosShortNthWrite(int nth, int64_t bytes = -1);
// Let drive letter take bytesLeft more bytes of file growth, then be full.
void DosFillDrive(char letter, int64_t bytesLeft = 0);
// Add the rules of a MOX4_DOS_FAULTS text. False, with a reason, when a rule is
// malformed (then none of them is added).
bool DosSetFaults(const std::string& rules, std::string& errorOut);
// Remove every rule (the environment is not read again).
void DosClearFaults();

// For tests that change a file under a run at a chosen moment, as another
// program would: the hook runs at the start of every call that the switch
// counts, before its rules (call: the call's name in fault rules, path:
// ""), and of every DosGetFileStatus (call "status", path: the path asked
// for). It may add rules that fire on the call it is told of. Null removes it.
using DosCallHook = void (*)(const char* call, const char* path, void* context);
void DosSetCallHook(DosCallHook hook, void* context);

// Close every open handle (for tests that start from a clean table).
void DosCloseAll();
