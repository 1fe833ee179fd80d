#include "backup/run_engine.h"

#include <gtest/gtest.h>

#include "backup/engine_state.h"
#include "backup/engine_machine_test_support.h"
#include "backup/volume_header.h"
#include "platform/core/allocator.h"

namespace {
class RunEngineRun : public EngineTest {};
}  // namespace

// Without memory for the transfer buffer no engine runs: the line on
// standard output, and a box that holds it on the screen until the operator
// has seen both; then an ordinary return.
TEST_F(RunEngineRun, NoMemoryForTheBufferIsShownAndRunsNothing) {
  gEngineState = EngineState{};
  SetAllocationFailure(1);
  EXPECT_EQ(::RunEngine('b', "a:", "C:\\DATA\\"), 0);
  SetAllocationFailure(0);
  ASSERT_EQ(display_.aBoxes.size(), 1u);
  EXPECT_NE(display_.aBoxes[0].find("** OUT OF MEMORY **"), std::string::npos) << display_.aBoxes[0];
  EXPECT_NE(display_.aBoxes[0].find("There is not enough memory for the backup or restore."), std::string::npos)
      << display_.aBoxes[0];
  EXPECT_EQ(gEngineState.cMode, 0);  // the run state was never set up
  EXPECT_EQ(gEngineState.pTransferBuffer, nullptr);
  EXPECT_TRUE(display_.aPrompts.empty());
  EXPECT_TRUE(fs::is_empty(DiskFolder(1)));
}

// The texts as a caller may hand them: an upper-case mode letter, a drive in
// lower case without its backslash, a directory with one. The run gets the
// lowered letter and the drive in upper case with the backslash.
TEST_F(RunEngineRun, TidiesTheTextsForTheEngines) {
  PutFile("MOX4A.DB", "the company's ledger", 0x20, 2020, 1, 1, 12, 0, 0);
  EXPECT_EQ(::RunEngine('B', "c:\\save", "C:\\DATA\\"), 0);
  EXPECT_STREQ(gEngineState.caDrive, "C:\\SAVE\\");
  EXPECT_EQ(gEngineState.cMode, 'b');
  EXPECT_EQ(gEngineState.pTransferBuffer, nullptr);  // released
  ASSERT_TRUE(fs::exists(root_ / "c" / "SAVE" / VolumeFileName));

  fs::remove(Data() / "MOX4A.DB");
  EXPECT_EQ(::RunEngine('R', "c:\\save", "C:\\DATA\\"), 0);
  EXPECT_EQ(gEngineState.cMode, 'r');
  EXPECT_EQ(ReadHost(Data() / "MOX4A.DB"), "the company's ledger");
  EXPECT_FALSE(display_.SawBox("rror"));
}
