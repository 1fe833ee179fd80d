// What the menu stand-in puts into the PC image for the module, and reads
// back from it afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "tools/mox4menu/menu_options.h"

// The suite's two colour tables (15 attribute bytes each).
extern const uint8_t ColourPalette[15];
extern const uint8_t MonochromePalette[15];

// Turn a --data or --program value into the DOS path the module sees. A DOS
// path (X:...) is kept as given, upper-cased; a host directory becomes a path
// on the mapped drive that holds it, or the root of a new drive (the first
// free letter from C:), which is added to `drives`. false with errorOut set
// when the directory does not exist or the path does not fit the block.
bool DirectoryToDosPath(const std::string& given, const char* what, std::vector<DriveMapping>& drives,
                        std::string& dosPathOut, std::string& errorOut);

// Check the drive table: every fixed drive's directory exists. Diskette
// drives may name a missing directory (no diskette in the drive).
bool CheckDrives(const std::vector<DriveMapping>& drives, std::string& errorOut);

// Today's date as a StoredDate (local time).
int32_t TodayStoredDate();

// Fill the 701-byte block at `linear` from the options and directories.
void FillParentBlock(uint32_t linear, const MenuOptions& options, const std::string& dataDos,
                     const std::string& programDos);

// The menu screen the module starts on.
void DrawMenuBackground(const MenuOptions& options);

// The result lines: exit status and the fields the module writes back.
void PrintRunResult(std::FILE* out, uint32_t linear, int exitStatus);

// The signed decimal the module gets as its last argument.
std::string BlockArgument(uint16_t segment, uint16_t offset);
