// Building backup streams by hand in tests: one entry (header, data and, for
// a file, its checksum) appended to a stream. Header only.
#pragma once

#include <cstdint>
#include <string>

#include "backup/entry_header.h"
#include "backup/set_checksum.h"

inline void AppendStreamEntry(std::string& stream, const EntryHeader& entry, const std::string& bytes,
                              bool directory) {
  uint8_t header[EntryHeaderSize];
  WriteEntryHeader(entry, header);
  stream.append(reinterpret_cast<char*>(header), EntryHeaderSize);
  if (directory) return;
  stream += bytes;
  uint16_t sum = AddToChecksum(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  stream.push_back(static_cast<char>(sum));
  stream.push_back(static_cast<char>(sum >> 8));
}
