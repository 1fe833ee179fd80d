/*
 * Translates between the description buffer and FileDefinition, and derives key values from
 * records and key buffers. Keys are not stored as such: the flat segment list is cut into keys by
 * the KeySegmented flag, and FirstSegment does that cutting for the functions that need one key. A
 * parsed definition goes through CheckDefinition before the caller gets it, and the later
 * functions rely on the limits checked there.
 */
#include "platform/record_manager/file_definition.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t GetWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutDword(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsIntegerType(uint8_t type) { return type == KeyTypeInteger || type == KeyTypeUnsigned; }

}  // namespace

// A key ends at the segment without KeySegmented, so flags 0x10, 0, 0 make two keys.
int FileDefinition::KeyCount() const {
  int keys = 0;
  for (const KeySegment& s : segments) {
    if ((s.iFlags & KeySegmented) == 0) ++keys;
  }
  return keys;
}

// With flags 0x10, 0, 0, key 1 gives index 2 and count 1. When no key matches, count is left as it
// was.
int FileDefinition::FirstSegment(int key, int* count) const {
  int k = 0;
  size_t start = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    if ((segments[i].iFlags & KeySegmented) == 0) {
      if (k == key) {
        if (count != nullptr) *count = static_cast<int>(i - start + 1);
        return static_cast<int>(start);
      }
      ++k;
      start = i + 1;
    }
  }
  return -1;
}

int FileDefinition::KeyLength(int key) const {
  int count = 0;
  int first = FirstSegment(key, &count);
  if (first < 0) return 0;
  int length = 0;
  for (int i = first; i < first + count; ++i) length += segments[i].iLength;
  return length;
}

uint8_t FileDefinition::SegmentType(const KeySegment& s) {
  if (s.iFlags & KeyExtendedType) return s.cType;
  return (s.iFlags & KeyBinary) ? KeyTypeUnsigned : KeyTypeString;
}

int CheckDefinition(const FileDefinition& d) {
  if (d.iRecordLength == 0) return 28;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1536 & 1535 is
  // 1024.
  if (d.iPageSize < 512 || d.iPageSize > 32768 || (d.iPageSize & (d.iPageSize - 1)) != 0) return 24;
  if (d.segments.size() > static_cast<size_t>(MaxSegments)) return 26;
  // A set flag here announces a segment that does not follow, and KeyCount would pass over the
  // unfinished key.
  if (!d.segments.empty() && (d.segments.back().iFlags & KeySegmented) != 0) return 26;
  if (d.KeyCount() < 1 || d.KeyCount() > MaxKeys) return 26;
  for (const KeySegment& s : d.segments) {
    if (s.iLength == 0) return 29;
    // The sum is made as int, so two large 16-bit values cannot wrap round to one that fits.
    if (s.iPosition + s.iLength > d.iRecordLength) return 27;
    uint8_t type = FileDefinition::SegmentType(s);
    if (type != KeyTypeString && type != KeyTypeZString && !IsIntegerType(type)) return 29;
    if (IsIntegerType(type) && s.iLength != 1 && s.iLength != 2 && s.iLength != 4 && s.iLength != 8)
      return 29;
  }
  for (int k = 0; k < d.KeyCount(); ++k) {
    if (d.KeyLength(k) > MaxKeyLength) return 29;
  }
  return 0;
}

// The definition is built in a local and copied at the end, so out is unchanged whenever a status
// other than 0 comes back.
int ParseFileDescription(const uint8_t* buffer, uint32_t size, FileDefinition& out) {
  if (buffer == nullptr || size < FileHeaderSize) return 22;
  FileDefinition d;
  d.iRecordLength = GetWord(buffer);
  d.iPageSize = GetWord(buffer + 2);
  int keys = GetWord(buffer + 4);
  d.iFileFlags = GetWord(buffer + 10);
  if (keys > MaxKeys) return 26;
  uint32_t at = FileHeaderSize;
  for (int k = 0; k < keys; ++k) {
    for (;;) {
      if (d.segments.size() >= static_cast<size_t>(MaxSegments)) return 26;
      if (at + KeyEntrySize > size) return 22;
      const uint8_t* p = buffer + at;
      KeySegment s;
      uint16_t position = GetWord(p);
      // Refused before the subtraction, which would turn 0 into 65535.
      if (position == 0) return 27;
      s.iPosition = static_cast<uint16_t>(position - 1);
      s.iLength = GetWord(p + 2);
      s.iFlags = GetWord(p + 4);
      s.cType = p[10];
      d.segments.push_back(s);
      at += KeyEntrySize;
      if ((s.iFlags & KeySegmented) == 0) break;
    }
  }
  int status = CheckDefinition(d);
  if (status != 0) return status;
  out = d;
  return 0;
}

uint32_t FormatFileDescription(const FileDefinition& d, uint8_t* buffer, uint32_t size,
                        uint32_t recordCount, const std::vector<uint32_t>* distinct) {
  uint32_t need = FileHeaderSize + KeyEntrySize * static_cast<uint32_t>(d.segments.size());
  if (buffer == nullptr || size < need) return 0;
  // Reserved bytes, and distinct counts that are not given, read as zero.
  std::memset(buffer, 0, need);
  PutWord(buffer, d.iRecordLength);
  PutWord(buffer + 2, d.iPageSize);
  PutWord(buffer + 4, static_cast<uint16_t>(d.KeyCount()));
  PutDword(buffer + 6, recordCount);
  PutWord(buffer + 10, d.iFileFlags);
  int key = 0;
  for (size_t i = 0; i < d.segments.size(); ++i) {
    const KeySegment& s = d.segments[i];
    uint8_t* p = buffer + FileHeaderSize + KeyEntrySize * i;
    PutWord(p, static_cast<uint16_t>(s.iPosition + 1));
    PutWord(p + 2, s.iLength);
    PutWord(p + 4, s.iFlags);
    // Each segment entry of a key carries the same count, as key moves on only after the key's
    // last segment.
    if (distinct != nullptr && key < static_cast<int>(distinct->size())) PutDword(p + 6, (*distinct)[key]);
    p[10] = s.cType;
    if ((s.iFlags & KeySegmented) == 0) ++key;
  }
  return need;
}

std::string KeyValueFromRecord(const FileDefinition& d, int key, const uint8_t* record) {
  int count = 0;
  int first = d.FirstSegment(key, &count);
  std::string value;
  if (first < 0) return value;
  for (int i = first; i < first + count; ++i) {
    const KeySegment& s = d.segments[i];
    value.append(reinterpret_cast<const char*>(record + s.iPosition), s.iLength);
  }
  return value;
}

// The caller must have KeyLength(key) bytes at value; nothing here checks it.
std::string EncodeKeyValue(const FileDefinition& d, int key, const uint8_t* value) {
  int count = 0;
  int first = d.FirstSegment(key, &count);
  std::string out;
  if (first < 0) return out;
  for (int i = first; i < first + count; ++i) {
    const KeySegment& s = d.segments[i];
    std::string part(reinterpret_cast<const char*>(value), s.iLength);
    value += s.iLength;
    switch (FileDefinition::SegmentType(s)) {
      case KeyTypeZString: {
        size_t end = part.find('\0');
        // Bytes after the terminator are cleared so that strings equal up to it encode alike.
        if (end != std::string::npos) std::fill(part.begin() + end, part.end(), '\0');
        break;
      }
      case KeyTypeUnsigned:
      case KeyTypeInteger: {
        // memcmp weighs the first byte most: 258 is stored as 02 01 and becomes 01 02, above 1 as
        // 00 01.
        std::string big(part.rbegin(), part.rend());  // little-endian to big-endian
        // Flipping the sign bit puts negatives first: in two bytes -1 becomes 7F FF, below 0 as 80
        // 00.
        if (FileDefinition::SegmentType(s) == KeyTypeInteger) big[0] = static_cast<char>(big[0] ^ 0x80);
        part = big;
        break;
      }
      default:
        break;
    }
    if (s.iFlags & KeyDescending) {
      // Inverting comes last, so that it reverses the order the type's own encoding has set up.
      for (char& c : part) c = static_cast<char>(~c);
    }
    out += part;
  }
  return out;
}
