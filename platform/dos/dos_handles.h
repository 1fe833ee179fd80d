// The table of open DOS file handles.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DosOpenFile {
  bool bInUse = false;
  int iFd = -1;
  int iAccess = 0;            // DosAccessRead, DosAccessWrite, DosAccessReadWrite
  bool bRegular = false;      // a regular file: position and size are kept here
  bool bWrote = false;        // data was written through this handle
  bool bArchiveKnown = false; // the archive bit is known to be set (the handle made the file)
  dev_t iDevice = 0;          // the file's identity, to find its handles by status
  ino_t iInode = 0;
  int64_t lPosition = 0;      // regular files: the DOS file position
  int64_t lSize = 0;          // regular files: the size, held bytes included
  int64_t lHostSize = 0;      // regular files: the size the host file has
  // Write-behind: bytes written but not yet handed to the host, from
  // lHeldStart on.
  std::vector<unsigned char> held;
  int64_t lHeldStart = 0;
  // Read-ahead: lAheadBytes bytes of the host file from lAheadStart on,
  // read but not yet asked for (the buffer is made at the slot's first
  // read and kept, as is the room of held, for the slot's next files).
  std::unique_ptr<unsigned char[]> ahead;
  int64_t lAheadStart = 0;
  int64_t lAheadBytes = 0;
  bool bReadingOn = false;    // the host was told that this file is read in order
  int iDeferredError = 0;     // a flush made for another call failed: told by the next write, commit or close
  int64_t lUnflushedStart = -1;  // start of written bytes not yet handed to the medium
  std::string sHost;          // host path as opened
  std::string sParentHost;    // its directory (synced by DosCommit)
};

// Makes a slot free. Its read-ahead buffer and the room of its held
// writes stay with it: files opened one after another would otherwise each
// take and give back half a MiB.
void EmptySlot(DosOpenFile& f);

// The open file of a handle, or null for a handle that is not open.
DosOpenFile* FindOpenFile(int handle);
// Every slot of the table, open or not (DosMaxOpenFiles of them).
DosOpenFile* OpenFileSlots();

// Keeps a failed flush for the handle's next write, commit or close.
void KeepFlushFailure(DosOpenFile& f, int result);

// The file of this status had its attributes set: its handles no longer
// know its archive bit.
void ForgetArchiveBitOf(const struct stat& st);
