// The table of open DOS file handles.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/dos/dos_file_buffers.h"

struct DosOpenFile {
  bool bInUse = false;
  int iFd = -1;
  int iAccess = 0;            // DosAccessRead, DosAccessWrite, DosAccessReadWrite
  bool bRegular = false;      // a regular file: position and size are kept here
  bool bWrote = false;        // data was written through this handle
  bool bArchiveKnown = false; // the archive bit is known to be set (the handle made the file)
  bool bAttributesGiven = false; // given through the handle after its last write
  dev_t iDevice = 0;          // the file's identity, to find its handles by status
  ino_t iInode = 0;
  int64_t lPosition = 0;      // regular files: the DOS file position
  int64_t lSize = 0;          // regular files: the size, held bytes included
  DosFileBuffers buffers;     // regular files: its read-ahead and held writes
  int iDeferredError = 0;     // a flush made for another call failed: told by the next write, commit or close
  std::string sHost;          // host path as opened
  std::string sParentHost;    // its directory (synced by DosCommit)
};

// Makes a slot free. Its buffers keep their memory for the slot's next
// file.
void EmptySlot(DosOpenFile& f);

// The open file of a handle, or null for a handle that is not open.
DosOpenFile* FindOpenFile(int handle);
// Every slot of the table, open or not (DosMaxOpenFiles of them).
DosOpenFile* OpenFileSlots();

// Keeps a failed flush for the handle's next write, commit or close.
void KeepFlushFailure(DosOpenFile& f, int result);
// Reports a flush failure kept for the handle, once (0 when none).
int TakeDeferredError(DosOpenFile& f);

// The file of this status had its attributes set: its handles no longer
// know its archive bit.
void ForgetArchiveBitOf(const struct stat& st);
