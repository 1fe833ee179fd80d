#include "settings/run_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/pc/pc_memory.h"

namespace {

constexpr uint32_t Block = 0x2F010;

void PokeText(uint32_t at, const char* text) {
  for (size_t i = 0; i <= std::strlen(text); ++i) PokeByte(at + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
}

// A block as the menu program fills it.
void FillSampleBlock() {
  for (uint32_t i = 0; i < ParentBlockSize; ++i) PokeByte(Block + i, 0);
  for (int i = 0; i < ColourTableSize; ++i) PokeByte(Block + PbColourTable + i, static_cast<uint8_t>(0x10 + i));
  for (int i = 0; i < CallerBlockSize; ++i) PokeByte(Block + PbCallerBlock + i, static_cast<uint8_t>(i * 3 + 1));
  const int16_t mouse[6] = {3, 12, 40, 1, -1, 79};
  for (int i = 0; i < 6; ++i) PokeWord(Block + PbMouseState + 2 * i, static_cast<uint16_t>(mouse[i]));
  PokeText(Block + PbProgramDirectory, "C:\\MOX4");
  PokeText(Block + PbDataDirectory, "C:\\MOX4\\DATA");
  PokeByte(Block + PbCopiedByte680, 0x5A);
  PokeWord(Block + PbCallerWord, 0xBEEF);
  PokeWord(Block + PbCompared685, 43);
  PokeWord(Block + PbCompletionFlag, 0xFFFF);
  PokeWord(Block + PbOperationCode, 4);
  PokeWord(Block + PbOpenModeSwitch, 7);
  PokeDword(Block + PbTodayDate, 20240229);
  PokeDword(Block + PbWorkingDate, 0);
}

}  // namespace

TEST(RunSettings, LoadCopiesEveryField) {
  UsePrivatePcImage();
  FillSampleBlock();
  LoadRunSettings(Block);
  const RunSettings& s = gRunSettings;
  EXPECT_EQ(s.caColourTable[0], 0x10);
  EXPECT_EQ(s.caColourTable[14], 0x1E);
  EXPECT_EQ(s.caCallerBlock[200], static_cast<uint8_t>(601));
  EXPECT_EQ(s.sMouse.iMode, 3);
  EXPECT_EQ(s.sMouse.iColumn, 40);
  EXPECT_EQ(s.sMouse.iPrevRow, -1);
  EXPECT_EQ(s.sMouse.iPrevColumn, 79);
  EXPECT_STREQ(s.caProgramDirectory, "C:\\MOX4");
  EXPECT_STREQ(s.caDataDirectory, "C:\\MOX4\\DATA");
  EXPECT_EQ(s.cByte680, 0x5A);
  EXPECT_EQ(s.iCallerWord, 0xBEEF);
  EXPECT_EQ(s.iCompared685, 43);
  EXPECT_EQ(s.iCompletionFlag, -1);
  EXPECT_EQ(s.iOperationCode, 4);
  EXPECT_EQ(s.iOpenModeMask, 512);
  EXPECT_EQ(s.lTodayDate, 20240229);
  EXPECT_EQ(s.lWorkingDate, 0);

  PokeWord(Block + PbOpenModeSwitch, 0);
  LoadRunSettings(Block);
  EXPECT_EQ(gRunSettings.iOpenModeMask, 0);
}

TEST(RunSettings, TextsWithoutTerminatorStayInsideTheirFields) {
  UsePrivatePcImage();
  FillSampleBlock();
  // Every byte of the texts set, from 228 up to 679: no terminator anywhere.
  for (uint32_t i = PbCopiedText228; i < PbCopiedByte680; ++i) PokeByte(Block + i, 'A' + (i % 26));
  LoadRunSettings(Block);
  EXPECT_EQ(std::strlen(gRunSettings.caText228), DirectorySize - 1u);
  EXPECT_EQ(std::strlen(gRunSettings.caProgramDirectory), DirectorySize - 1u);
  EXPECT_EQ(std::strlen(gRunSettings.caDataDirectory), DirectorySize - 1u);
  EXPECT_EQ(std::strlen(gRunSettings.caText660), sizeof gRunSettings.caText660 - 1);
  EXPECT_EQ(gRunSettings.caDataDirectory[0], static_cast<char>('A' + (PbDataDirectory % 26)));
  // The cut text goes back with a terminator in the field's last byte and
  // nothing beyond the field changes.
  WriteBackRunSettings(Block);
  EXPECT_EQ(PeekByte(Block + PbDataDirectory + DirectorySize - 1), 0);
  EXPECT_EQ(PeekByte(Block + PbCopiedText660), 'A' + (PbCopiedText660 % 26));
}

TEST(RunSettings, WriteBackTouchesExactlyTheReturnedFields) {
  UsePrivatePcImage();
  FillSampleBlock();
  LoadRunSettings(Block);
  // Poison the whole block, then write back: only the returned fields may
  // change, the directory text only up to its terminator.
  for (uint32_t i = 0; i < ParentBlockSize; ++i) PokeByte(Block + i, 0x55);
  PokeByte(Block - 1, 0x55);
  PokeByte(Block + ParentBlockSize, 0x55);
  WriteBackRunSettings(Block);
  std::set<uint32_t> written;
  for (uint32_t i = 0; i < 15 + 201; ++i) written.insert(i);
  for (uint32_t i = 0; i <= std::strlen("C:\\MOX4\\DATA"); ++i) written.insert(PbDataDirectory + i);
  for (uint32_t i = 0; i < 8; ++i) written.insert(PbTodayDate + i);
  written.insert(PbCallerWord);
  written.insert(PbCallerWord + 1);
  for (uint32_t i = 0; i < ParentBlockSize; ++i) {
    if (written.count(i) == 0) {
      EXPECT_EQ(PeekByte(Block + i), 0x55) << "offset " << i;
    }
  }
  EXPECT_EQ(PeekByte(Block - 1), 0x55);
  EXPECT_EQ(PeekByte(Block + ParentBlockSize), 0x55);
  EXPECT_EQ(PeekByte(Block + PbColourTable + 14), 0x1E);
  EXPECT_EQ(PeekByte(Block + PbCallerBlock + 200), static_cast<uint8_t>(601));
  EXPECT_EQ(PeekByte(Block + PbDataDirectory + 12), 0);
  EXPECT_EQ(PeekWord(Block + PbCallerWord), 0xBEEF);
  EXPECT_EQ(PeekDword(Block + PbTodayDate), 20240229u);
  EXPECT_EQ(PeekDword(Block + PbWorkingDate), 0u);
}
