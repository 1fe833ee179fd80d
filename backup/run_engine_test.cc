#include "backup/run_engine.h"

#include <gtest/gtest.h>

#include "backup/engine_state.h"
#include "platform/allocator.h"
#include "platform/pc_memory.h"
#include "platform/screen_dump.h"

// Without memory for the transfer buffer no engine runs: the line on
// standard output, then an ordinary return.
TEST(RunEngine, NoMemoryForTheBufferRunsNothing) {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  gEngineState = EngineState{};
  SetAllocationFailure(1);
  EXPECT_EQ(RunEngine('b', "a:", "C:\\DATA\\"), 0);
  SetAllocationFailure(0);
  EXPECT_EQ(ScreenRowText(0).substr(0, 19), "** OUT OF MEMORY **");
  EXPECT_EQ(gEngineState.cMode, 0);  // the run state was never set up
  EXPECT_EQ(gEngineState.pTransferBuffer, nullptr);
}
