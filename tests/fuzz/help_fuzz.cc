// The help viewer and the help index on help files holding any records
// (any widths, line counts and texts, terminated or not), driven by any
// keys and clicks: they draw only on the screen, never hang, and close
// everything they open.
//
// Input: flags (1 Shift-F1 instead of F1; 2 steps instead of key words;
// 4 no context file, 8 no index file),
// the topic, the number of key words (modulo 24) and the words, or the
// number of steps (modulo 48) and the steps, one byte each (see Steps),
// the number of records of the context file, then 84-byte records: the
// context file's, then the index file's.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "messages/help.h"
#include "messages/message_box.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "platform/record_manager/record_store.h"
#include "screen/key_codes.h"
#include "screen/resource_file.h"
#include "screen/windows.h"
#include "settings/run_settings.h"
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

constexpr uint16_t WordEnter = 0x1C0D;
constexpr uint16_t WordEsc = 0x011B;

// A step's low four bits: a key the viewer and the index know, or a use of
// the mouse on the scroll bar found on the screen; its high four bits: the
// row or track cell it aims at.
enum Step : uint8_t {
  StepHome, StepEnd, StepPgUp, StepPgDn, StepUp, StepDown, StepCtrlHome, StepCtrlEnd, StepEnter, StepEsc,
  StepClickBar,    // a click on bar row (top + arg): the arrows, the track above and below the thumb
  StepDragThumb,   // the thumb dragged to track cell arg
  StepClickThumb,  // the thumb pressed and let go where it is
  StepRightClick,
  StepClickRow,    // a click in the middle of screen row 3 + arg (an entry of the index)
  StepOther,       // a key neither knows
};
constexpr uint16_t StepKeys[] = {0x4700, 0x4F00, 0x4900, 0x5100, 0x4800, 0x5000, 0x7700, 0x7500, WordEnter, WordEsc};

// A vertical scroll bar on the screen: an up arrow over track cells (one
// of them the thumb) over a down arrow, in one column.
struct ScreenBar {
  int iColumn = 79, iTop = 1, iBottom = 23, iThumb = -1;
};

ScreenBar FindScreenBar() {
  std::string page = ScreenPage();
  auto at = [&](int row, int column) { return static_cast<uint8_t>(page[2 * (row * 80 + column)]); };
  for (int column = 79; column >= 0; --column) {
    for (int top = 0; top + 2 < 25; ++top) {
      if (at(top, column) != 24) continue;
      ScreenBar bar;
      int row = top + 1;
      while (row < 25 && (at(row, column) == 177 || at(row, column) == 219)) {
        if (at(row, column) == 219) bar.iThumb = row;
        ++row;
      }
      if (row < 25 && row > top + 1 && at(row, column) == 25) {
        bar.iColumn = column;
        bar.iTop = top;
        bar.iBottom = row;
        return bar;
      }
    }
  }
  return ScreenBar{};
}

// The operator of the steps: every wait gets the next key of the script,
// or the next move of its mouse gesture (one a wait, so that the program
// sees the button held while the pointer moves), then Esc, Esc, Esc, Enter
// in turn.
class StepOperator final : public FuzzOperator {
 public:
  explicit StepOperator(std::vector<uint8_t> steps)
      : FuzzOperator("still waiting for input long after the steps ran out", 2000), aSteps(std::move(steps)) {}

 private:
  struct Move {
    int iRow, iColumn;
    uint16_t iButtons;
  };

  void Answer() override {
    if (aMoves.empty()) Next();
    if (aMoves.empty()) return;
    Move m = aMoves.front();
    aMoves.pop_front();
    InputPushMouse(m.iRow, m.iColumn, m.iButtons);
  }

  void Next() {
    if (iNext >= aSteps.size()) {
      static const uint16_t Closing[] = {WordEsc, WordEsc, WordEsc, WordEnter};
      InputPushKey(Closing[iClosing++ % 4]);
      return;
    }
    uint8_t step = aSteps[iNext++];
    int kind = step & 15, arg = step >> 4;
    if (kind < StepClickBar) {
      InputPushKey(StepKeys[kind]);
      return;
    }
    ScreenBar bar = FindScreenBar();
    int track = bar.iBottom - bar.iTop - 1;
    auto click = [&](int row, int column, uint16_t button) {
      aMoves.push_back({row, column, button});
      aMoves.push_back({row, column, 0});
    };
    switch (kind) {
      case StepClickBar: click(bar.iTop + arg % (track + 2), bar.iColumn, 1); break;
      case StepDragThumb: {
        int from = bar.iThumb >= 0 ? bar.iThumb : bar.iTop + 1;
        int to = bar.iTop + 1 + (track > 0 ? arg % track : 0);
        aMoves.push_back({from, bar.iColumn, 1});
        aMoves.push_back({to, bar.iColumn, 1});
        aMoves.push_back({to, bar.iColumn, 0});
        break;
      }
      case StepClickThumb: click(bar.iThumb >= 0 ? bar.iThumb : bar.iTop + 1, bar.iColumn, 1); break;
      case StepRightClick: click(12, 40, 2); break;
      case StepClickRow: click(3 + arg, 40, 1); break;
      default: InputPushKey(0x1E61); break;  // the letter a
    }
  }

  std::vector<uint8_t> aSteps;
  size_t iNext = 0;
  int iClosing = 0;
  std::deque<Move> aMoves;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint8_t flags = in.Byte();
  bool index = flags & 1;
  bool stepped = flags & 2;
  uint16_t topic = in.Word();
  std::vector<uint16_t> keys;
  std::vector<uint8_t> steps;
  if (stepped) {
    steps.resize(in.Byte() % 48);
    for (uint8_t& step : steps) step = in.Byte();
  } else {
    keys.resize(in.Byte() % 24);
    for (uint16_t& k : keys) k = in.Word();
  }
  int contextRecords = in.Byte() % 32;
  std::vector<std::string> context, titles;
  while (!in.Empty()) {
    std::string r = in.Take(HelpRecordLength);
    r.resize(HelpRecordLength, '\0');
    (static_cast<int>(context.size()) < contextRecords ? context : titles).push_back(r);
  }

  std::string dir = FuzzDirectory("help");
  if (!(flags & 4)) WriteHelpStore(dir + "/Mox4Dtl.dat", context);
  if (!(flags & 8)) WriteHelpStore(dir + "/Mox4Ndx.dat", titles);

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

  std::unique_ptr<FuzzOperator> person;
  if (stepped) {
    person = std::make_unique<StepOperator>(steps);
  } else {
    person = std::make_unique<FuzzDisplay>(keys, std::vector<uint16_t>{WordEsc, WordEsc, WordEsc, WordEnter}, 2000);
  }
  PaintScreenPattern();
  std::string screen = ScreenPage();
  KeepImageOutsideScreen();
  HelpHotKey(index ? KeyShiftF1 : KeyF1, topic, nullptr);
  if (!ImageOutsideScreenKept()) FuzzFault("help drew outside the screen");
  if (MessageBoxDepth() != 0) FuzzFault("a box left standing");
  if (ScreenPage() != screen) FuzzFault("the screen is not as it was once help is closed", ScreenDumpText());
  CloseResourceFile();
  return 0;
}
