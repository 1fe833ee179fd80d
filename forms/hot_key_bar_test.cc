/*
 * Loads hot-key tables from a resource file written for the test, then checks the table entries or
 * the characters and attributes painted on screen row 0. The bar tests take a snapshot of the
 * screen and the largest free block before the first bar and compare both after the last close, so
 * a bar has to put back what it covered and give back its memory. The stack of bars outlives a
 * table and even a test, which is why teardown empties it before the resource file is closed.
 */
#include "forms/hot_key_bar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/allocator.h"
#include "platform/dos/dos.h"
#include "screen/key_codes.h"
#include "screen/resource_file.h"
#include "screen/screen_machine_test_support.h"
#include "tests/resource_fixture.h"

namespace {

constexpr int EmptyKeys = 1;
constexpr int F10Line = 2;
constexpr int ShortLines = 3;
constexpr int ManyLines = 4;
// Resources() has an item under 8 but none under 9, so loading this number has to fail.
constexpr int NotAResource = 9;

std::map<int, std::string> Resources() {
  std::vector<FixtureItem> many;
  // Twenty lines name F1 to F10 twice over, so keys repeat, within the lines and with the
  // defaults. The number in the label tells which line an entry came from.
  for (int i = 0; i < 20; ++i) many.push_back({0, 0, 0, "F" + std::to_string(1 + i % 10) + ",0,2,1,F Line" + std::to_string(i)});
  return {
      {EmptyKeys, ResourcePayload({})},
      {F10Line, ResourcePayload({{5, 6, 7, "  F10  ,  0  ,  1  ,  1  ,  F10 Done  "}})},
      {ShortLines, ResourcePayload({{0, 0, 0, "F3"},
                                    {0, 0, 0, "SF2, 0, 1"},
                                    {0, 0, 0, "F5, 0, 1, 1, F5 A label far longer than nineteen"},
                                    {0, 0, 0, "F6,,,,"}})},
      {ManyLines, ResourcePayload(many)},
      {8, ResourcePayload({})},
  };
}

class HotKeyBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScreenMachine();
    DosCloseAll();
    pair.WriteResources(Resources());
    ASSERT_EQ(OpenResourceFile(pair.DataPath().c_str()), 0);
    body = gRunSettings.caColourTable[2];
    frame = gRunSettings.caColourTable[3];
  }
  // Closing until the depth is 0 also works with eleven bars up: the first close then leaves the
  // depth at 10 and the loop simply goes on.
  void TearDown() override {
    while (HotKeyBarDepth() > 0) CloseHotKeyBar();
    CloseResourceFile();
  }
  ResourcePairDir pair;
  uint8_t body = 0, frame = 0;
};

// The bound is tested before the entry is read, so a table without a terminator counts as 20 and
// shows up as a wrong count instead of a read past the array.
int EntryCount(const HotKeyTable& t) {
  int n = 0;
  while (n < HotKeyTableSize && t.saEntries[n].iKey != HotKeyEndOfTable) ++n;
  return n;
}

TEST_F(HotKeyBarTest, AnEmptyResourceGivesTheFiveDefaults) {
  HotKeyTable table;
  ASSERT_EQ(LoadHotKeys(EmptyKeys, &table), 0);
  // The labels with \x18 are written as two literals because a hex escape takes in the hex digits
  // after it: in one literal, the F and the digit of the key name would become part of the escape.
  struct Expected {
    int16_t iKey;
    const char* sLabel;
    int16_t iPlacement;
    HotKeyAction pAction;
  } expected[] = {
      {1083, "F1 Help", 1, nullptr},
      {1084, "F2 Options", 1, nullptr},
      {1108, "\x18" "F1 Help Index ", 2, nullptr},
      {1109, "\x18" "F2 Calculator ", 2, CalculatorHook},
      {1086, " F4 Date ", 2, DateHook},
  };
  ASSERT_EQ(EntryCount(table), 5);
  for (int i = 0; i < 5; ++i) {
    const HotKeyEntry& e = table.saEntries[i];
    EXPECT_EQ(e.iKey, expected[i].iKey) << i;
    EXPECT_STREQ(e.caLabel, expected[i].sLabel) << i;
    EXPECT_EQ(e.iPlacement, expected[i].iPlacement) << i;
    EXPECT_EQ(e.iEnabled, 1) << i;
    EXPECT_EQ(e.pAction, expected[i].pAction) << i;
  }
  EXPECT_STREQ(table.saEntries[5].caLabel, "");
  EXPECT_EQ(CalculatorHook(), 0);
}

TEST_F(HotKeyBarTest, ResourceLinesAreCutAtCommasAndTrimmed) {
  HotKeyTable table;
  ASSERT_EQ(LoadHotKeys(F10Line, &table), 0);
  ASSERT_EQ(EntryCount(table), 6);
  const HotKeyEntry& e = table.saEntries[5];
  EXPECT_EQ(e.iKey, 1092);
  EXPECT_EQ(e.iPlacement, 1);
  EXPECT_EQ(e.iEnabled, 1);
  EXPECT_STREQ(e.caLabel, "F10 Done");
  EXPECT_EQ(e.pAction, nullptr);

  // Loading into the same table again is part of the test. Entry 5 held F10 with placement 1 and a
  // label; the short F3 line has to leave zeros and an empty label there, not the old values.
  ASSERT_EQ(LoadHotKeys(ShortLines, &table), 0);
  ASSERT_EQ(EntryCount(table), 9);
  struct Expected {
    int16_t iKey, iPlacement, iEnabled;
    const char* sLabel;
  } expected[] = {
      {1085, 0, 0, ""},                     // fields a line lacks stay 0 or empty
      {1109, 1, 0, ""},
      {1087, 1, 1, "F5 A label far long"},  // cut to 19
      {1088, 0, 0, ""},                     // empty fields count as missing
  };
  for (int i = 0; i < 4; ++i) {
    const HotKeyEntry& got = table.saEntries[5 + i];
    EXPECT_EQ(got.iKey, expected[i].iKey) << i;
    EXPECT_EQ(got.iPlacement, expected[i].iPlacement) << i;
    EXPECT_EQ(got.iEnabled, expected[i].iEnabled) << i;
    EXPECT_STREQ(got.caLabel, expected[i].sLabel) << i;
  }
}

TEST_F(HotKeyBarTest, KeyNames) {
  // The number counts from the base of its group: F9 is 1083 + 8 = 1091 and SF10 is 1108 + 9 =
  // 1117. Lower case, a number outside 1 to 10, a second S or a trailing character gives 0.
  struct Case {
    const char* sName;
    int16_t iCode;
  } cases[] = {{"F1", 1083}, {"F9", 1091}, {"F10", 1092}, {"SF1", 1108}, {"SF10", 1117}, {"F0", 0},
               {"F11", 0},   {"F100", 0},  {"SF11", 0},   {"S", 0},      {"SF", 0},      {"F", 0},
               {"f1", 0},    {"X1", 0},    {"F1x", 0},    {"", 0},       {"SSF1", 0}};
  for (const Case& c : cases) EXPECT_EQ(HotKeyCode(c.sName), c.iCode) << c.sName;
}

TEST_F(HotKeyBarTest, TheTableHoldsTwentyEntriesWithItsTerminator) {
  HotKeyTable table;
  ASSERT_EQ(LoadHotKeys(ManyLines, &table), 0);
  EXPECT_EQ(EntryCount(table), HotKeyTableSize - 1);
  EXPECT_STREQ(table.saEntries[HotKeyTableSize - 2].caLabel, "F Line13");
  EXPECT_EQ(table.saEntries[HotKeyTableSize - 1].iKey, HotKeyEndOfTable);
}

TEST_F(HotKeyBarTest, AnUnreadableResourceLeavesOnlyTheTerminatorAndAnEmptyBar) {
  HotKeyTable table;
  for (int n : {NotAResource, 0}) {
    EXPECT_EQ(LoadHotKeys(n, &table), 1) << n;
    EXPECT_EQ(EntryCount(table), 0);
  }
  PaintPattern();
  PaintHotKeyBar(&table);
  // The pattern painted beforehand makes this meaningful: zeros in the frame colour can only be
  // there because the empty bar wrote them.
  for (int c = 0; c <= 78; ++c) {
    EXPECT_EQ(CharAt(0, c), 0) << c;
    EXPECT_EQ(AttrAt(0, c), frame) << c;
  }
}

TEST_F(HotKeyBarTest, TheDefaultBarAndItsDimming) {
  HotKeyTable table;
  ASSERT_EQ(LoadHotKeys(EmptyKeys, &table), 0);
  PaintPattern();
  VideoSnapshot before;
  TakeSnapshot(before);
  uint32_t freeBefore = LargestFreeBlockBytes();
  SetHotKeyAction(&table, KeyF2, nullptr);
  SetHotKeyAction(&table, 1234, nullptr);  // not in the table: nothing changes
  // The null action has switched F2 off. F1 came with a null action from its default and stays
  // enabled, so a null pointer in the table does not by itself mean inactive.
  EXPECT_EQ(table.saEntries[1].iEnabled, 0);
  EXPECT_EQ(table.saEntries[0].iEnabled, 1);
  PaintHotKeyBar(&table);
  EXPECT_EQ(HotKeyBarDepth(), 1);

  // Captions start at column 1 with one blank between them: "F1 Help" fills columns 1 to 7, so F2
  // starts at 9, and "F2 Options" ends at 18. Dimming changes the colour of an enabled key's name
  // and leaves the captions alone.
  struct Word {
    int iColumn;
    const char* sText;
    uint8_t iPainted, iDimmed, iUndimmed;
  } words[] = {
      {1, "F1", frame, body, frame},
      {4, "Help", body, body, body},
      {9, "F2", body, body, body},  // no action: inactive, in the body colour
      {12, "Options", body, body, body},
  };
  auto check = [&](int phase) {
    for (const Word& w : words) {
      for (size_t i = 0; i < std::strlen(w.sText); ++i) {
        EXPECT_EQ(CharAt(0, w.iColumn + static_cast<int>(i)), static_cast<uint8_t>(w.sText[i])) << w.sText;
        uint8_t want = phase == 0 ? w.iPainted : phase == 1 ? w.iDimmed : w.iUndimmed;
        EXPECT_EQ(AttrAt(0, w.iColumn + static_cast<int>(i)), want) << w.sText << " phase " << phase;
      }
    }
    EXPECT_EQ(CharAt(0, 19), 0) << "nothing after the last caption";
    // A screen cell is a character byte and an attribute byte, so 79 * 2 + 1 is the attribute of
    // the last column.
    EXPECT_EQ(AttrAt(0, 79), before.caColour[79 * 2 + 1]) << "the bar ends at column 78";
  };
  check(0);
  DimHotKeyBar(&table);
  check(1);
  UndimHotKeyBar(&table);
  check(2);

  CloseHotKeyBar();
  EXPECT_EQ(HotKeyBarDepth(), 0);
  VideoSnapshot after;
  TakeSnapshot(after);
  EXPECT_EQ(std::memcmp(after.caColour, before.caColour, sizeof after.caColour), 0);
  EXPECT_EQ(LargestFreeBlockBytes(), freeBefore);
  DimHotKeyBar(&table);  // no bar: nothing happens
  UndimHotKeyBar(&table);
  TakeSnapshot(after);
  EXPECT_EQ(std::memcmp(after.caColour, before.caColour, sizeof after.caColour), 0);
}

TEST_F(HotKeyBarTest, NestedBarsStackInElevenSlots) {
  HotKeyTable plain, withF10;
  ASSERT_EQ(LoadHotKeys(EmptyKeys, &plain), 0);
  ASSERT_EQ(LoadHotKeys(F10Line, &withF10), 0);
  PaintPattern();
  VideoSnapshot before;
  TakeSnapshot(before);
  uint32_t freeBefore = LargestFreeBlockBytes();
  PaintHotKeyBar(&plain);
  PaintHotKeyBar(&withF10);
  EXPECT_EQ(HotKeyBarDepth(), 2);
  EXPECT_EQ(CharAt(0, 20), 'F') << "F10 after \"F2 Options \"";
  EXPECT_EQ(CharAt(0, 24), 'D');
  CloseHotKeyBar();
  EXPECT_EQ(CharAt(0, 20), 0) << "the outer bar is back";
  CloseHotKeyBar();
  // Ten plain bars bring the depth to 10. The eleventh goes up without raising it and is the one
  // with F10, so column 20 tells whether it is in front.
  for (int i = 0; i < 11; ++i) PaintHotKeyBar(i == 10 ? &withF10 : &plain);
  EXPECT_EQ(HotKeyBarDepth(), 10) << "the depth stops at 10";
  EXPECT_EQ(CharAt(0, 20), 'F') << "the eleventh bar is up";
  DimHotKeyBar(&withF10);
  EXPECT_EQ(AttrAt(0, 20), body) << "and is the one dimmed";
  CloseHotKeyBar();
  EXPECT_EQ(HotKeyBarDepth(), 10);
  EXPECT_EQ(CharAt(0, 20), 0) << "closing it first shows the tenth";
  while (HotKeyBarDepth() > 0) CloseHotKeyBar();
  // One close more than there are bars: the depth has to stay at 0 and the screen unchanged.
  CloseHotKeyBar();
  EXPECT_EQ(HotKeyBarDepth(), 0);
  VideoSnapshot after;
  TakeSnapshot(after);
  EXPECT_EQ(std::memcmp(after.caColour, before.caColour, sizeof after.caColour), 0);
  EXPECT_EQ(LargestFreeBlockBytes(), freeBefore);
}

}  // namespace
