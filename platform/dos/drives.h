// The drive table: DOS drive letters mapped to host directories.
//
// Set by mox4menu --drive X=DIR[,size=BYTES] and passed to the module in the
// environment variable MOX4_DRIVES as "X=DIR[,size=BYTES]" entries joined by
// newlines. A: and B: are diskette drives; size= gives an emulated capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* DriveTableEnvName = "MOX4_DRIVES";

struct DriveMapping {
  char cLetter = 0;          // 'A' .. 'Z'
  std::string sHostDir;      // absolute host directory, no trailing slash
  int64_t lCapacity = -1;    // emulated capacity in bytes, -1 for none
};

// Parse one "X=DIR[,size=BYTES]" option. Returns false with errorOut set on a
// malformed entry.
bool ParseDriveOption(const std::string& text, DriveMapping& out, std::string& errorOut);

// Replace the table. LoadDriveTableFromEnvironment reads MOX4_DRIVES (call it
// at start-up to report a malformed entry; otherwise the first look at the
// table reads it, and a malformed MOX4_DRIVES then leaves the table empty).
void SetDriveTable(const std::vector<DriveMapping>& table);
bool LoadDriveTableFromEnvironment(std::string& errorOut);
std::string DriveTableToEnvironment(const std::vector<DriveMapping>& table);
const std::vector<DriveMapping>& DriveTable();

// The mapping for a letter (either case), or null.
const DriveMapping* FindDrive(char letter);

bool IsDisketteDrive(char letter);

// A diskette drive is ready when its directory exists and can be read.
bool DriveIsReady(char letter);
