/*
 * Drives the list with queued keys and mouse events, then checks the outcome both on the screen
 * and in the list's pointers. A test calls Build once and Run as often as it needs; the fixture
 * carries top position, current entry and row from one run to the next. The screen checks rely on
 * the columns PaintTitle writes to, so the painter and the two screen readers have to change
 * together.
 */
#include "messages/pick_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/allocator.h"
#include "platform/display/screen_dump.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc_memory.h"
#include "settings/run_settings.h"

namespace {

constexpr uint8_t Highlight = 0x70;
constexpr int ListTop = 3;
constexpr int ListLeft = 18;

// Turns a key code as RunPickList sees it into the word pushed to the input queue. A key not
// listed passes through, cut to 16 bits.
uint16_t Word(int key) {
  switch (key) {
    case KeyDown: return 0x5000;
    case KeyUp: return 0x4800;
    case KeyPgDn: return 0x5100;
    case KeyPgUp: return 0x4900;
    case KeyHome: return 0x4700;
    case KeyEnd: return 0x4F00;
    case KeyEnter: return 0x1C0D;
    case KeyEsc: return 0x011B;
    default: return static_cast<uint16_t>(key);
  }
}

void PaintTitle(Window& window, PickEntry* entry, uint8_t attribute, int row) {
  char line[64];
  // One blank and then exactly ten characters, padded or cut, so each painted title fully covers
  // the one that stood on the row before.
  std::snprintf(line, sizeof line, " %-10.10s", entry->pTitle);
  PrintInWindow(window, line, row, window.iShadow, attribute);
}

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivatePcImage();
    InitialisePcMachine(PcMachineSetup{});
    InputClear();
    ResetMouseDriver();
    // The reset has to come before the colours and the mouse mode, since it would wipe them.
    gRunSettings = RunSettings{};
    for (int i = 0; i < ColourTableSize; ++i) gRunSettings.caColourTable[i] = 0x1F;
    gRunSettings.caColourTable[12] = Highlight;
    gRunSettings.sMouse.iMode = 3;
  }

  void TearDown() override {
    if (window.pBuffer != nullptr) CloseWindow(window);
    if (list != nullptr) {
      // The entries go first, because the walk that frees them starts from the list itself.
      FreePickEntries(list);
      FarFree(list);
    }
  }

  void Build(int count) {
    list = NewPickList();
    for (int i = 1; i <= count; ++i) {
      PickEntry* e = NewPickEntry();
      char title[32];
      std::snprintf(title, sizeof title, "Entry %02d", i);
      e->pTitle = static_cast<char*>(FarAlloc(std::strlen(title) + 1));
      std::strcpy(e->pTitle, title);
      AppendPickEntry(list, e);
    }
    // Opened only after the last append, so that the window's height and the need for a scroll bar
    // match the full count.
    OpenPickListWindow(window, ListTop, ListLeft, 38, 1, list, " List ");
    current = list->pFirst;
  }

  // Runs the list once with the keys given, resuming from the last run.
  int Run(const std::vector<int>& keys) {
    // All input is queued before the run starts, so the keys, or mouse events pushed earlier, must
    // include one that ends it, such as KeyEsc.
    for (int key : keys) InputPushKey(Word(key));
    int result = RunPickList(window, list, PaintTitle, Highlight, topPosition, current, row);
    topPosition = PickEntryPosition(list, list->pTop);
    current = list->pCurrent;
    return result;
  }

  // Text on window row r.
  std::string RowTitle(int r) {
    std::string text;
    for (int c = ListLeft + 3; c < ListLeft + 11; ++c) text += static_cast<char>(ScreenCharAt(ListTop + r, c));
    return text;
  }

  int HighlightedRow() {
    int found = 0;
    for (int r = 1; r <= 10; ++r) {
      // The result is 0 with no highlighted row and -1 with more than one, so a highlight left
      // behind on an old row fails the row checks.
      if (ScreenAttrAt(ListTop + r, ListLeft + 3) == Highlight) found = found == 0 ? r : -1;
    }
    return found;
  }

  PickList* list = nullptr;
  Window window;
  PickEntry* current = nullptr;
  int topPosition = 1;
  int row = 1;
};

TEST_F(PickListTest, ThreeEntriesFitWithoutScrolling) {
  Build(3);
  // Top 3 + 3 rows + shadow 1 + 1 gives 8.
  EXPECT_EQ(window.iBottom, 8);
  EXPECT_EQ(window.iVerticalBarMode, 0);
  EXPECT_EQ(Run({KeyDown, KeyDown, KeyDown, KeyEsc}), PickListLeft);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(HighlightedRow(), 3);
  // The top can make only two of the three moves, so the page step goes back to the only page and
  // keeps the highlight on the last entry.
  EXPECT_EQ(Run({KeyPgDn, KeyEsc}), PickListLeft);
  EXPECT_EQ(RowTitle(1), "Entry 01");
  EXPECT_EQ(RowTitle(3), "Entry 03");
  EXPECT_EQ(HighlightedRow(), 3);
  EXPECT_EQ(PickEntryPosition(list, list->pCurrent), 3);
}

TEST_F(PickListTest, TwentyFiveEntriesPageAsTheRowsSay) {
  Build(25);
  struct Step {
    std::vector<int> keys;
    const char* top;
    int row;
    int current;
  };
  // Down from row 10 scrolls; PgDn and PgUp keep or recompute the row.
  const Step downSteps[] = {{{KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyEsc},
                             "Entry 01", 10, 10},
                            {{KeyDown, KeyEsc}, "Entry 02", 10, 11}};
  for (const Step& s : downSteps) {
    Run(s.keys);
    EXPECT_EQ(RowTitle(1), s.top);
    EXPECT_EQ(row, s.row);
    EXPECT_EQ(HighlightedRow(), s.row);
    EXPECT_EQ(PickEntryPosition(list, list->pCurrent), s.current);
  }

  Run({KeyHome, KeyDown, KeyDown, KeyDown, KeyEsc});
  ASSERT_EQ(row, 4);
  // The fourth step starts with KeyUp, from entry 25 to 24 on row 9. The page up then moves top
  // and current ten entries each, which leaves the row at 9.
  const Step pageSteps[] = {{{KeyPgDn, KeyEsc}, "Entry 11", 4, 14},
                            {{KeyPgDn, KeyEsc}, "Entry 16", 9, 24},
                            {{KeyPgDn, KeyEsc}, "Entry 16", 10, 25},
                            {{KeyUp, KeyPgUp, KeyEsc}, "Entry 06", 9, 14},
                            {{KeyPgUp, KeyEsc}, "Entry 01", 4, 4}};
  for (const Step& s : pageSteps) {
    Run(s.keys);
    EXPECT_EQ(RowTitle(1), s.top) << "after step to entry " << s.current;
    EXPECT_EQ(row, s.row);
    EXPECT_EQ(HighlightedRow(), s.row);
    EXPECT_EQ(PickEntryPosition(list, list->pCurrent), s.current);
  }
}

TEST_F(PickListTest, EndAndEnterChooseTheLastEntry) {
  Build(25);
  EXPECT_EQ(Run({KeyEnd, KeyEnter}), PickListChosen);
  EXPECT_EQ(PickEntryPosition(list, list->pCurrent), 25);
  EXPECT_EQ(RowTitle(1), "Entry 16");
  EXPECT_EQ(row, 10);
}

TEST_F(PickListTest, MouseClicksMoveChooseAndLeave) {
  Build(3);
  // A click on row 2 moves the highlight there once released; a second click
  // on the highlighted row chooses it.
  InputPushMouse(ListTop + 2, ListLeft + 5, 1);
  InputPushMouse(ListTop + 2, ListLeft + 5, 0);
  InputPushMouse(ListTop + 2, ListLeft + 5, 1);
  InputPushMouse(ListTop + 2, ListLeft + 5, 0);
  EXPECT_EQ(Run({}), PickListChosen);
  EXPECT_EQ(PickEntryPosition(list, list->pCurrent), 2);
  EXPECT_EQ(row, 2);

  // The click is on row 1 while entry 2 is current. Leaving with entry 2 still current shows that
  // button value 2 does not move the highlight.
  InputPushMouse(ListTop + 1, ListLeft + 5, 2);
  InputPushMouse(ListTop + 1, ListLeft + 5, 0);
  EXPECT_EQ(Run({}), PickListLeft);
  EXPECT_EQ(PickEntryPosition(list, list->pCurrent), 2);
}

}  // namespace
