/*
 * Checks the buffers and open mode OpenCatalogueFile gives, and that a failing call leaves nothing
 * behind. Leaks show in the largest free block and in the record manager's counts of opens and
 * closes, taken before a call and compared after it. The record-file layer keeps a scratch buffer
 * of its own, so tests that get that far call ResetRecordFileTables before comparing memory.
 * Allocation failures are set by number and switched off with 0 right after the call under test.
 */
#include "messages/catalogue_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/catalogue_test_support.h"
#include "data/data_catalogue.h"
#include "data/record_manager_call.h"
#include "platform/core/allocator.h"
#include "platform/display/screen_dump.h"
#include "platform/pc/pc_memory.h"
#include "platform/record_manager/record_manager.h"
#include "screen/resource_file.h"
#include "screen/screen_machine_test_support.h"
#include "settings/run_settings.h"
#include "tests/fixtures/record_files.h"
#include "tests/resource_fixture.h"
#include "tests/scripted_display.h"

namespace {

class CatalogueFileTest : public CatalogueMachineTest {};

TEST_F(CatalogueFileTest, APathPastTheBufferOpensNothing) {
  SetDirectories("C:\\" + std::string(129, 'D'), "C:\\MOX4");
  ASSERT_STREQ("", DataFilePath(1));
  uint32_t opens = RecordManagerOperationCount(OpOpen);
  uint32_t before = LargestFreeBlockBytes();
  // The catalogue gives file 1 no record length, so the 198 is needed: with 0 the call would
  // return before it looked at the path.
  EXPECT_EQ(nullptr, OpenCatalogueFile(1, 198, 16));
  EXPECT_EQ(opens, RecordManagerOperationCount(OpOpen));
  EXPECT_EQ(before, LargestFreeBlockBytes());
}

TEST_F(CatalogueFileTest, File58SizesItsKeyBufferFromTheFile) {
  SetDirectories(MOX4_DEMO_DATA_DIR, MOX4_PROGRAM_DIR);
  RecordFile* rf = OpenCatalogueFile(58, 0, 0);
  ASSERT_NE(nullptr, rf);
  EXPECT_EQ(65, rf->iDataLength);
  EXPECT_EQ(65, rf->iDataBufferSize);
  EXPECT_EQ(30, rf->iKeyBufferSize);  // key 1, the name; key 0 is 8 + 2
  EXPECT_EQ(8, rf->iKeyLength);       // key 0's first segment
  // The file reads with these buffers: key 0 is the code and the year.
  std::memcpy(rf->pKeyBuffer, "HARBOUR \xea\x07", 10);
  // The key buffer now holds eight bytes of code and the year with its low byte first: EA 07 is
  // 0x07EA.
  rf->iPadKey = 0;
  EXPECT_EQ(0, GetEqualRecord(rf));
  EXPECT_EQ("Harbour Lane Trading Co.", std::string(rf->pDataBuffer + 9, 24));
  Close(rf);

  // A caller's key length is kept; the record length override is ignored
  // where the catalogue has one.
  rf = OpenCatalogueFile(58, 300, 40);
  ASSERT_NE(nullptr, rf);
  EXPECT_EQ(65, rf->iDataBufferSize);
  // A k other than 0 returns before the statistics are read, so the 40 stays both as buffer size
  // and as key length.
  EXPECT_EQ(40, rf->iKeyBufferSize);
  EXPECT_EQ(40, rf->iKeyLength);
  Close(rf);
}

TEST_F(CatalogueFileTest, TheAlternativeModeNeedsTheSwitch) {
  SetDirectories(MOX4_DEMO_DATA_DIR, MOX4_PROGRAM_DIR);
  struct Case {
    int f;
    uint16_t mask;
    int mode;  // as the record manager saw it
  };
  // The mode is f & mask. 58 + 512 gives 0 under mask 0 and 512 under mask 512, seen as 99 and -1;
  // plain 58 gives 0 even with the switch on. The last case adds bit 10, which must change neither
  // the mode nor the file number.
  for (Case c : {Case{58 + 512, 0, 99}, Case{58 + 512, 512, -1}, Case{58, 512, 99},
                 Case{58 + 1024 + 512, 512, -1}}) {
    gRunSettings.iOpenModeMask = c.mask;
    RecordFile* rf = OpenCatalogueFile(c.f, 0, 12);
    ASSERT_NE(nullptr, rf) << c.f;
    EXPECT_EQ(c.mode, RecordManagerLastOpenMode()) << c.f << " " << c.mask;
    Close(rf);
  }
}

TEST_F(CatalogueFileTest, NoRecordLengthPrintsALineAndGivesNull) {
  for (int f : {1, 49, 61}) {
    // A fresh machine for each file puts the line on row 0 again.
    InitialisePcMachine(PcMachineSetup{});
    uint32_t before = LargestFreeBlockBytes();
    EXPECT_EQ(nullptr, OpenCatalogueFile(f, 0, 12)) << f;
    EXPECT_EQ(before, LargestFreeBlockBytes());
    EXPECT_EQ("Invalid record size, or file number.", ScreenRowText(0).substr(0, 36)) << f;
  }
}

TEST_F(CatalogueFileTest, FailuresLeaveNothingOpenOrAllocated) {
  SetDirectories(MOX4_DEMO_DATA_DIR, MOX4_PROGRAM_DIR);
  uint32_t before = LargestFreeBlockBytes();
  // A file that is not there: the open fails. (The scratch buffer for
  // position work is the layer's own and stays; it is let go here.)
  EXPECT_EQ(nullptr, OpenCatalogueFile(59, 0, 0));
  ResetRecordFileTables();
  EXPECT_EQ(before, LargestFreeBlockBytes());

  // Each allocation in turn fails: record, data buffer, key buffer, scratch
  // buffer, sized key buffer.
  for (int nth = 1; nth <= 5; ++nth) {
    uint32_t opens = RecordManagerOperationCount(OpOpen);
    uint32_t closes = RecordManagerOperationCount(OpClose);
    // With the fifth allocation the file is already open, so that round must show one open and one
    // close; the earlier ones fail before the record manager is asked to open.
    SetAllocationFailure(nth);
    EXPECT_EQ(nullptr, OpenCatalogueFile(58, 0, 0)) << nth;
    SetAllocationFailure(0);
    // Letting the scratch buffer go in each round also makes the next round allocate it again;
    // otherwise the later allocations would move up by one.
    ResetRecordFileTables();
    EXPECT_EQ(before, LargestFreeBlockBytes()) << nth;
    // Opened only where it got that far, and then closed again.
    EXPECT_EQ(nth == 5 ? 1u : 0u, RecordManagerOperationCount(OpOpen) - opens) << nth;
    EXPECT_EQ(RecordManagerOperationCount(OpOpen) - opens, RecordManagerOperationCount(OpClose) - closes)
        << nth;
  }
}

TEST_F(CatalogueFileTest, EachFailureShowsItsMessage) {
  ResourcePairDir pair;
  std::map<int, std::string> messages;
  // Each message's text is its own number, so the text on the screen proves which message was
  // asked for.
  for (int n : {314, 315, 327, 328, 336, 388})
    messages[n] = ResourcePayload({{0, 1, 0, "Message " + std::to_string(n)}});
  pair.WriteResources(messages);
  StartScreenMachine();
  ASSERT_EQ(0, OpenResourceFile(pair.DataPath().c_str()));
  struct Case {
    const char* what;
    int f, r, k;
    int failAllocation;      // 0: none
    bool longDirectory;
    bool recordManagerAbsent;
    const char* message;
  };
  // The two 388 cases come from OpenCatalogueFile itself. The others are what ShowStatusMessage
  // makes of a status, such as 327 for the 11 that an empty path gives.
  const Case cases[] = {
      {"no memory for the record file", 58, 0, 0, 1, false, false, "Message 388"},
      {"no memory for the scratch buffer", 58, 0, 0, 4, false, false, "Message 314"},
      {"no memory for the sized key buffer", 58, 0, 0, 5, false, false, "Message 388"},
      {"a file that is not there", 59, 0, 0, 0, false, false, "Message 328"},
      {"a path past the buffer", 1, 198, 16, 0, true, false, "Message 327"},
      {"no record manager", 58, 0, 0, 0, false, true, "Message 336"},
  };
  for (const Case& c : cases) {
    SetDirectories(c.longDirectory ? "C:\\" + std::string(140, 'D') : MOX4_DEMO_DATA_DIR, MOX4_PROGRAM_DIR);
    if (c.recordManagerAbsent) SetInterruptVector(0x7B, 0, 0);
    ResetRecordManagerDetection();
    ResetRecordFileTables();
    uint32_t before = LargestFreeBlockBytes();
    // One Enter is queued to dismiss the message box, and exactly one screen is expected.
    ScriptedDisplay display({ScriptedDisplay::Key(WordEnter)});
    SetAllocationFailure(c.failAllocation);
    EXPECT_EQ(nullptr, OpenCatalogueFile(c.f, c.r, c.k)) << c.what;
    SetAllocationFailure(0);
    EXPECT_EQ(1u, display.aScreens.size()) << c.what;
    EXPECT_TRUE(display.Showed(c.message)) << c.what;
    // Nothing stays open: the next open of file 58 is a physical one.
    InitialisePcMachine(PcMachineSetup{});
    // The second open has to succeed, so the directories are set to good ones again after the case
    // with the long path.
    SetDirectories(MOX4_DEMO_DATA_DIR, MOX4_PROGRAM_DIR);
    uint32_t opens = RecordManagerOperationCount(OpOpen);
    RecordFile* again = OpenCatalogueFile(58, 0, 12);
    ASSERT_NE(nullptr, again) << c.what;
    EXPECT_EQ(opens + 1, RecordManagerOperationCount(OpOpen)) << c.what;
    Close(again);
    ResetRecordFileTables();
    EXPECT_EQ(before, LargestFreeBlockBytes()) << c.what;
  }
  CloseResourceFile();
}

}  // namespace
