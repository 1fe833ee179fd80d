// The screen-resource reader on any data file and index: every resource it
// hands out lies inside its buffer, every item's text is terminated inside
// it, and the box and hot-key bar built from any resource stay on the
// screen and leave it as it was. The listing tool reads the same pair without breaking.
//
// Input: two bytes with the index length, the index, then the data file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "forms/hot_key_bar.h"
#include "messages/message_box.h"
#include "platform/core/allocator.h"
#include "screen/resource_file.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/resource_pair.h"
#include "tools/mox4rc/resource_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  std::string index = in.Take(in.Word() % 256);
  std::string file = in.Rest();

  std::string listing;
  ListResourcePair(std::vector<uint8_t>(file.begin(), file.end()), std::vector<uint8_t>(index.begin(), index.end()),
                   {}, listing);

  StartFuzzMachine();
  FuzzDisplay display({});
  if (OpenFuzzResourcePair(file, index) != 0) FuzzFault("a written pair does not open");
  int count = static_cast<int>(index.size() / ResourceIndexEntrySize);
  KeepImageOutsideScreen();
  for (int n = 0; n <= count + 1; ++n) {
    uint8_t* buffer = nullptr;
    uint16_t length = 0;
    if (LoadResource(n, &buffer, &length) != 0) {
      if (buffer != nullptr) FuzzFault("a failed load hands out a buffer");
      continue;
    }
    // The payload is the data file's bytes at the entry's offset.
    ResourceIndexEntry entry;
    ReadResourceIndex(n, entry);
    if (entry.lOffset + length > file.size() || std::memcmp(buffer, file.data() + entry.lOffset, length) != 0) {
      FuzzFault("a resource that is not the data file's bytes", std::to_string(n));
    }
    const uint8_t* end = buffer + length;
    ResourceItem item;
    for (const uint8_t* p = NextResourceItem(buffer + 1, end, item); p; p = NextResourceItem(p, end, item)) {
      const uint8_t* text = reinterpret_cast<const uint8_t*>(item.pText);
      if (text < buffer || text > end || p > end + 1) FuzzFault("an item outside its buffer");
      if (p[-1] != 0) FuzzFault("an item text without its terminator");
    }
    FarFree(buffer);

    // The resource reads: the box and the bar built from it go without a
    // trace.
    PaintScreenPattern();
    std::string screen = ScreenPage();
    if (ShowMessageBox(MessageBoxShowOnly, MessageBoxCentred, MessageBoxCentred, n % 9, n & 1, n, nullptr) == 0) {
      CloseMessageBox();
    }
    HotKeyTable table;
    if (LoadHotKeys(n, &table) == 0) {
      PaintHotKeyBar(&table);
      DimHotKeyBar(&table);
      UndimHotKeyBar(&table);
      CloseHotKeyBar();
    }
    if (!ImageOutsideScreenKept()) FuzzFault("drawing a resource wrote outside the screen", std::to_string(n));
    if (ScreenPage() != screen) FuzzFault("a box or bar left the screen changed", std::to_string(n));
  }
  if (MessageBoxDepth() != 0 || HotKeyBarDepth() != 0) FuzzFault("a box or bar left standing");
  CloseResourceFile();
  return 0;
}
