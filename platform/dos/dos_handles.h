// The table of open DOS file handles.
#pragma once

#include <string>

struct DosOpenFile {
  bool bInUse = false;
  int iFd = -1;
  int iAccess = 0;            // DosAccessRead, DosAccessWrite, DosAccessReadWrite
  bool bWrote = false;        // data was written through this handle
  int64_t lUnflushedStart = -1;  // start of written bytes not yet handed to the medium
  std::string sHost;          // host path as opened
  std::string sParentHost;    // its directory (synced by DosCommit)
};

// The open file of a handle, or null for a handle that is not open.
DosOpenFile* FindOpenFile(int handle);
