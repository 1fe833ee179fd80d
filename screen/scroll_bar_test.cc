/*
 * The thumb and position arithmetic is tested alone, from tables; the rest runs on a real window,
 * with the drawn cells read back from video memory. BarWindow gives its tests one fixed geometry,
 * in which thumb cell t is expected on row 3 + t. Mouse tests queue the readings before they call
 * ScrollBarClick, which polls the driver until the release. The last test covers the text region
 * that a window's contents scroll in.
 */
#include "screen/scroll_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/mouse.h"
#include "screen/screen_machine_test_support.h"
#include "screen/text_region.h"

namespace {

// On tracks with room for it, the end cells belong to the exact ends, so on nine cells 1 of 100
// gives 2 and 99 of 100 gives 8. In mode 2, position 98 works out as 98 / 11.11 + 1 = 9.82, cell
// 9, and is moved back to 8.
TEST(ScrollBar, ThumbFromPosition) {
  struct Case {
    int iTrack, iMode;
    int32_t lPosition, lMaximum;
    int iThumb;
  } cases[] = {
      {9, 1, 0, 100, 1},     {9, 1, 100, 100, 9},   {9, 2, 0, 100, 1},  {9, 2, 100, 100, 9},
      {9, 1, 1, 100, 2},     {9, 1, 99, 100, 8},    {9, 1, 50, 100, 5}, {9, 2, 99, 100, 8},
      {9, 2, 50, 100, 5},    {9, 2, 98, 100, 8},    {3, 2, 1, 2, 2},    {3, 2, 2, 4, 2},
      {10, 1, 7, 10, 7},     // 7 / 10 held in single precision: 7.99999... truncates to 7
      {9, 2, 1, 3, 3},       // 3 / 9 held in single precision: 1 / 0.33333334 + 1 truncates to 3
      {1, 1, 5, 10, 1},      // a one-cell track keeps the thumb on it
      {0, 1, 5, 10, 0},      // no track, no thumb
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbFromPosition(c.iTrack, c.iMode, c.lPosition, c.lMaximum), c.iThumb)
        << c.iTrack << " " << c.iMode << " " << c.lPosition << "/" << c.lMaximum;
  }
}

TEST(ScrollBar, PositionFromThumb) {
  struct Case {
    int iBarRows;  // arrows included
    int iThumb;
    int32_t lMaximum, lPosition;
  } cases[] = {
      {11, 9, 100, 100}, {11, 1, 100, 0}, {11, 2, 100, 1}, {11, 5, 99, 44},
      {8, 4, 10, 4},  // 10 / 6 held in single precision: 3 x 1.6666666 truncates to 4
  };
  for (const Case& c : cases) {
    Window w;
    w.iVerticalBarTop = 2;
    // Eleven rows give bar rows 2..12 and a track of nine cells; cell 5 with maximum 99 is then 4
    // x 11 = 44.
    w.iVerticalBarBottom = static_cast<uint8_t>(2 + c.iBarRows - 1);
    w.iVerticalThumb = static_cast<uint8_t>(c.iThumb);
    w.lVerticalMaximum = c.lMaximum;
    EXPECT_EQ(PositionFromThumb(w), c.lPosition) << c.iThumb << "/" << c.lMaximum;
    EXPECT_EQ(w.lVerticalPosition, c.lPosition);
  }
}

// A shown window (rows 2..14, columns 10..40) with a selection-list bar over
// 100 entries: arrows on rows 3 and 13, track rows 4..12, column 40.
class BarWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mouse must be in use, or WaitMouseRelease would return without reading the queue.
    StartScreenMachine(false, true);
    ASSERT_EQ(CreateWindow(w, 0, 2, 10, 14, 40, FrameSingle, 0, ' ', nullptr), 0);
    ASSERT_EQ(ShowWindow(w), 0);
    ASSERT_EQ(SetVerticalScrollBar(w, -1, -1, 0, 100, 1), 1);
  }
  void TearDown() override { CloseWindow(w); }
  // Row of the one thumb cell drawn on the track, -1 if none or several.
  int DrawnThumbRow() {
    int found = -1;
    for (int r = 4; r <= 12; ++r) {
      if (CharAt(r, 40) == 219) {
        if (found != -1) return -1;
        found = r;
      } else {
        EXPECT_EQ(CharAt(r, 40), 177) << r;
      }
    }
    return found;
  }
  void MoveTo(int32_t position) {
    // KeyHome first brings position and drawn thumb to a known state; key 0 then redraws the thumb
    // for the position set by hand.
    ScrollByKey(w, KeyHome);
    w.lVerticalPosition = position;
    ScrollByKey(w, 0);
  }
  Window w;
};

TEST_F(BarWindow, SetUpDrawsArrowsTrackAndThumb) {
  EXPECT_EQ(w.iVerticalBarMode, ScrollBarSelectionList);
  EXPECT_EQ(w.lVerticalMaximum, 99);
  EXPECT_EQ(w.iVerticalPage, 11);
  EXPECT_EQ(CharAt(3, 40), 24);
  EXPECT_EQ(CharAt(13, 40), 25);
  EXPECT_EQ(DrawnThumbRow(), 4);
  for (int r = 3; r <= 13; ++r) EXPECT_EQ(AttrAt(r, 40), 14) << r;
  EXPECT_EQ(CharAt(14, 40), 217);  // the frame's corner stays
}

TEST_F(BarWindow, ScrollByKeyMovesPositionAndThumb) {
  struct Case {
    int32_t lStart;
    int iKey;
    int32_t lEnd;
  } cases[] = {
      {0, KeyDown, 1},       {0, KeyUp, 0},          {5, KeyPgDn, 16},       {95, KeyPgDn, 99},
      {99, KeyPgDn, 99},     {50, KeyHome, 0},       {50, KeyCtrlHome, 0},   {3, KeyEnd, 99},
      {3, KeyCtrlEnd, 99},   {20, KeyCtrlLeft, 10},  {20, KeyCtrlRight, 30}, {5, KeyPgUp, 0},
      {50, KeyLeft, 49},     {50, KeyRight, 51},     {50, 'a', 50},          {50, KeyEnter, 50},
      {50, 0, 50},           {98, KeyDown, 99},
  };
  for (const Case& c : cases) {
    // The page is 11: 5 goes to 16, and 95 would go to 106 but stops at 99. Keys that don't scroll
    // leave position and thumb as they were.
    MoveTo(c.lStart);
    ScrollByKey(w, c.iKey);
    EXPECT_EQ(w.lVerticalPosition, c.lEnd) << c.lStart << " key " << c.iKey;
    int thumb = ThumbFromPosition(9, 1, c.lEnd, 99);
    EXPECT_EQ(w.iVerticalThumb, thumb);
    // Position 16 gives 16 / 99 x 9 + 1 = 2.45, so cell 2 on row 5.
    EXPECT_EQ(DrawnThumbRow(), 3 + thumb) << c.lStart << " key " << c.iKey;
  }
}

TEST_F(BarWindow, TextViewMaximaAndInitialPosition) {
  struct Case {
    int32_t lTotal, lInitial, lMaximum, lPosition;
  } cases[] = {
      {5, 0, 4, 0},      // fewer lines than the page: total - 1
      {30, 0, 19, 0},
      {30, 25, 19, 19},  // limited to the maximum
      {30, 10, 19, 10},
  };
  for (const Case& c : cases) {
    // Setting up again on the same window replaces the selection list bar; 30 lines less the page
    // of 11 give the maximum 19.
    ASSERT_EQ(SetVerticalScrollBar(w, -1, -1, c.lInitial, c.lTotal, 0), 1);
    EXPECT_EQ(w.iVerticalBarMode, ScrollBarTextView);
    EXPECT_EQ(w.lVerticalMaximum, c.lMaximum) << c.lTotal;
    EXPECT_EQ(w.lVerticalPosition, c.lPosition) << c.lTotal;
    EXPECT_EQ(DrawnThumbRow(), 3 + ThumbFromPosition(9, 2, c.lPosition, c.lMaximum)) << c.lTotal;
  }
}

TEST_F(BarWindow, ClicksOnArrowsTrackAndOutside) {
  struct Case {
    int32_t lStart;
    int iRow, iColumn;
    int iResult;
  } cases[] = {
      {50, 3, 40, KeyUp},  {50, 13, 40, KeyDown}, {0, 8, 40, KeyPgDn}, {99, 5, 40, KeyPgUp},
      {50, 2, 40, 0},      {50, 14, 40, 0},       {50, 8, 39, 0},
  };
  for (const Case& c : cases) {
    // Position 0 has its thumb on row 4, so row 8 lies below it; position 99 has it on row 12, so
    // row 5 lies above.
    MoveTo(c.lStart);
    gRunSettings.sMouse.iButtons = 1;
    InputPushMouse(c.iRow, c.iColumn, 1);
    InputPushMouse(c.iRow, c.iColumn, 0);
    int32_t position = -7;
    EXPECT_EQ(ScrollBarClick(w, position), c.iResult) << c.iRow << "," << c.iColumn;
    EXPECT_EQ(position, -7);
    EXPECT_EQ(w.lVerticalPosition, c.lStart);
    if (c.iResult == KeyPgUp || c.iResult == KeyPgDn) {
      EXPECT_TRUE(InputEmpty());  // waited for the release
    }
    // Arrow clicks and misses return after one reading and leave the release queued, which would
    // spoil the next case.
    InputClear();
  }
  gRunSettings.sMouse.iButtons = 2;
  int32_t position = 0;
  EXPECT_EQ(ScrollBarClick(w, position), KeyEsc);
}

TEST_F(BarWindow, ThumbDrags) {
  struct Case {
    int32_t lStart;
    std::vector<int> rows;  // held readings after the press on the thumb; released on the last
    int iResult;
    int32_t lPosition;  // -1: not set
    int iThumbRow;
  } cases[] = {
      {0, {6, 9, 9}, 6, 55, 9},
      {0, {7, 4, 4}, 0, -1, 4},         // dropped back on the start row
      {50, {4, 4}, KeyCtrlHome, 0, 4},  // first track cell
      {50, {12, 12}, KeyCtrlEnd, 99, 12},
      {50, {10, 13, 13}, 7, 66, 10},    // the arrow row is not part of the track
  };
  for (const Case& c : cases) {
    MoveTo(c.lStart);
    // Position 50 gives 50 / 99 x 9 + 1 = 5.5, cell 5, so that press falls on row 8.
    int startRow = 3 + w.iVerticalThumb;
    gRunSettings.sMouse.iButtons = 1;
    InputPushMouse(startRow, 40, 1);
    // A row is drawn from a held reading and the drag ends on the released one, so each list names
    // its final row twice. For 6, 9, 9 the thumb ends on row 9, cell 6, which gives 5 x 11 = 55.
    for (size_t i = 0; i < c.rows.size(); ++i) InputPushMouse(c.rows[i], 40, i + 1 < c.rows.size() ? 1 : 0);
    int32_t position = -1;
    EXPECT_EQ(ScrollBarClick(w, position), c.iResult) << c.lStart;
    EXPECT_EQ(position, c.lPosition) << c.lStart;
    EXPECT_EQ(DrawnThumbRow(), c.iThumbRow) << c.lStart;
    // The drag pins the pointer to one column; afterwards the limits must be back at 0 and 79 x 8.
    EXPECT_EQ(MouseDriver().iMinX, 0);
    EXPECT_EQ(MouseDriver().iMaxX, 632);
  }
}

// Bars too short for the usual thumb: a one-cell track keeps the thumb on
// that cell; a bar of the two arrows alone never draws one over an arrow.
TEST(ScrollBar, ShortBarsKeepTheArrows) {
  struct Case {
    int iBottom;     // window rows 2..bottom, single frame: arrows on 3 and bottom - 1
    int iThumbRow;   // row of 219 after set-up and after every key, -1 none
  } cases[] = {
      {5, -1},  // no track cell
      {6, 4},   // one track cell
  };
  for (const Case& c : cases) {
    StartScreenMachine(false, true);
    Window w;
    ASSERT_EQ(CreateWindow(w, 0, 2, 10, c.iBottom, 40, FrameSingle, 0, ' ', nullptr), 0);
    ASSERT_EQ(ShowWindow(w), 0);
    ASSERT_EQ(SetVerticalScrollBar(w, -1, -1, 0, 10, 1), 1);
    // The keys act on one window in turn, so each starts from the state the previous one left.
    for (int key : {0, KeyDown, KeyPgDn, KeyEnd, KeyUp, KeyHome}) {
      ScrollByKey(w, key);
      EXPECT_EQ(CharAt(3, 40), 24) << c.iBottom << " key " << key;
      EXPECT_EQ(CharAt(c.iBottom - 1, 40), 25) << c.iBottom << " key " << key;
      int drawn = -1;
      // The scan takes in both arrow rows, so a thumb drawn over an arrow is found as well.
      for (int r = 3; r < c.iBottom; ++r) {
        if (CharAt(r, 40) == 219) drawn = r;
      }
      EXPECT_EQ(drawn, c.iThumbRow) << c.iBottom << " key " << key;
    }
    CloseWindow(w);
  }
}

TEST(TextRegion, RegionsRowsAndScrolling) {
  StartScreenMachine();
  struct Case {
    int iStyle, iShadow, iRowOffset, iColumnOffset, iHeight, iWidth;
    int iTop, iLeft, iBottom, iRight, iDefaultRows;
  } cases[] = {
      {FrameSingle, 1, 1, 1, -2, -2, 3, 12, 12, 39, 10},
      {FrameSingle, 0, 1, 1, -2, -2, 3, 11, 13, 39, 11},
      {FrameNone, 0, 1, 1, -2, -2, 3, 11, 13, 39, 11},
      {FrameBlank, 0, 0, 0, -2, -2, 2, 10, 14, 40, 13},
      {FrameBlank, 1, 0, 0, -2, -2, 2, 11, 13, 40, 12},
      {FrameSingle, 1, 1, 1, 3, 5, 3, 12, 5, 16, 10},
  };
  // With -2 the region reaches the inner edge: every style here but FrameBlank costs a row or
  // column on each side, and a shadow one more at the left and bottom. The explicit 3 x 5 region
  // covers rows 3..5 and columns 12..16, while DefaultTextRows still reports 10.
  for (const Case& c : cases) {
    Window w;
    ASSERT_EQ(CreateWindow(w, 0, 2, 10, 14, 40, c.iStyle, c.iShadow, ' ', nullptr), 0);
    EXPECT_EQ(ScrollTextRegion(w, 1, 1), 0);  // no region yet
    SetTextRegion(w, c.iRowOffset, c.iColumnOffset, c.iHeight, c.iWidth);
    EXPECT_EQ(w.bRegionSet, 1);
    EXPECT_EQ(w.iRegionTop, c.iTop) << c.iStyle << c.iShadow;
    EXPECT_EQ(w.iRegionLeft, c.iLeft) << c.iStyle << c.iShadow;
    EXPECT_EQ(w.iRegionBottom, c.iBottom) << c.iStyle << c.iShadow;
    EXPECT_EQ(w.iRegionRight, c.iRight) << c.iStyle << c.iShadow;
    EXPECT_EQ(DefaultTextRows(w), c.iDefaultRows) << c.iStyle << c.iShadow;
    EXPECT_EQ(ScrollTextRegion(w, 1, 1), 0);  // hidden
    CloseWindow(w);
  }

  Window w;
  ASSERT_EQ(CreateWindow(w, 2, 2, 10, 14, 40, FrameSingle, 1, ' ', nullptr), 0);
  ASSERT_EQ(ShowWindow(w), 0);
  SetTextRegion(w, 1, 1, -2, -2);
  for (int r = 0; r < 10; ++r) PrintInWindow(w, std::string(1, static_cast<char>('a' + r)).c_str(), 1 + r, 1, 0x70);
  EXPECT_EQ(ScrollTextRegion(w, 1, 1), 1);
  EXPECT_EQ(CharAt(3, 12), 'b');
  EXPECT_EQ(CharAt(12, 12), ' ');
  // The uncovered row takes 0x14, not the 0x70 the text had; in the test colour table that is byte
  // 4.
  EXPECT_EQ(AttrAt(12, 12), 0x14);
  // Direction 0 moves the text down: b goes from row 3 to row 5.
  EXPECT_EQ(ScrollTextRegion(w, 2, 0), 1);
  EXPECT_EQ(CharAt(5, 12), 'b');
  for (int lines : {-2, 0}) {
    // Each pass needs something to wipe; a count of -2 or 0 clears the whole region.
    PrintInWindow(w, "x", 4, 1, 0x70);
    EXPECT_EQ(ScrollTextRegion(w, lines, 1), 1);
    for (int r = 3; r <= 12; ++r) {
      EXPECT_EQ(CharAt(r, 12), ' ') << lines << " " << r;
      EXPECT_EQ(AttrAt(r, 12), 0x14);
    }
    EXPECT_EQ(CharAt(2, 11), 218);  // the frame stays
    EXPECT_EQ(CharAt(7, 40), 179);
  }
  CloseWindow(w);
}

}  // namespace
