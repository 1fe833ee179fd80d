/*
 * Converts entry headers between memory and their 96-byte stored form, and builds the values that
 * go into them. The write and read functions mirror each other offset by offset, with the status
 * block nested at byte 61, so a change to one side needs the same change to the other. Explicit
 * offsets keep the compiler's padding and byte order out of the stored form.
 */
#include "backup/entry_header.h"

#include <cstring>

#include "common/little_endian.h"

// The seven 16-bit fields fill bytes 0 to 13, so lSize starts unaligned at 14 and the last field
// ends at byte 29.
void WriteFileStatus(const FileStatus& s, uint8_t* out) {
  PutLittle16(out + 0, static_cast<uint16_t>(s.iDevice));
  PutLittle16(out + 2, static_cast<uint16_t>(s.iInode));
  PutLittle16(out + 4, s.iMode);
  PutLittle16(out + 6, static_cast<uint16_t>(s.iLinks));
  PutLittle16(out + 8, static_cast<uint16_t>(s.iUser));
  PutLittle16(out + 10, static_cast<uint16_t>(s.iGroup));
  PutLittle16(out + 12, static_cast<uint16_t>(s.iRDevice));
  PutLittle32(out + 14, static_cast<uint32_t>(s.lSize));
  PutLittle32(out + 18, static_cast<uint32_t>(s.lAccessed));
  PutLittle32(out + 22, static_cast<uint32_t>(s.lModified));
  PutLittle32(out + 26, static_cast<uint32_t>(s.lChanged));
}

void ReadFileStatus(const uint8_t* in, FileStatus* s) {
  s->iDevice = static_cast<int16_t>(GetLittle16(in + 0));
  s->iInode = static_cast<int16_t>(GetLittle16(in + 2));
  s->iMode = GetLittle16(in + 4);
  s->iLinks = static_cast<int16_t>(GetLittle16(in + 6));
  s->iUser = static_cast<int16_t>(GetLittle16(in + 8));
  s->iGroup = static_cast<int16_t>(GetLittle16(in + 10));
  s->iRDevice = static_cast<int16_t>(GetLittle16(in + 12));
  s->lSize = static_cast<int32_t>(GetLittle32(in + 14));
  s->lAccessed = static_cast<int32_t>(GetLittle32(in + 18));
  s->lModified = static_cast<int32_t>(GetLittle32(in + 22));
  s->lChanged = static_cast<int32_t>(GetLittle32(in + 26));
}

void WriteEntryHeader(const EntryHeader& h, uint8_t* out) {
  std::memcpy(out, h.caName, EntryNameSize);
  PutLittle32(out + 55, static_cast<uint32_t>(h.lSaved));
  PutLittle16(out + 59, h.iAttrib);
  WriteFileStatus(h.sStatus, out + 61);
  PutLittle32(out + 91, static_cast<uint32_t>(h.lStoredLen));
  out[95] = static_cast<uint8_t>(h.cPacked);
}

void ReadEntryHeader(const uint8_t* in, EntryHeader* h) {
  std::memcpy(h->caName, in, EntryNameSize);
  // The stored name may use all 55 bytes, so the terminator goes into the extra byte that exists
  // only in memory.
  h->caName[EntryNameSize] = 0;
  h->lSaved = static_cast<int32_t>(GetLittle32(in + 55));
  h->iAttrib = GetLittle16(in + 59);
  ReadFileStatus(in + 61, &h->sStatus);
  h->lStoredLen = static_cast<int32_t>(GetLittle32(in + 91));
  h->cPacked = static_cast<char>(in[95]);
}

// Only the name is folded to upper case, so tail must be passed in capitals. A name shorter than
// the tail never matches.
static bool EndsWithNoCase(const char* name, const char* tail) {
  size_t n = std::strlen(name);
  size_t t = std::strlen(tail);
  if (n < t) return false;
  for (size_t i = 0; i < t; ++i) {
    char c = name[n - t + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tail[i]) return false;
  }
  return true;
}

uint16_t ModeFromAttributes(uint16_t kind, uint16_t attrib, const char* name) {
  uint16_t owner = ModeOwnerRead;
  if ((attrib & (AttribReadOnly | AttribSystem)) == 0) owner |= ModeOwnerWrite;
  if (kind == ModeDirectory || EndsWithNoCase(name, ".EXE") ||
      EndsWithNoCase(name, ".COM") || EndsWithNoCase(name, ".BAT")) {
    owner |= ModeOwnerExecute;
  }
  return static_cast<uint16_t>(kind | owner | (owner >> 3) | (owner >> 6));
}

FileStatus MakeFileStatus(int device, uint16_t mode, int32_t size,
                          int32_t modified) {
  FileStatus s;
  s.iDevice = static_cast<int16_t>(device);
  s.iInode = 0;
  s.iMode = mode;
  s.iLinks = 1;
  s.iUser = 0;
  s.iGroup = 0;
  s.iRDevice = static_cast<int16_t>(device);
  s.lSize = size;
  s.lAccessed = modified;
  s.lModified = modified;
  s.lChanged = modified;
  return s;
}

void SetEntryName(EntryHeader* header, const char* name) {
  std::memset(header->caName, 0, sizeof header->caName);
  size_t n = std::strlen(name);
  // At most 54 characters are kept, so a zero always lies within the 55 stored bytes.
  if (n > EntryNameSize - 1) n = EntryNameSize - 1;
  std::memcpy(header->caName, name, n);
}
