// The screen-resource pair the build ships: every message the module shows
// is there, reads as a proper message and fits the screen; the form's hot
// keys load.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/hot_key_bar.h"
#include "messages/message_box.h"
#include "platform/core/allocator.h"
#include "platform/dos/dos.h"
#include "screen/resource_file.h"
#include "screen/screen_machine_test_support.h"

namespace {

constexpr int FormHotKeys = 297;

const std::string DataPath = std::string(MOX4_PROGRAM_DIR) + "/Mox4Scr.dat";
const std::string IndexPath = std::string(MOX4_PROGRAM_DIR) + "/Mox4Scr.ndx";

class ShippedResources : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScreenMachine();
    DosCloseAll();
    ASSERT_EQ(OpenResourceFile(DataPath.c_str()), 0) << DataPath;
  }
  void TearDown() override { CloseResourceFile(); }
};

struct Item {
  int iRow, iColumn, iKind;
  std::string sText;
};

bool ReadItems(int n, std::vector<Item>& items) {
  items.clear();
  uint8_t* buffer = nullptr;
  uint16_t length = 0;
  if (LoadResource(n, &buffer, &length) != 0) return false;
  ResourceItem item;
  const uint8_t* end = buffer + length;
  const uint8_t* p = NextResourceItem(buffer + 1, end, item);
  for (; p; p = NextResourceItem(p, end, item)) items.push_back({item.cA, item.cB, item.cC, item.pText});
  // The walk ended at the end mark, not at the payload's end.
  bool marked = false;
  for (const uint8_t* q = buffer + 1; q < end;) {
    if (*q == ResourceEndMark) {
      marked = true;
      break;
    }
    q += 3;
    while (q < end && *q) ++q;
    ++q;
  }
  FarFree(buffer);
  return marked;
}

// The numbers that hold a resource: index records with a length.
std::vector<int> ResourceNumbers() {
  std::ifstream in(IndexPath, std::ios::binary);
  std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int> numbers;
  for (size_t at = 0; at + ResourceIndexEntrySize <= index.size(); at += ResourceIndexEntrySize)
    if (index[at + 4] != 0 || index[at + 5] != 0) numbers.push_back(static_cast<int>(at / ResourceIndexEntrySize) + 1);
  return numbers;
}

TEST_F(ShippedResources, EveryMessageOfTheModuleIsThere) {
  std::vector<int> wanted = {27, 28, 29, 388, 418, 458, 530, 652, 655, 658, 660, 661, 662, 663, 666, 667, 670};
  for (int n = 314; n <= 412; ++n) wanted.push_back(n);
  for (int n : wanted) {
    std::vector<Item> items;
    EXPECT_TRUE(ReadItems(n, items)) << "message " << n;
    EXPECT_FALSE(items.empty()) << "message " << n;
  }
}

// Each record-manager status reaches a message that names that status, so
// an operator can report it (73 shares 388, the out-of-memory message).
TEST_F(ShippedResources, EachStatusMessageNamesItsStatus) {
  for (int status = 0; status <= 97; ++status) {
    if (status == 73) continue;
    int n = StatusMessageNumber(status);
    std::vector<Item> items;
    ASSERT_TRUE(ReadItems(n, items)) << "status " << status;
    std::string text;
    for (const Item& it : items) text += it.sText;
    std::string number = std::to_string(status);
    bool named = text.find("(status " + number + ")") != std::string::npos ||
                 text.find("(status " + number + " or ") != std::string::npos ||
                 text.find(" or " + number + ")") != std::string::npos;
    EXPECT_TRUE(named) << "status " << status << ", message " << n << ": " << text;
  }
}

TEST_F(ShippedResources, EveryMessageReadsWellAndFitsTheScreen) {
  PaintPattern();
  VideoSnapshot before;
  TakeSnapshot(before);
  std::vector<int> numbers = ResourceNumbers();
  ASSERT_FALSE(numbers.empty());
  for (int n : numbers) {
    if (n == FormHotKeys) continue;
    SCOPED_TRACE("message " + std::to_string(n));
    std::vector<Item> items;
    ASSERT_TRUE(ReadItems(n, items));
    ASSERT_FALSE(items.empty());

    // Rows run from 0 without gaps (the box is as high as it has rows, so
    // a gap would push the last row onto the frame); buttons stand on the
    // last row, within the table's limits, with an upper-case hot letter.
    int lastRow = items.back().iRow;
    int width = 0, buttons = 0, expectedRow = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (i > 0 && it.iRow != items[i - 1].iRow) ++expectedRow;
      EXPECT_EQ(it.iRow, expectedRow) << it.sText;
      width = std::max(width, it.iColumn + static_cast<int>(it.sText.size()));
      if (it.iKind == 1 || it.iKind == 2) {
        ++buttons;
        EXPECT_EQ(it.iRow, lastRow) << it.sText;
        EXPECT_LE(it.sText.size(), 27u) << it.sText;
        ASSERT_GE(it.sText.size(), 2u);
        if (it.iKind == 2) {
          EXPECT_TRUE(std::isupper(static_cast<unsigned char>(it.sText[1]))) << it.sText;
        }
      }
    }
    EXPECT_LE(buttons, 10);
    // The notice of a wait for another program's file (667) asks for no
    // key: it goes when the wait is over.
    if (buttons == 0 && n != 667) {
      EXPECT_NE(items.back().sText.find("Press Enter"), std::string::npos) << "says how to go on";
    }

    // Centred as the module shows it: scheme 5, no shadow.
    int height = lastRow + 2, boxWidth = width + 1;
    int top = (24 - height) / 2, left = (79 - boxWidth) / 2;
    int bottom = top + height, right = left + boxWidth;
    EXPECT_GE(top, 1) << "the hot-key bar stays visible";
    EXPECT_LE(bottom, 24);
    EXPECT_GE(left, 0);
    EXPECT_LE(right, 79);
    ASSERT_EQ(ShowMessageBox(MessageBoxShowOnly, 255, 255, 5, 0, n, nullptr), 0);
    EXPECT_EQ(CharAt(top, left), 218);
    EXPECT_EQ(CharAt(bottom, right), 217);
    for (const Item& it : items) {
      std::string shown = RowChars(top + it.iRow + 1).substr(left + it.iColumn + 1, it.sText.size());
      EXPECT_EQ(shown, it.sText);
    }
    CloseMessageBox();
  }
  VideoSnapshot after;
  TakeSnapshot(after);
  EXPECT_EQ(std::memcmp(after.caColour, before.caColour, sizeof after.caColour), 0);
}

TEST_F(ShippedResources, TheFormsHotKeysLoad) {
  HotKeyTable table;
  ASSERT_EQ(LoadHotKeys(FormHotKeys, &table), 0);
  int n = 0;
  for (; table.saEntries[n].iKey != HotKeyEndOfTable; ++n) {
    const HotKeyEntry& e = table.saEntries[n];
    SCOPED_TRACE(e.caLabel);
    EXPECT_NE(e.iKey, 0) << "a key name the table knows";
    EXPECT_TRUE(e.iPlacement == HotKeyOnBar || e.iPlacement == HotKeyOffBar);
    if (n >= 5 && e.iPlacement == HotKeyOnBar) {
      std::string label = e.caLabel;
      EXPECT_EQ(HotKeyCode(label.substr(0, label.find(' ')).c_str()), e.iKey) << "the bar shows the key's name";
    }
  }
  EXPECT_GT(n, 5);
}

}  // namespace
