// The one way from a DOS call to the host past the open files' buffers.
//
// Every DOS call that asks the host about a file or a directory, reads or
// changes a file's bytes, or measures a drive passes here first. The gate
// hands over the held bytes of each handle whose file the answer could show
// and drops what those handles read ahead where the answer could show the
// file changed, so that held bytes reach the host before anything that
// could tell the difference, and a read never returns what a plain host
// read at that moment would not. A failed hand-over for another call is
// kept for the handle's next write, commit or close.
//
// A new DOS call that looks at a file or a drive on the host calls one of
// these before it looks.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/dos/dos_handles.h"

// A question by name about the file of status st (an open, a create, a
// search, its status): every handle on it hands over and forgets what it
// read ahead. True when bytes went, so that st may be stale.
bool DosGateFile(const struct stat& st);
// The same, then st taken again from host when bytes went; false when the
// file is no longer there.
bool DosGateStatus(const std::string& host, struct stat& st);

// A read through f: every handle on f's file hands over (f keeps what it
// read ahead).
void DosGateRead(const DosOpenFile& f);
// A write through f: every handle on f's file forgets what it read ahead.
void DosGateWrite(const DosOpenFile& f);

// What a call on a handle's own file is about to do.
enum class DosOwnStep {
  Seek,      // move the position: held bytes go, read-ahead is forgotten
  AskDate,   // ask its date: held bytes go
  SetDate,   // set its date: held bytes go, finished (or theirs would be the last write)
  Truncate,  // cut it at the position: held bytes go
  Commit,    // flush it: held bytes go, finished
  Close,     // close it: held bytes go, finished
  CloseAll,  // let it go with every other: held bytes go
};
// DosOk, or the error of the hand-over when the step reports it (Truncate,
// Commit, Close); the others keep it for the handle's next call.
int DosGateOwn(DosOpenFile& f, DosOwnStep step);

// A drive's free space is about to be measured: every handle hands over.
void DosGateAll();

// Bytes by which held writes will grow the files under a drive letter.
int64_t DosHeldGrowthOnDrive(char letter);
