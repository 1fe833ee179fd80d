// The header in front of each file in the backup stream, with the file's
// status block.
#pragma once

#include <cstdint>

constexpr int EntryHeaderSize = 96;
constexpr int FileStatusSize = 30;
constexpr int EntryNameSize = 55;
constexpr int ChecksumSize = 2;

// Kind and permission bits of iMode.
constexpr uint16_t ModeRegular = 0x8000;
constexpr uint16_t ModeDirectory = 0x4000;
constexpr uint16_t ModeCharDevice = 0x2000;
constexpr uint16_t ModeKindMask = 0xF000;
constexpr uint16_t ModeOwnerRead = 0x0100;
constexpr uint16_t ModeOwnerWrite = 0x0080;
constexpr uint16_t ModeOwnerExecute = 0x0040;

// DOS attribute bits as stored in iAttrib.
constexpr uint16_t AttribReadOnly = 0x01;
constexpr uint16_t AttribHidden = 0x02;
constexpr uint16_t AttribSystem = 0x04;
constexpr uint16_t AttribDirectory = 0x10;
constexpr uint16_t AttribArchive = 0x20;

struct FileStatus {
  int16_t iDevice = 0;    // drive number, 0 = A:
  int16_t iInode = 0;
  uint16_t iMode = 0;
  int16_t iLinks = 0;
  int16_t iUser = 0;
  int16_t iGroup = 0;
  int16_t iRDevice = 0;
  int32_t lSize = 0;
  int32_t lAccessed = 0;
  int32_t lModified = 0;
  int32_t lChanged = 0;
};

struct EntryHeader {
  // Upper-case name and extension, NUL-terminated within the 55 stored
  // bytes. The extra byte keeps the text terminated in memory even when a
  // damaged disk fills all 55.
  char caName[EntryNameSize + 1] = {};
  int32_t lSaved = 0;
  uint16_t iAttrib = 0;
  FileStatus sStatus;
  int32_t lStoredLen = 0;
  char cPacked = 'N';
};

// Field by field, little-endian: FileStatusSize and EntryHeaderSize bytes.
void WriteFileStatus(const FileStatus& status, uint8_t* out);
void ReadFileStatus(const uint8_t* in, FileStatus* status);
void WriteEntryHeader(const EntryHeader& header, uint8_t* out);
void ReadEntryHeader(const uint8_t* in, EntryHeader* header);

// iMode for a file of the given kind (ModeRegular, ModeDirectory or
// ModeCharDevice) with these DOS attributes and this name: read always,
// write unless read-only or system, execute for directories and for
// .EXE, .COM and .BAT names; owner bits repeated for group and others.
uint16_t ModeFromAttributes(uint16_t kind, uint16_t attrib, const char* name);

// The status block of a file as the backup writes it: the drive number,
// the mode, the size and the last-write time in all three time fields.
FileStatus MakeFileStatus(int device, uint16_t mode, int32_t size,
                          int32_t modified);

// Copies name into caName (cut to fit, rest zeroed).
void SetEntryName(EntryHeader* header, const char* name);

inline bool IsDirectoryEntry(const EntryHeader& header) {
  return (header.sStatus.iMode & ModeDirectory) != 0;
}

// Data bytes that follow the header in the stream: none for a directory
// whatever lStoredLen says, and never a negative count.
inline int64_t EntryDataLength(const EntryHeader& header) {
  if (IsDirectoryEntry(header) || header.lStoredLen < 0) return 0;
  return header.lStoredLen;
}

// The last-write time of the entry's file: signed 32 bits, as every time
// the disks store.
inline int64_t ModifiedSeconds(const EntryHeader& header) { return header.sStatus.lModified; }

// Checksum bytes after the data: none for a directory entry.
inline int EntryChecksumLength(const EntryHeader& header) {
  return IsDirectoryEntry(header) ? 0 : ChecksumSize;
}
