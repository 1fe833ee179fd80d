// The pick list with any number of entries and any titles, placed anywhere,
// driven by any keys and clicks: it draws only on the screen, never hangs,
// ends with an entry chosen or left, its current entry one of the list, and
// the screen is as it was once its window is closed.
//
// Input: top, left, width, shadow, the entry count, the number of key
// words and the words, then the titles (a length and the bytes each).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "messages/pick_list.h"
#include "platform/core/allocator.h"
#include "screen/windows.h"
#include "settings/run_settings.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

void PaintTitle(Window& window, PickEntry* entry, uint8_t attribute, int row) {
  char line[64];
  std::snprintf(line, sizeof line, " %-20.20s", entry->pTitle);
  PrintInWindow(window, line, row, window.iShadow, attribute);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  int top = in.Byte() % 24;
  int left = in.Byte() % 70;
  int width = 4 + in.Byte() % 60;
  int shadow = in.Byte() & 1;
  int count = 1 + in.Byte() % 40;
  std::vector<uint16_t> keys(in.Byte() % 40);
  for (uint16_t& k : keys) k = in.Word();

  StartFuzzMachine();
  gRunSettings.sMouse.iMode = 3;
  PickList* list = NewPickList();
  for (int i = 0; i < count; ++i) {
    std::string title = in.Take(in.Byte() % 40);
    title = title.substr(0, title.find('\0'));
    PickEntry* e = NewPickEntry();
    e->pTitle = static_cast<char*>(FarAlloc(title.size() + 1));
    std::memcpy(e->pTitle, title.c_str(), title.size() + 1);
    AppendPickEntry(list, e);
  }

  FuzzDisplay display(keys, {0x011B, 0x1C0D}, 400);
  PaintScreenPattern();
  std::string screen = ScreenPage();
  KeepImageOutsideScreen();
  Window window;
  OpenPickListWindow(window, top, left, width, shadow, list, " List ");
  int row = 1;
  int result = RunPickList(window, list, PaintTitle, 0x70, 1, list->pFirst, row);
  if (result != PickListChosen && result != PickListLeft) FuzzFault("the pick list ended otherwise", std::to_string(result));
  if (PickEntryPosition(list, list->pCurrent) == 0) FuzzFault("the current entry is not in the list");
  if (window.pBuffer != nullptr) CloseWindow(window);
  if (!ImageOutsideScreenKept()) FuzzFault("the pick list drew outside the screen");
  if (ScreenPage() != screen) FuzzFault("the screen is not as it was once the list is closed");
  FreePickEntries(list);
  FarFree(list);
  return 0;
}
