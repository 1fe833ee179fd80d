// The menu program's parameter block and the module's own copy of it.
#pragma once

#include <cstdint>

// Offsets inside the ParentBlock (little-endian).
constexpr uint32_t PbColourTable = 0;       // 15 bytes
constexpr uint32_t PbCallerBlock = 15;      // 201 bytes
constexpr uint32_t PbMouseState = 216;      // 6 x 16-bit
constexpr uint32_t PbCopiedText228 = 228;   // 144 bytes, copied, unused
constexpr uint32_t PbProgramDirectory = 372;  // 144 bytes
constexpr uint32_t PbDataDirectory = 516;   // 144 bytes
constexpr uint32_t PbCopiedText660 = 660;   // 20 bytes, copied, unused
constexpr uint32_t PbCopiedByte680 = 680;
constexpr uint32_t PbCallerWord = 681;
constexpr uint32_t PbCompared685 = 685;
constexpr uint32_t PbCompletionFlag = 687;
constexpr uint32_t PbOperationCode = 689;
constexpr uint32_t PbOpenModeSwitch = 691;
constexpr uint32_t PbTodayDate = 693;
constexpr uint32_t PbWorkingDate = 697;
constexpr uint32_t ParentBlockSize = 701;

constexpr int ColourTableSize = 15;
constexpr int CallerBlockSize = 201;
constexpr int DirectorySize = 144;

// Mouse record: mode, row, column, buttons, previous row, previous column.
struct MouseState {
  int16_t iMode = 4;
  int16_t iRow = 0;
  int16_t iColumn = 0;
  int16_t iButtons = 0;
  int16_t iPrevRow = 0;
  int16_t iPrevColumn = 0;
};

// Filled once at start from the block; every part of the program reads these
// instead of the block.
struct RunSettings {
  uint8_t caColourTable[ColourTableSize] = {};
  uint8_t caCallerBlock[CallerBlockSize] = {};
  MouseState sMouse;
  char caText228[DirectorySize] = {};
  char caProgramDirectory[DirectorySize] = {};
  char caDataDirectory[DirectorySize] = {};
  char caText660[20] = {};
  uint8_t cByte680 = 0;
  uint16_t iCallerWord = 0;
  uint16_t iCompared685 = 0;
  int16_t iCompletionFlag = 0;
  uint16_t iOperationCode = 0;
  uint16_t iOpenModeMask = 0;   // 512 when the block's OpenModeSwitch is non-zero, else 0
  int32_t lTodayDate = 0;
  int32_t lWorkingDate = 0;
};

// The one instance.
extern RunSettings gRunSettings;

// Fill gRunSettings from the block at a linear address of the PC image.
// Texts are bounded by their fields: a missing terminator is supplied.
void LoadRunSettings(uint32_t blockAddress);

// Write back the fields the module returns, in the fixed order: ColourTable,
// CallerBlock, DataDirectory, TodayDate, WorkingDate, CallerWord.
void WriteBackRunSettings(uint32_t blockAddress);
