#include "settings/run_settings.h"

#include <cstring>

#include "platform/pc/pc_memory.h"

RunSettings gRunSettings;

namespace {

void CopyBytesIn(uint32_t from, uint8_t* to, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) to[i] = PeekByte(from + i);
}

// A text field of the block: copied up to and including its terminator, but
// never beyond the field; a field with no terminator is cut at its last byte.
void CopyTextIn(uint32_t from, char* to, uint32_t fieldSize) {
  uint32_t i = 0;
  for (; i + 1 < fieldSize; ++i) {
    to[i] = static_cast<char>(PeekByte(from + i));
    if (to[i] == '\0') break;
  }
  for (; i < fieldSize; ++i) to[i] = '\0';
}

}  // namespace

void LoadRunSettings(uint32_t blockAddress) {
  RunSettings& s = gRunSettings;
  s = RunSettings{};
  CopyBytesIn(blockAddress + PbColourTable, s.caColourTable, ColourTableSize);
  CopyBytesIn(blockAddress + PbCallerBlock, s.caCallerBlock, CallerBlockSize);
  uint32_t m = blockAddress + PbMouseState;
  s.sMouse.iMode = static_cast<int16_t>(PeekWord(m));
  s.sMouse.iRow = static_cast<int16_t>(PeekWord(m + 2));
  s.sMouse.iColumn = static_cast<int16_t>(PeekWord(m + 4));
  s.sMouse.iButtons = static_cast<int16_t>(PeekWord(m + 6));
  s.sMouse.iPrevRow = static_cast<int16_t>(PeekWord(m + 8));
  s.sMouse.iPrevColumn = static_cast<int16_t>(PeekWord(m + 10));
  CopyTextIn(blockAddress + PbCopiedText228, s.caText228, sizeof s.caText228);
  CopyTextIn(blockAddress + PbProgramDirectory, s.caProgramDirectory, DirectorySize);
  CopyTextIn(blockAddress + PbDataDirectory, s.caDataDirectory, DirectorySize);
  CopyTextIn(blockAddress + PbCopiedText660, s.caText660, sizeof s.caText660);
  s.cByte680 = PeekByte(blockAddress + PbCopiedByte680);
  s.iCallerWord = PeekWord(blockAddress + PbCallerWord);
  s.iCompared685 = PeekWord(blockAddress + PbCompared685);
  s.iCompletionFlag = static_cast<int16_t>(PeekWord(blockAddress + PbCompletionFlag));
  s.iOperationCode = PeekWord(blockAddress + PbOperationCode);
  s.iOpenModeMask = PeekWord(blockAddress + PbOpenModeSwitch) != 0 ? 512 : 0;
  s.lTodayDate = static_cast<int32_t>(PeekDword(blockAddress + PbTodayDate));
  s.lWorkingDate = static_cast<int32_t>(PeekDword(blockAddress + PbWorkingDate));
}

void WriteBackRunSettings(uint32_t blockAddress) {
  const RunSettings& s = gRunSettings;
  for (int i = 0; i < ColourTableSize; ++i) PokeByte(blockAddress + PbColourTable + i, s.caColourTable[i]);
  for (int i = 0; i < CallerBlockSize; ++i) PokeByte(blockAddress + PbCallerBlock + i, s.caCallerBlock[i]);
  // The directory text goes back with its terminator and nothing after it.
  size_t n = strnlen(s.caDataDirectory, DirectorySize - 1);
  for (size_t i = 0; i < n; ++i) {
    PokeByte(blockAddress + PbDataDirectory + static_cast<uint32_t>(i),
             static_cast<uint8_t>(s.caDataDirectory[i]));
  }
  PokeByte(blockAddress + PbDataDirectory + static_cast<uint32_t>(n), 0);
  PokeDword(blockAddress + PbTodayDate, static_cast<uint32_t>(s.lTodayDate));
  PokeDword(blockAddress + PbWorkingDate, static_cast<uint32_t>(s.lWorkingDate));
  PokeWord(blockAddress + PbCallerWord, s.iCallerWord);
}
