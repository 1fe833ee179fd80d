// Read-ahead, the mirror of the write-behind: the reads of one handle are
// served from a buffer filled by host reads of a few hundred KiB, since
// small host reads cost far more per byte than large ones.
//
// What a read returns never differs from what a plain host read at that
// moment would give, as far as this module can tell: the buffer is dropped
// on a seek, on a write to the file through any handle, on a truncation, and
// wherever a question about the file's size or status is answered. A host
// error while filling it is not reported for bytes that were not asked for:
// the read is then made as asked.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/dos/dos_handles.h"

// Host reads are made of this size.
constexpr int64_t ReadAheadBytes = 256 << 10;

// Reads count bytes at the handle's position (a regular file) into data;
// *got is the count read, short at the end of the file. DosOk, or the DOS
// error of a host read that failed before any byte was read.
int ReadThroughAhead(DosOpenFile& f, unsigned char* data, int64_t count, int64_t* got);

// Forgets what the handle read ahead.
void DropReadAhead(DosOpenFile& f);
// Forgets what any handle on the file of this status read ahead.
void DropReadAheadOf(dev_t device, ino_t inode);
void DropAllReadAhead();
