#include "shell/program_entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backup/backup_restore_form.h"
#include "data/data_catalogue.h"
#include "messages/file_wait_notice.h"
#include "platform/display/display.h"
#include "platform/dos/drives.h"
#include "platform/pc/pc_memory.h"
#include "screen/resource_file.h"
#include "screen/video.h"
#include "settings/run_settings.h"
#include "shell/block_argument.h"
#include "shell/company_header.h"

namespace {

constexpr int EscKey = 27;
constexpr int ScreenResourceFile = 49;
constexpr int BackupMode = 4;
constexpr int RestoreMode = 0;
// The area of the company header, shaded at start-up.
constexpr int HeaderTop = 7;
constexpr int HeaderLeft = 22;
constexpr int HeaderRows = 9;
constexpr int HeaderColumns = 35;
constexpr uint8_t LightShade = 176;

uint32_t gBlockAddress = 0;

int Refuse(const std::string& line) {
  std::fprintf(stderr, "mox4bkup: %s\n", line.c_str());
  return RefusedStartStatus;
}

// Finds the block and the machine around it. Everything that can refuse the
// start happens here, before the display takes the terminal, so that the
// refusal line is seen.
int AttachToParent(int argc, char** argv) {
  if (argc < 2) {
    return Refuse("no parameter block address: the last argument must be its decimal address "
                  "(start the module through mox4menu)");
  }
  const char* last = argv[argc - 1];
  int32_t packed = 0;
  switch (ConvertBlockArgument(last, packed)) {
    case BlockArgumentOk:
      break;
    case BlockArgumentNoDigits:
      return Refuse("the last argument is not a decimal block address: \"" + std::string(last) + "\"");
    case BlockArgumentTooLarge:
      return Refuse("the block address does not fit in 32 bits: \"" + std::string(last) + "\"");
  }
  std::string error;
  if (AttachSharedPcImage(std::getenv(PcImageEnvName), error) != 0) return Refuse(error);
  uint32_t linear = BlockLinearAddress(packed);
  if (!PcRangeValid(linear, ParentBlockSize)) {
    char where[64];
    std::snprintf(where, sizeof where, "%04X:%04X", static_cast<uint32_t>(packed) >> 16,
                  static_cast<uint32_t>(packed) & 0xFFFF);
    return Refuse("the parameter block at " + std::string(where) + " (" + std::to_string(packed) +
                  ") does not lie wholly inside the PC memory image");
  }
  gBlockAddress = linear;
  if (!LoadDriveTableFromEnvironment(error)) return Refuse("the drive table is not valid: " + error);
  const char* displayError = nullptr;
  if (StartDisplayFromEnvironment(&displayError) != 0) {
    return Refuse(displayError != nullptr ? displayError : "the display cannot be started");
  }
  return 0;
}

}  // namespace

uint32_t ParentBlockAddress() { return gBlockAddress; }

void FinishRun(uint32_t blockAddress, int16_t completionFlag, int formKey) {
  if (completionFlag == -1) {
    if (formKey == EscKey) {
      // The menu program learns that the form was left: nothing goes back.
      CloseResourceFile();
      return;
    }
    PokeWord(blockAddress + PbCompletionFlag, 1);
  }
  CompanyHeader();
  CloseResourceFile();
  WriteBackRunSettings(blockAddress);
}

int RunProgram(int argc, char** argv) {
  int refused = AttachToParent(argc, argv);
  if (refused != 0) return refused;

  int16_t adapterClass = 0;
  int16_t monitorType = 0;
  DetectVideo(adapterClass, monitorType);  // fills the screen layer's state; results not kept here

  int16_t completionFlag = static_cast<int16_t>(PeekWord(gBlockAddress + PbCompletionFlag));
  uint16_t operationCode = PeekWord(gBlockAddress + PbOperationCode);
  LoadRunSettings(gBlockAddress);

  // Shade where the company header will stand.
  FillRect(HeaderTop, HeaderLeft, HeaderRows, HeaderColumns, LightShade, gRunSettings.caColourTable[2]);

  // A resource file that cannot be opened reports itself; the run goes on.
  OpenResourceFile(DataFilePath(ScreenResourceFile));
  // A record-manager call that waits for another program's file says so.
  InstallFileWaitNotice();

  int formKey = BackupRestoreForm(operationCode == BackupMode ? BackupMode : RestoreMode);

  FinishRun(gBlockAddress, completionFlag, formKey);
  return 0;
}
