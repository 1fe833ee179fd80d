// The screen-resource file: Mox4Scr.dat with its index Mox4Scr.ndx beside it,
// opened once at start-up and read resource by resource.
//
// Index: 6-byte records, record of resource n (from 1) at (n - 1) * 6:
//   0  4 bytes LE  offset of the resource in the data file
//   4  2 bytes LE  length of the resource in bytes
// Payload: byte 0 is not read; from byte 1 items of three bytes (A, B, C)
// and a NUL-terminated text, ended by "@" where the next A would stand.
//
// Failures are written to standard output at row 2 (open) or row 22 (reads),
// column 0, and stay on the screen.
#pragma once

#include <cstdint>

constexpr int ResourceIndexEntrySize = 6;
constexpr int ResourcePathSize = 144;
constexpr uint8_t ResourceEndMark = 0x40;  // "@"

struct ResourceIndexEntry {
  uint32_t lOffset = 0;
  uint16_t iLength = 0;
};

// One item, its text pointing into the read buffer.
struct ResourceItem {
  uint8_t cA = 0;  // a row in message boxes
  uint8_t cB = 0;  // a column in message boxes
  uint8_t cC = 0;  // an item kind in message boxes
  const char* pText = nullptr;
};

// Open the data file (DOS path) and its index (the name from the last "."
// on replaced by ".ndx"), both read-only. Returns 0 or the DOS error code.
int OpenResourceFile(const char* dataPath);
void CloseResourceFile();
bool ResourceFileOpen();

// Index entry of resource n. 0, 1 when the seek fails or the entry is not in
// the index (past its end, or empty), otherwise the DOS error of the read.
int ReadResourceIndex(int n, ResourceIndexEntry& entry);

// Read `length` bytes at `offset` into a fresh zero-filled buffer of
// length + 2 bytes (FarAlloc; the caller frees it with FarFree). 0, 1 when
// the seek fails, the range lies beyond the data file or memory runs out,
// otherwise the DOS error of the read.
int ReadResource(uint16_t length, uint32_t offset, uint8_t** bufferOut);

// Both steps for resource n: 0 with the buffer and its payload length, or
// the failing step's result (its line is on the screen).
int LoadResource(int n, uint8_t** bufferOut, uint16_t* lengthOut);

// The item at `position`, which lies in a buffer whose payload ends at `end`
// (buffer + length). Returns the position past the item's NUL, or null at
// the "@" end mark, at the payload's end, or when fewer than the item's three
// leading bytes remain (the item is then left untouched).
const uint8_t* NextResourceItem(const uint8_t* position, const uint8_t* end, ResourceItem& item);
