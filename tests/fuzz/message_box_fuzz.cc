// A message box from any resource payload, at any placement, colour scheme
// and shadow, over a hot-key bar it dims or not, answered with any keys and
// clicks: it draws nowhere outside
// the screen, closes when answered leaving the screen as it was, and returns
// a button that exists.
//
// Input: type, row, column, scheme, shadow, the number of key words and
// the words, then the payload of the message.
#include <cstdint>
#include <string>
#include <vector>

#include "forms/hot_key_bar.h"
#include "messages/message_box.h"
#include "screen/resource_file.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/resource_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  int type = 1 + in.Byte() % 3;
  uint8_t row = in.Byte();
  uint8_t column = in.Byte();
  int scheme = in.Byte() % 10;
  int shadow = in.Byte() & 1;
  std::vector<uint16_t> keys(in.Byte() % 16);
  for (uint16_t& k : keys) k = in.Word();
  std::string payload = in.Rest();

  StartFuzzMachine();
  FuzzDisplay display(keys, {0x1C0D});
  std::string file, index;
  OneResourcePair(payload, file, index);
  if (OpenFuzzResourcePair(file, index) != 0) FuzzFault("a written pair does not open");
  PaintScreenPattern();
  std::string screen = ScreenPage();
  KeepImageOutsideScreen();
  // A box that dims a hot-key bar meanwhile: the bar made from the same
  // payload.
  HotKeyTable table;
  bool bar = type == MessageBoxDimBar && LoadHotKeys(1, &table) == 0;
  if (bar) PaintHotKeyBar(&table);
  int result = ShowMessageBox(type, row, column, scheme, shadow, 1, bar ? &table : nullptr);
  if (!ImageOutsideScreenKept()) FuzzFault("a message box wrote outside the screen");
  if (type == MessageBoxShowOnly && result == 0) CloseMessageBox();
  if (bar) CloseHotKeyBar();
  // A resource that cannot be read leaves its failure line on the screen.
  if (result != MessageBoxUnreadable && ScreenPage() != screen) {
    FuzzFault("the screen is not as it was once the box is gone");
  }
  if (result < 0 || result >= MessageBoxMaxButtons) FuzzFault("a chosen button that cannot exist", std::to_string(result));
  if (MessageBoxDepth() != 0) FuzzFault("a box left standing");
  CloseResourceFile();
  return 0;
}
