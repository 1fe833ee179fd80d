// Write-behind, as DOS's own buffers did it: the writes to one handle are
// gathered into host writes of a few hundred KiB, and handed to the host
// before anything that could tell the difference (a seek, a read, a commit,
// a date or time, a close, a question about the file's size or a drive's
// free space).
//
// A short write must still mean "disk full" at exactly the byte where the
// medium is full, so writes are gathered only while the medium certainly
// has room for all that is held: on a drive with an emulated capacity (or
// a full: fault rule) the room is known exactly; elsewhere the host file
// system must have far more free than could be held. Otherwise writes go
// straight through and the host's own count is the answer.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/dos/dos_handles.h"

// Host writes are gathered up to this size.
constexpr int64_t WriteBehindBytes = 256 << 10;

// Writes count bytes at the handle's position, gathered when it may be;
// *written is the count that went (or is held). roomKnown: the caller
// already limited count to the room an emulated capacity leaves.
int WriteThroughOrGather(DosOpenFile& f, const unsigned char* data, int64_t count, bool roomKnown,
                         int64_t* written);

// Hands the held bytes of a handle to the host. finishing: the file is
// complete for now, so its unflushed bytes start on their way to the
// medium. DosOk, or the write error (the bytes are dropped then).
int FlushHeldWrites(DosOpenFile& f, bool finishing);

// Hands over the held bytes of every handle on the file of this status;
// true when there were any. A failure is kept for the handle's next call.
// For a question about the file: what its handles read ahead is dropped.
bool FlushHeldWritesOf(const struct stat& st);
// The same for a read of the file, which keeps what was read ahead.
bool FlushHeldWritesOfFile(dev_t device, ino_t inode);
void FlushAllHeldWrites();

// Bytes by which held writes will grow the files under a drive letter.
int64_t HeldGrowthOnDrive(char letter);
