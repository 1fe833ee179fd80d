// A record-manager file's definition: fixed record length and keys made of
// segments, and how it is laid out in the file-description buffer that
// Create takes and Stat gives back:
//
//   0  16-bit record length          10  16-bit file flags
//   2  16-bit page size              12  2 bytes reserved
//   4  16-bit number of keys         14  16-bit unused pages (always 0)
//   6  32-bit number of records (Stat only)
//   16 key entries, 16 bytes each, key by key, segment by segment:
//      +0 16-bit position (1 = the record's first byte)   +2 16-bit length
//      +4 16-bit flags                                    +6 32-bit distinct
//      key values (Stat only)   +10 type   +11 null value   +12 4 reserved
//
// Key flags: 0x01 duplicates allowed, 0x02 modifiable, 0x04 binary,
// 0x10 another segment of the same key follows, 0x40 descending,
// 0x100 the type byte at +10 is used.
//
// Key order: string segments compare as bytes, zero-terminated strings as
// bytes up to the terminator, integers as numbers (little-endian in the
// record, unsigned or signed), descending segments the other way round.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t KeyDuplicates = 0x01;
constexpr uint16_t KeyModifiable = 0x02;
constexpr uint16_t KeyBinary = 0x04;
constexpr uint16_t KeySegmented = 0x10;
constexpr uint16_t KeyDescending = 0x40;
constexpr uint16_t KeyExtendedType = 0x100;

constexpr uint8_t KeyTypeString = 0;
constexpr uint8_t KeyTypeInteger = 1;      // signed, little-endian
constexpr uint8_t KeyTypeZString = 11;
constexpr uint8_t KeyTypeUnsigned = 14;    // unsigned, little-endian

constexpr int FileHeaderSize = 16;
constexpr int KeyEntrySize = 16;
constexpr int MaxKeys = 24;
constexpr int MaxSegments = 40;       // (665 - 16) / 16 entries fit a Stat buffer
constexpr int MaxKeyLength = 255;
constexpr int MaxRecordLength = 0xFFFF;

struct KeySegment {
  uint16_t iPosition = 0;   // 0-based offset in the record
  uint16_t iLength = 0;
  uint16_t iFlags = 0;      // as stored: KeySegmented on all but a key's last segment
  uint8_t cType = KeyTypeString;
};

struct FileDefinition {
  uint16_t iRecordLength = 0;
  uint16_t iPageSize = 4096;
  uint16_t iFileFlags = 0;
  std::vector<KeySegment> segments;  // every key's segments, key by key

  int KeyCount() const;
  // Index of key k's first segment and its number of segments; -1 if no key k.
  int FirstSegment(int key, int* count = nullptr) const;
  int KeyLength(int key) const;
  // Effective type of a segment (binary flag without extended type: unsigned).
  static uint8_t SegmentType(const KeySegment& s);
};

// Checks a definition. Returns 0 or the record manager's status for it:
// 24 bad page size, 27 bad key position, 28 bad record length, 29 bad key
// length or type.
int CheckDefinition(const FileDefinition& d);

// Reads the description buffer (bytes available: size). Returns 0 or a
// status (22 buffer too short for the keys it announces, or as above).
int ParseFileDescription(const uint8_t* buffer, uint32_t size, FileDefinition& out);

// Writes the description layout; counts are written when given (Stat).
// Returns the bytes written.
uint32_t FormatFileDescription(const FileDefinition& d, uint8_t* buffer, uint32_t size,
                        uint32_t recordCount, const std::vector<uint32_t>* distinct);

// The key's value as the key buffer holds it: its segments' bytes from the
// record, one after the other.
std::string KeyValueFromRecord(const FileDefinition& d, int key, const uint8_t* record);

// The order-preserving form of a key value (as long as the value), for the
// index: compares with memcmp as the key compares.
std::string EncodeKeyValue(const FileDefinition& d, int key, const uint8_t* value);
