// A hot-key table from any resource payload: the table stays terminated
// within its size, every label is terminated, and the bar, dimmed and
// undimmed, draws only on the screen.
#include <cstdint>
#include <cstring>
#include <string>

#include "forms/hot_key_bar.h"
#include "screen/resource_file.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/resource_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  int key = static_cast<int16_t>(in.Word());
  std::string payload = in.Rest();

  StartFuzzMachine();
  FuzzDisplay display({});
  std::string file, index;
  OneResourcePair(payload, file, index);
  if (OpenFuzzResourcePair(file, index) != 0) FuzzFault("a written pair does not open");
  PaintScreenPattern();
  std::string screen = ScreenPage();
  KeepImageOutsideScreen();
  HotKeyTable table;
  // A resource that cannot be read leaves its failure line on the screen.
  bool loaded = LoadHotKeys(1, &table) == 0;
  if (loaded) {
    bool ended = false;
    for (const HotKeyEntry& e : table.saEntries) {
      if (strnlen(e.caLabel, HotKeyLabelSize) == HotKeyLabelSize) FuzzFault("a label without its terminator");
      if (e.iKey == HotKeyEndOfTable) {
        ended = true;
        break;
      }
    }
    if (!ended) FuzzFault("a hot-key table without its terminator");
    SetHotKeyAction(&table, key, nullptr);
    PaintHotKeyBar(&table);
    DimHotKeyBar(&table);
    UndimHotKeyBar(&table);
    CloseHotKeyBar();
  }
  if (!ImageOutsideScreenKept()) FuzzFault("a hot-key bar wrote outside the screen");
  if (HotKeyBarDepth() != 0) FuzzFault("a bar left standing");
  if (loaded && ScreenPage() != screen) FuzzFault("the screen is not as it was once the bar is gone");
  CloseResourceFile();
  return 0;
}
