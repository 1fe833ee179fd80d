// Shared set-up for unit tests of the data catalogue and its users: a private
// PC image with the record manager, no record file open, and the data and
// program directories in the run settings. Header only; tests include it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/record_file.h"
#include "data/record_manager_call.h"
#include "platform/pc/pc_memory.h"
#include "settings/run_settings.h"

class CatalogueMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivatePcImage();
    InitialisePcMachine(PcMachineSetup{});
    ResetRecordManagerDetection();
    ResetRecordFileTables();
    SetDirectories("C:\\MOX4\\DATA", "C:\\MOX4\\");
    gRunSettings.iOpenModeMask = 0;
  }
  static void SetDirectories(const std::string& data, const std::string& program) {
    std::strncpy(gRunSettings.caDataDirectory, data.c_str(), DirectorySize - 1);
    std::strncpy(gRunSettings.caProgramDirectory, program.c_str(), DirectorySize - 1);
  }
  static void Close(RecordFile* rf) {
    EXPECT_EQ(0, CloseRecordFile(rf));
    FreeRecordFile(rf);
  }
};
