// The help viewer and the help index on help files holding any records
// (any widths, line counts and texts, terminated or not), driven by any
// keys and clicks: they draw only on the screen, never hang, and close
// everything they open.
//
// Input: F1 or Shift-F1, the topic, the number of key words and the words,
// the number of records of the context file, then 84-byte records: the
// context file's, then the index file's.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "messages/help.h"
#include "messages/message_box.h"
#include "messages/resource_file.h"
#include "platform/dos/drives.h"
#include "platform/record_manager/record_store.h"
#include "screen/key_codes.h"
#include "screen/windows.h"
#include "shell/run_settings.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/help_file_definition.h"

namespace {

void WriteHelpStore(const std::string& path, const std::vector<std::string>& records) {
  FileDefinition d = HelpFileDefinition();
  bool busy = false;
  if (CreateRecordStore(path, d, busy) != 0) FuzzFault("no help file", path);
  RecordStore* store = nullptr;
  if (OpenRecordStore(path, false, true, &store, busy) != 0) FuzzFault("help file does not open", path);
  for (const std::string& r : records) {
    StoredRecord out;
    InsertStoredRecord(store, r, 0, out, busy);  // a duplicate key is refused
  }
  CloseRecordStore(store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  bool index = in.Byte() & 1;
  uint16_t topic = in.Word();
  std::vector<uint16_t> keys(in.Byte() % 24);
  for (uint16_t& k : keys) k = in.Word();
  int contextRecords = in.Byte() % 32;
  std::vector<std::string> context, titles;
  while (!in.Empty()) {
    std::string r = in.Take(HelpRecordLength);
    r.resize(HelpRecordLength, '\0');
    (static_cast<int>(context.size()) < contextRecords ? context : titles).push_back(r);
  }

  std::string dir = FuzzDirectory("help");
  WriteHelpStore(dir + "/Mox4Dtl.dat", context);
  WriteHelpStore(dir + "/Mox4Ndx.dat", titles);

  StartFuzzMachine();
  ResetRecordFileTables();
  DriveMapping p;
  p.cLetter = 'P';
  p.sHostDir = dir;
  DriveMapping s;
  s.cLetter = 'S';
  s.sHostDir = MOX4_PROGRAM_DIR;
  SetDriveTable({p, s});
  std::strcpy(gRunSettings.caProgramDirectory, "P:\\");
  gRunSettings.sMouse.iMode = 3;
  if (OpenResourceFile("S:\\Mox4Scr.dat") != 0) FuzzFault("no screen resources");

  FuzzDisplay display(keys, {0x011B, 0x011B, 0x011B, 0x1C0D}, 2000);
  PaintScreenPattern();
  std::string screen = ScreenPage();
  std::string outside = ImageOutsideScreen();
  HelpHotKey(index ? KeyShiftF1 : KeyF1, topic, nullptr);
  if (ImageOutsideScreen() != outside) FuzzFault("help drew outside the screen");
  if (MessageBoxDepth() != 0) FuzzFault("a box left standing");
  if (ScreenPage() != screen) FuzzFault("the screen is not as it was once help is closed");
  CloseResourceFile();
  return 0;
}
