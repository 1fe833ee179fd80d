// The readable form of a file's records. Each record is a block of fields;
// bytes no field sets are zero.
//
//   # comment
//   record
//     OFFSET text WIDTH "value"   WIDTH - 1 characters, padded with blanks,
//                                 then a NUL (a field "30 characters and a
//                                 terminator" is text 31)
//     OFFSET chars WIDTH "value"  WIDTH characters padded with blanks, no NUL
//     OFFSET ztext WIDTH "value"  the value, a NUL, zeros up to WIDTH
//     OFFSET u8|u16|u32|u64|i8|i16|i32|i64 NUMBER   little-endian integers
//     OFFSET f32|f64 NUMBER       IEEE floating point, little-endian
//     OFFSET hex 4d6f 78          raw bytes
//   end
//   repeat COUNT                  COUNT records from one template, n = 1..COUNT:
//     ...                         in its lines {n}, {n*7+3}, {n%12:02} (an
//   end                           expression of n with + - * / %, left to
//                                 right, optionally zero-padded to a width) and
//                                 {pick:a|b|c} (choice (n - 1) mod 3) are
//                                 replaced before the line is read
//
// Texts take \" \\ and \xNN escapes; other bytes stand for themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Records a text may build in all: a short text can ask for a million long
// records, and they are all held in memory before the file is written.
constexpr uint64_t MaxRecordTextBytes = uint64_t{64} << 20;

// Parses the text into records of recordLength bytes each; false with
// errorOut ("line N: ...") when a line is not valid, a field does not fit,
// or the records would take more than maxBytes (checked before they are
// built).
bool ParseRecordText(const std::string& text, uint16_t recordLength, std::vector<std::string>& records,
                     std::string& errorOut, uint64_t maxBytes = MaxRecordTextBytes);

// Text that ParseRecordText reads back as the same records: printable runs
// as chars fields, other non-zero bytes as hex.
std::string FormatRecordText(const std::vector<std::string>& records);
