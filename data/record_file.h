// Record-manager files as the program sees them: a RecordFile is one open
// file with its buffers, and a small handle layer lets several RecordFiles
// share one physically open file while each keeps its own current record.
//
// Results: 0 success; the record manager's status passed up unchanged
// (4 key not found, 9 end of file, 12 file not found, 20 record manager not
// loaded, 43 invalid record address, ...); -1 no free handle slot or file
// entry; -2 no memory for the position scratch buffer.
#pragma once

#include <cstdint>

constexpr int FileTableSize = 20;
constexpr int HandleTableSize = 50;
constexpr int StatBufferSize = 665;

// One open file with its buffers. Allocated zero-filled by CreateRecordFile,
// released by FreeRecordFile. Callers fill the key buffer, choose the key
// number and set the data length back to the buffer size before each read.
struct RecordFile {
  int16_t iHandleSlot;     // index into the handle table; -1 until opened
  char* pDataBuffer;       // zero-filled, iDataBufferSize bytes
  char* pKeyBuffer;        // zero-filled, iKeyBufferSize bytes
  uint16_t iDataLength;    // buffer size going in, record length coming out
  uint16_t iKeyLength;     // length a key is padded to (see GetEqualRecord)
  uint16_t iKeyNumber;     // key of reference for reads; 0 at creation
  uint16_t iPadKey;        // 1 at creation: Get Equal pads the key with blanks
  uint16_t iDataBufferSize;  // bytes allocated for pDataBuffer
  uint16_t iKeyBufferSize;   // bytes allocated for pKeyBuffer
};

// Allocates the record, then the data buffer, then the key buffer (all from
// the far heap, zero-filled). Any allocation failing frees what was taken and
// gives null. Handle slot -1, key number 0, pad-key flag 1.
RecordFile* CreateRecordFile(int dataLength, int keyLength);

// Frees the data buffer, the key buffer and the record. Does not close.
// Null is ignored.
void FreeRecordFile(RecordFile* rf);

// Opens the file at a DOS path. A file already open under the same name
// (drive and directory dropped) is shared: no second physical open. A
// nonzero mode asks for the alternative open mode.
int OpenRecordFile(RecordFile* rf, int mode, const char* path);

// Closes rf's handle. Only the handle that opened the file physically closes
// it; any other handle just gives its slot back and answers 0. Handles still
// open on a file that its opener closed answer 3 (file not open) to every
// read from then on.
int CloseRecordFile(RecordFile* rf);

// Reads the first record whose key (rf's key number) equals the key buffer.
// With the pad-key flag set, a key text shorter than key length - 1 is padded
// with blanks to key length - 1 characters and a NUL first.
int GetEqualRecord(RecordFile* rf);

// Reads the record after rf's current one in the order of its key. A fresh
// handle has no current record: the record manager's refusal comes back.
int GetNextRecord(RecordFile* rf);

// Fills a buffer of StatBufferSize bytes with the file's statistics: number
// of keys (16-bit) at offset 4, key entries of 16 bytes from offset 16
// (segment length at +2, flags at +4, 0x10 = another segment follows).
int StatRecordFile(RecordFile* rf, uint8_t* buffer);

// Tests: put the handle and file tables, and the scratch buffer, back to
// their state at start. Does not close anything.
void ResetRecordFileTables();
