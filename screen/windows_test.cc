#include "screen/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/allocator.h"
#include "platform/display/screen_dump.h"
#include "screen/screen_machine_test_support.h"

namespace {

std::string WholeScreen() { return ScreenDumpText() + ScreenDumpAttributes(); }

TEST(Window, SchemesTakeTheirAttributesFromTheColourTable) {
  struct Case {
    int iScheme;
    uint8_t iBody, iFrame;
  } cases[] = {
      {0, 0x10, 0x11}, {1, 0x12, 0x13}, {2, 0x14, 0x15}, {3, 0x16, 0x17}, {4, 0x18, 0x18},
      {5, 0x19, 0x19}, {6, 0x1A, 0x1A}, {7, 0x1B, 0x15}, {8, 15, 15},     {-1, 15, 15},
  };
  StartScreenMachine();
  for (const Case& c : cases) {
    Window w;
    ASSERT_EQ(CreateWindow(w, c.iScheme, 2, 2, 6, 20, FrameSingle, 0, ' ', nullptr), 0);
    EXPECT_EQ(w.iBodyAttribute, c.iBody) << c.iScheme;
    EXPECT_EQ(w.iFrameAttribute, c.iFrame) << c.iScheme;
    EXPECT_EQ(w.iTitleAttribute, 0x1E);
    CloseWindow(w);
  }
}

TEST(Window, FrameStylesPutTheirCharactersOnTheEdges) {
  struct Case {
    int iStyle;
    uint8_t caCorners[4];  // top-left, top-right, bottom-left, bottom-right
    uint8_t cTop, cBottom, cSide;
  } cases[] = {
      {FrameSingle, {218, 191, 192, 217}, 196, 196, 179},
      {FrameDouble, {201, 187, 200, 188}, 205, 205, 186},
      {FrameMixed, {213, 184, 212, 190}, 209, 209, 179},
      {FrameBlank, {'.', '.', '.', '.'}, '.', '.', '.'},
      {FrameNone, {'.', '.', '.', '.'}, '.', '.', '.'},
  };
  for (const Case& c : cases) {
    StartScreenMachine();
    Window w;
    ASSERT_EQ(CreateWindow(w, 0, 5, 10, 9, 30, c.iStyle, 0, '.', nullptr), 0);
    ASSERT_EQ(ShowWindow(w), 0);
    EXPECT_EQ(CharAt(5, 10), c.caCorners[0]) << c.iStyle;
    EXPECT_EQ(CharAt(5, 30), c.caCorners[1]) << c.iStyle;
    EXPECT_EQ(CharAt(9, 10), c.caCorners[2]) << c.iStyle;
    EXPECT_EQ(CharAt(9, 30), c.caCorners[3]) << c.iStyle;
    EXPECT_EQ(CharAt(5, 20), c.cTop) << c.iStyle;
    EXPECT_EQ(CharAt(9, 20), c.cBottom) << c.iStyle;
    EXPECT_EQ(CharAt(7, 10), c.cSide) << c.iStyle;
    EXPECT_EQ(CharAt(7, 30), c.cSide) << c.iStyle;
    EXPECT_EQ(CharAt(7, 20), '.');
    // Styles 0 to 3 lay the frame attribute on the border; style 4 draws nothing.
    uint8_t border = c.iStyle == FrameNone ? 0x10 : 0x11;
    EXPECT_EQ(AttrAt(5, 10), border) << c.iStyle;
    EXPECT_EQ(AttrAt(9, 25), border) << c.iStyle;
    EXPECT_EQ(AttrAt(7, 20), 0x10);
    CloseWindow(w);
  }
}

TEST(Window, OneRowBlankStyleWindowIsAllFrameAttribute) {
  StartScreenMachine();
  Window w;
  ASSERT_EQ(CreateWindow(w, 0, 0, 0, 0, 79, FrameBlank, 0, ' ', nullptr), 0);
  ASSERT_EQ(ShowWindow(w), 0);
  for (int c = 0; c < 80; ++c) EXPECT_EQ(AttrAt(0, c), 0x11) << c;
  CloseWindow(w);
}

TEST(Window, ShadowDarkensTheScreenUnderneathExceptTheTwoCorners) {
  StartScreenMachine();
  PaintPattern();
  std::string before = WholeScreen();
  uint8_t under[25][80][2];
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      under[r][c][0] = CharAt(r, c);
      under[r][c][1] = AttrAt(r, c);
    }
  SetCursorPosition(17, 3);
  Window w;
  ASSERT_EQ(CreateWindow(w, 1, 4, 10, 9, 30, FrameDouble, 1, ' ', nullptr), 0);
  ASSERT_EQ(w.iShadow, 1);
  ASSERT_EQ(ShowWindow(w), 0);
  // Shadow column 10 (rows 5..9) and row 9 (columns 10..29) show the screen
  // in attribute 8; (4, 10) and (9, 30) are untouched.
  for (int r = 5; r <= 9; ++r) {
    EXPECT_EQ(CharAt(r, 10), under[r][10][0]) << r;
    EXPECT_EQ(AttrAt(r, 10), 8) << r;
  }
  for (int c = 10; c <= 29; ++c) {
    EXPECT_EQ(CharAt(9, c), under[9][c][0]) << c;
    EXPECT_EQ(AttrAt(9, c), 8) << c;
  }
  EXPECT_EQ(CharAt(4, 10), under[4][10][0]);
  EXPECT_EQ(AttrAt(4, 10), under[4][10][1]);
  EXPECT_EQ(CharAt(9, 30), under[9][30][0]);
  EXPECT_EQ(AttrAt(9, 30), under[9][30][1]);
  // The frame sits one column right and one row up.
  EXPECT_EQ(CharAt(4, 11), 201);
  EXPECT_EQ(CharAt(8, 30), 188);
  EXPECT_EQ(AttrAt(8, 30), 0x13);
  // The cursor goes to (1, 1) of the frame.
  int row, column;
  GetCursor(row, column);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 12);
  ASSERT_EQ(HideWindow(w), 0);
  EXPECT_EQ(WholeScreen(), before);
  GetCursor(row, column);
  EXPECT_EQ(row, 17);
  EXPECT_EQ(column, 3);
  CloseWindow(w);
}

TEST(Window, NoShadowAtTheLeftEdgeOrOnRow24) {
  StartScreenMachine();
  Window a, b, c;
  ASSERT_EQ(CreateWindow(a, 0, 3, 0, 8, 20, FrameSingle, 1, ' ', nullptr), 0);
  ASSERT_EQ(CreateWindow(b, 0, 20, 5, 24, 20, FrameSingle, 1, ' ', nullptr), 0);
  ASSERT_EQ(CreateWindow(c, 0, 20, 5, 23, 20, FrameSingle, 1, ' ', nullptr), 0);
  EXPECT_EQ(a.iShadow, 0);
  EXPECT_EQ(b.iShadow, 0);
  EXPECT_EQ(c.iShadow, 1);
  CloseWindow(a);
  CloseWindow(b);
  CloseWindow(c);
}

TEST(Window, TextWrittenWhileShownSurvivesHideAndShow) {
  StartScreenMachine();
  PaintPattern();
  std::string before = WholeScreen();
  Window w;
  ASSERT_EQ(CreateWindow(w, 2, 6, 6, 12, 40, FrameSingle, 1, ' ', nullptr), 0);
  ASSERT_EQ(ShowWindow(w), 0);
  ASSERT_EQ(PrintInWindow(w, "shown text", 2, 3, 0x4E), 0);
  EXPECT_EQ(CharAt(8, 6 + 1 + 3), 's');
  std::string shown = WholeScreen();
  ASSERT_EQ(HideWindow(w), 0);
  EXPECT_EQ(WholeScreen(), before);
  ASSERT_EQ(ShowWindow(w), 0);
  EXPECT_EQ(WholeScreen(), shown);
  CloseWindow(w);
  EXPECT_EQ(WholeScreen(), before);
}

TEST(Window, TitleIsCentredOnlyWhenShorterThanWidthPlusShadow) {
  struct Case {
    int iShadow;
    const char* pTitle;
    int iColumn;  // screen column of the first title character, -1 none
  } cases[] = {
      // W = 11 (columns 10..20).
      {0, "abc", 10 + (11 - 3) / 2},
      {0, "abcdefghij", 10},       // 10 < 11
      {0, "abcdefghijk", -1},      // 11 = W: left out
      // 11 < W + 1 = 12: drawn from the rectangle's corner, whose first cell
      // the shadow then covers with the screen underneath.
      {1, "xabcdefghij", 10 + 1},
      {1, "abcdefghijkl", -1},     // 12 = W + shadow
  };
  for (const Case& c : cases) {
    StartScreenMachine();
    Window w;
    ASSERT_EQ(CreateWindow(w, 0, 3, 10, 8, 20, FrameSingle, c.iShadow, ' ', c.pTitle), 0);
    ASSERT_EQ(ShowWindow(w), 0);
    std::string row = ScreenRowText(3);
    if (c.iColumn < 0) {
      EXPECT_EQ(row.find('a'), std::string::npos) << c.pTitle;
    } else {
      EXPECT_EQ(CharAt(3, c.iColumn), 'a') << c.pTitle << " shadow " << c.iShadow;
      EXPECT_EQ(AttrAt(3, c.iColumn), 0x1E);
    }
    CloseWindow(w);
  }
}

TEST(Window, PrintInWindowEdgesShownAndHidden) {
  StartScreenMachine();
  Window w;  // columns 10..20, rows 3..6, no shadow
  ASSERT_EQ(CreateWindow(w, 0, 3, 10, 6, 20, FrameSingle, 0, ' ', nullptr), 0);
  // Hidden: runs on into the next buffer row.
  ASSERT_EQ(PrintInWindow(w, "0123456789AB", 1, 5, 0x30), 0);
  EXPECT_EQ(PrintInWindow(w, "x", 4, 0, 0x30), 1);  // at cell H x W
  EXPECT_EQ(PrintInWindow(w, "tail-cut", 3, 8, 0x30), 0);  // cut at the buffer end
  ASSERT_EQ(ShowWindow(w), 0);
  EXPECT_EQ(RowChars(4).substr(15, 6), "012345");
  EXPECT_EQ(RowChars(5).substr(10, 6), "6789AB");
  EXPECT_EQ(RowChars(6).substr(18, 3), "tai");
  EXPECT_EQ(CharAt(7, 10), ' ');
  // Shown: cut before the right frame column; room 0 writes nothing.
  const char* text = "abcdefghijklmnop";
  EXPECT_EQ(PrintInWindow(w, text, 2, 5, 0x31), 0);
  EXPECT_EQ(RowChars(5).substr(15, 6), "abcde\xb3");
  EXPECT_STREQ(text, "abcdefghijklmnop");
  EXPECT_EQ(PrintInWindow(w, "zz", 2, 10, 0x31), 0);  // column 20 = the frame: room 0
  EXPECT_EQ(CharAt(5, 20), 179);
  EXPECT_EQ(PrintInWindow(w, "zz", 2, 11, 0x31), 1);  // beyond right
  EXPECT_EQ(PrintInWindow(w, "zz", 4, 0, 0x31), 1);   // below bottom
  // Attribute 0: (character, attribute) pairs.
  const char pairs[] = {'P', 0x41, 'Q', 0x42, 0};
  EXPECT_EQ(PrintInWindow(w, pairs, 1, 1, 0), 0);
  EXPECT_EQ(CharAt(4, 12), 'Q');
  EXPECT_EQ(AttrAt(4, 12), 0x42);
  CloseWindow(w);
}

TEST(Window, ClearWindowShownKeepsFrameTitleAndShadow) {
  StartScreenMachine();
  Window w;
  ASSERT_EQ(CreateWindow(w, 3, 5, 5, 10, 25, FrameDouble, 1, '.', "T"), 0);
  ASSERT_EQ(ShowWindow(w), 0);
  PrintInWindow(w, "text", 2, 2, 0x70);
  std::string frameRow = ScreenRowText(5);
  uint8_t shadowAttr = AttrAt(7, 5);
  ClearWindow(w);
  EXPECT_EQ(ScreenRowText(5), frameRow);
  EXPECT_EQ(AttrAt(7, 5), shadowAttr);
  EXPECT_EQ(CharAt(7, 6), 186);
  for (int c = 7; c <= 24; ++c) {
    EXPECT_EQ(CharAt(7, c), ' ') << c;
    EXPECT_EQ(AttrAt(7, c), 0x16) << c;
  }
  EXPECT_EQ(CharAt(9, 7), 205);
  CloseWindow(w);

  // Hidden: the image is refilled and reframed; the title, drawn only at
  // creation, goes with the text.
  Window h;
  ASSERT_EQ(CreateWindow(h, 3, 5, 5, 10, 25, FrameDouble, 0, '.', "T"), 0);
  PrintInWindow(h, "text", 2, 2, 0x70);
  ClearWindow(h);
  ASSERT_EQ(ShowWindow(h), 0);
  EXPECT_EQ(ScreenRowText(5).find('T'), std::string::npos);
  EXPECT_EQ(CharAt(5, 15), 205);
  EXPECT_EQ(AttrAt(5, 15), 0x17);
  EXPECT_EQ(CharAt(7, 7), '.');
  EXPECT_EQ(AttrAt(7, 7), 0x16);
  EXPECT_EQ(CharAt(10, 25), 188);
  CloseWindow(h);
}

// PrintInWindow counts from the frame's corner (one column right of the
// shadow), PutWindowCell from the rectangle's corner.
TEST(Window, TwoOriginsOnAShadowedWindow) {
  StartScreenMachine();
  Window w;  // rows 4..9, columns 10..30, shadow: the frame starts at column 11
  ASSERT_EQ(CreateWindow(w, 0, 4, 10, 9, 30, FrameSingle, 1, '.', nullptr), 0);
  PrintInWindow(w, "Q", 2, 3, 0x4E);
  PutWindowCell(w, 'P', 2, 3, 0x4F);
  PutWindowCell(w, 0, 3, 3, 0x5F);  // attribute only
  PutWindowCell(w, 'R', 3, 5, 0);   // attribute 0 is stored as 0
  ASSERT_EQ(ShowWindow(w), 0);
  struct Case {
    int iRow, iColumn;
    uint8_t cChar, iAttr;
  } cases[] = {
      {6, 14, 'Q', 0x4E}, {6, 13, 'P', 0x4F}, {7, 13, '.', 0x5F}, {7, 15, 'R', 0x00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharAt(c.iRow, c.iColumn), c.cChar) << c.iRow << "," << c.iColumn;
    EXPECT_EQ(AttrAt(c.iRow, c.iColumn), c.iAttr) << c.iRow << "," << c.iColumn;
  }
  CloseWindow(w);
}

TEST(Window, CursorPlacementAndScreenToWindow) {
  StartScreenMachine();
  Window w;
  ASSERT_EQ(CreateWindow(w, 0, 4, 10, 9, 30, FrameSingle, 1, ' ', nullptr), 0);
  EXPECT_EQ(PlaceCursorInWindow(w, 1, 1), 1);  // hidden
  ASSERT_EQ(ShowWindow(w), 0);
  struct Case {
    int iRow, iColumn, iResult, iScreenRow, iScreenColumn;
  } cases[] = {
      {2, 3, 0, 6, 14}, {4, 18, 0, 8, 29}, {5, 0, 1, 0, 0}, {0, 19, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SetCursorPosition(0, 0);
    EXPECT_EQ(PlaceCursorInWindow(w, c.iRow, c.iColumn), c.iResult) << c.iRow << "," << c.iColumn;
    int row, column;
    GetCursor(row, column);
    EXPECT_EQ(row, c.iScreenRow);
    EXPECT_EQ(column, c.iScreenColumn);
  }
  int row = 6, column = 12;
  ScreenToWindow(w, row, column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 2);
  row = 10;
  column = 12;
  ScreenToWindow(w, row, column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  CloseWindow(w);
}

TEST(Window, OutOfMemoryLeavesTheScreenAlone) {
  StartScreenMachine();
  PaintPattern();
  std::string before = WholeScreen();
  Window w;
  SetAllocationFailure(1);
  EXPECT_EQ(CreateWindow(w, 0, 2, 2, 8, 30, FrameSingle, 1, ' ', nullptr), 1);
  EXPECT_EQ(ShowWindow(w), 1);  // a dead descriptor is refused
  ASSERT_EQ(CreateWindow(w, 0, 2, 2, 8, 30, FrameSingle, 1, ' ', nullptr), 0);
  SetAllocationFailure(1);
  EXPECT_EQ(ShowWindow(w), 1);
  EXPECT_EQ(WholeScreen(), before);
  ASSERT_EQ(ShowWindow(w), 0);
  std::string shown = WholeScreen();
  SetAllocationFailure(1);
  EXPECT_EQ(HideWindow(w), 1);
  EXPECT_EQ(WholeScreen(), shown);
  EXPECT_EQ(w.bShown, 1);
  CloseWindow(w);
  EXPECT_EQ(WholeScreen(), before);
}

TEST(Window, ReleaseLeavesTheImageAndWindowsPastTheScreenAreClipped) {
  StartScreenMachine();
  Window w;
  ASSERT_EQ(CreateWindow(w, 0, 1, 1, 3, 20, FrameSingle, 0, ' ', "Kept"), 0);
  ASSERT_EQ(ShowWindow(w), 0);
  ReleaseWindow(w);
  EXPECT_EQ(w.pBuffer, nullptr);
  EXPECT_NE(ScreenRowText(1).find("Kept"), std::string::npos);

  StartScreenMachine();
  PaintPattern();
  std::string before = WholeScreen();
  VideoSnapshot s1;
  TakeSnapshot(s1);
  Window past;
  ASSERT_EQ(CreateWindow(past, 0, 20, 70, 30, 90, FrameSingle, 1, ' ', nullptr), 0);
  ASSERT_EQ(ShowWindow(past), 0);
  EXPECT_EQ(CharAt(20, 71), 218);
  VideoSnapshot s2;
  TakeSnapshot(s2);
  EXPECT_EQ(memcmp(s1.caColour + 4000, s2.caColour + 4000, sizeof s1.caColour - 4000), 0);
  CloseWindow(past);
  EXPECT_EQ(WholeScreen(), before);
}

// With a shadow, a window of one row or one column has no room for its
// frame: what of the frame falls off the image is dropped, and in one column
// the right-hand cells land on the next row's cell.
TEST(Window, ShadowedWindowOfOneRowOrOneColumnKeepsWhatFitsOfItsFrame) {
  struct Case {
    int iBottom, iRight;
    std::vector<uint8_t> cells;  // the hidden image, (character, attribute) pairs
  } cases[] = {
      {3, 5, {'.', 8, 218, 0x11, 196, 0x11, 191, 0x11}},
      {6, 2, {191, 0x11, 179, 0x11, 179, 0x11, 192, 0x11}},
      {5, 2, {191, 0x11, 217, 0x11, 192, 0x11}},
  };
  for (const Case& c : cases) {
    StartScreenMachine();
    Window w;
    ASSERT_EQ(CreateWindow(w, 0, 3, 2, c.iBottom, c.iRight, FrameSingle, 1, '.', nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(w.pBuffer, w.pBuffer + c.cells.size()), c.cells) << c.iBottom << "," << c.iRight;
    CloseWindow(w);
  }
}

}  // namespace
