// Building backup streams by hand in tests: one entry (header, data and, for
// a file, its checksum) appended to a stream, whole or in its parts. Header
// only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backup/entry_header.h"
#include "backup/set_checksum.h"

inline void AppendEntryHeader(std::string& stream, const EntryHeader& entry) {
  uint8_t header[EntryHeaderSize];
  WriteEntryHeader(entry, header);
  stream.append(reinterpret_cast<char*>(header), EntryHeaderSize);
}

// The checksum that follows a file's data, its bytes summed already.
inline void AppendEntryChecksum(std::string& stream, uint16_t sum) {
  stream.push_back(static_cast<char>(sum));
  stream.push_back(static_cast<char>(sum >> 8));
}

inline void AppendStreamEntry(std::string& stream, const EntryHeader& entry, std::string_view bytes, bool directory) {
  AppendEntryHeader(stream, entry);
  if (directory) return;
  stream += bytes;
  AppendEntryChecksum(stream, AddToChecksum(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
