#include "shell/program_entry.h"

#include <gtest/gtest.h>

#include "platform/pc/pc_memory.h"
#include "settings/run_settings.h"

namespace {

constexpr uint32_t Block = 0x2F010;

}  // namespace

TEST(ProgramEntry, CompletionFlagRulesAtTheEnd) {
  struct Case {
    int16_t flag;
    int key;
    bool writesBack;
    int16_t flagAfter;
  };
  const Case cases[] = {
      {-1, 27, false, -1},  // asked, left with Esc: nothing goes back
      {-1, 13, true, 1},    // asked, accepted: 1
      {-1, 1092, true, 1},  // any key but Esc counts as accepted
      {0, 27, true, 0},     // not asked: written back whatever the key
      {0, 13, true, 0},
      {5, 27, true, 5},
  };
  for (const Case& c : cases) {
    UsePrivatePcImage();
    InitialisePcMachine(PcMachineSetup{});  // the header reads the company file through the record manager
    for (uint32_t i = 0; i < ParentBlockSize; ++i) PokeByte(Block + i, 0);
    PokeWord(Block + PbCallerWord, 0xBEEF);
    PokeWord(Block + PbCompletionFlag, static_cast<uint16_t>(c.flag));
    LoadRunSettings(Block);
    gRunSettings.iCallerWord = 0x1234;  // shows whether the write-back happened
    FinishRun(Block, c.flag, c.key);
    EXPECT_EQ(PeekWord(Block + PbCallerWord), c.writesBack ? 0x1234 : 0xBEEF) << c.flag << "/" << c.key;
    EXPECT_EQ(static_cast<int16_t>(PeekWord(Block + PbCompletionFlag)), c.flagAfter) << c.flag << "/" << c.key;
  }
}
