// The buffers of one open file: its read-ahead and its held writes.
//
// Read-ahead: the reads of a handle are served from a buffer filled by host
// reads of a few hundred KiB, since small host reads cost far more per byte
// than large ones. A host error while filling it is not reported for bytes
// that were not asked for: the read is then made as asked.
//
// Write-behind, as DOS's own buffers did it: the writes to a handle are
// gathered into host writes of a few hundred KiB. A short write must still
// mean "disk full" at exactly the byte where the medium is full, so writes
// are gathered only while the medium certainly has room for all that is
// held: on a drive with an emulated capacity (or a full: fault rule) the room
// is known exactly; elsewhere the host file system must have far more free
// than could be held. Otherwise writes go straight through and the host's
// own count is the answer.
//
// The object knows its own file only. Whoever may see the file through
// another way (another handle, a name, the drive's free space) passes the
// gate first (dos_host_gate.h), which hands held bytes over and drops what
// was read ahead: what a read returns never differs from what a plain host
// read at that moment would give, and held bytes reach the host before
// anything that could tell the difference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Host reads are made of this size.
constexpr int64_t ReadAheadBytes = 256 << 10;
// Host writes are gathered up to this size.
constexpr int64_t WriteBehindBytes = 256 << 10;

class DosFileBuffers {
 public:
  // Takes on the file of the host descriptor fd, hostSize bytes long.
  void Start(int fd, int64_t hostSize);
  // Forgets the file. The read-ahead buffer and the room of the held writes
  // stay: files opened one after another would otherwise each take and give
  // back half a MiB.
  void Reset();

  // Reads count bytes at position into data; knownSize is the file's size
  // as the handle knows it (it only saves reading further than needed).
  // *got is the count read, short at the end of the file. DosOk, or the DOS
  // error of a host read that failed before any byte was read.
  int Read(int64_t position, int64_t knownSize, unsigned char* data, int64_t count, int64_t* got);
  // Reads count bytes at position as Read does, taking from the host no
  // more than asked (at most the buffer's size): a look at a file's first
  // bytes, kept in the buffer so that the reads after it go on from them.
  int Look(int64_t position, unsigned char* data, int64_t count, int64_t* got);
  // Forgets what was read ahead.
  void DropReadAhead() { lAheadBytes = 0; }
  // The handle was moved elsewhere (a seek): its next read is made as
  // asked, since one that skips about would throw most of a read-ahead
  // away; reads in order from there are read ahead again.
  void Moved() {
    lAheadBytes = 0;
    bMoved = true;
  }

  // Writes count bytes at position, gathered when it may be; *written is the
  // count that went (or is held). roomKnown: the caller already limited
  // count to the room an emulated capacity leaves.
  int Write(int64_t position, const unsigned char* data, int64_t count, bool roomKnown, int64_t* written);
  // Hands the held bytes to the host. finishing: the file is complete for
  // now, so its unflushed bytes start on their way to the medium. DosOk, or
  // the write error (the bytes are dropped then).
  int HandOver(bool finishing);
  // The host holds all of the file on its medium (a flush succeeded).
  void Flushed() { lUnflushedStart = -1; }

  bool HoldsAny() const { return !held.empty(); }
  // The size of the host file, as this handle's writes left it.
  int64_t HostSize() const { return lHostSize; }
  // The host file was cut or grown to size outside the buffers.
  void SetHostSize(int64_t size) { lHostSize = size; }

 private:
  bool Fill(int64_t position, int64_t asked, int64_t knownSize);
  int64_t Serve(unsigned char* data, int64_t count, int64_t position) const;
  int WriteAt(const unsigned char* data, int64_t count, int64_t position, int64_t* written, bool finishing);
  void StartWriteBack(int64_t start, int64_t end, bool finishing);
  bool HostHasRoom() const;

  int iFd = -1;
  int64_t lHostSize = 0;
  // Read-ahead: lAheadBytes bytes of the host file from lAheadStart on,
  // read but not yet asked for (the buffer is made at the first read).
  std::unique_ptr<unsigned char[]> ahead;
  int64_t lAheadStart = 0;
  int64_t lAheadBytes = 0;
  bool bReadingOn = false;  // the host was told that this file is read in order
  bool bMoved = false;      // moved since its last read: no read-ahead for the next
  // Write-behind: bytes written but not yet handed to the host, from
  // lHeldStart on.
  std::vector<unsigned char> held;
  int64_t lHeldStart = 0;
  int64_t lUnflushedStart = -1;  // start of written bytes not yet handed to the medium
};
