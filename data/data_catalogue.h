// The suite's data files by number: names, directories, full paths and
// record lengths (messages/catalogue_file.h opens one as a ready RecordFile).
//
// Files 1 to 45 live in the data directory, 46 to 60 in the program
// directory (gRunSettings.caDataDirectory / caProgramDirectory).
#pragma once

#include "data/record_file.h"

constexpr int DataFileCount = 60;
constexpr int PathBufferSize = 144;   // 143 characters and a NUL
constexpr int AlternativeOpenMode = 512;  // bit 9 of the file argument
constexpr int FileNumberMask = 0x1FF;
constexpr int NoRecordLength = -2;   // answer for a number outside 1..60

extern const char* const BadFileNumberText;  // "Bad File Nbr"

// The number of files in the catalogue: 60.
int DataFileCatalogueSize();

// The name of file n ("Mox4Gnrl.db" for 1), or "Bad File Nbr" outside 1..60.
const char* DataFileName(int n);

// Full path of file n in the one shared path buffer (overwritten by every
// request: copy it before asking for another). Outside 0..60 the text
// "Bad File Nbr" itself comes back. A directory so long that the path would
// not fit in 143 characters gives an empty path (which no open accepts).
const char* DataFilePath(int n);

// Record length of file n: the catalogue's value (0: not a record-manager
// file; -1: the caller supplies it); -2 outside 1..60.
int DataFileRecordLength(int n);

// From a statistics buffer of StatBufferSize bytes: the longest key and the
// length of the first key's first segment. Key entries that the
// buffer cannot hold are not read, whatever number of keys it claims.
void KeySizesFromStatistics(const uint8_t* stat, int& longest, int& firstSegment);
