/*
 * Checks the text-mode screen routines against a private PC image instead of real video memory.
 * Each test starts a machine, calls a writer or service, and reads the result back from the cells,
 * the BIOS data or the mouse driver's counters. The tests share global state such as gVideoState
 * and the image, so the machine is started before anything is poked or drawn. A change to the
 * interrupt vector or BIOS rows takes effect only when DetectVideo runs again.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/allocator.h"
#include "platform/display/display.h"
#include "platform/display/headless/scripted_operator.h"
#include "platform/display/screen_dump.h"
#include "screen/screen_machine_test_support.h"

namespace {

TEST(DetectVideo, ColourAndMonochromeMachines) {
  struct Case {
    bool bMono;
    int iAdapter, iMonitor;
    uint16_t iSegment;
    int iMode;
  } cases[] = {
      {false, AdapterVga, MonitorAnalogColour, 0xB800, 3},
      {true, AdapterMda, MonitorMonochrome, 0xB000, 7},
  };
  for (const Case& c : cases) {
    StartScreenMachine(c.bMono);
    // The -1 start values match no expected class, so a result that was never stored fails the
    // test.
    int16_t adapter = -1, monitor = -1;
    DetectVideo(adapter, monitor);
    EXPECT_EQ(adapter, c.iAdapter) << c.bMono;
    EXPECT_EQ(monitor, c.iMonitor) << c.bMono;
    EXPECT_EQ(gVideoState.iSegment, c.iSegment);
    EXPECT_EQ(gVideoState.iMode, c.iMode);
    EXPECT_EQ(gVideoState.iColumns, 80);
    EXPECT_EQ(gVideoState.iRows, 25);
    EXPECT_EQ(gVideoState.bSnow, 0);
    EXPECT_EQ(gVideoState.bMouseDriver, 1);
  }
}

TEST(DetectVideo, RowsFromBiosDataOnVgaAndIretMouseVectorCountsAsAbsent) {
  StartScreenMachine();
  // The BIOS byte holds the row count less one, so 49 must give 50 rows.
  PokeByte(BdaRowsMinusOne, 49);
  SetInterruptVector(0x33, 0x0070, 0x0010);
  // The vector points at linear address 0x710, and 0xCF is the IRET opcode: a handler that returns
  // at once is no mouse driver. A null vector, set further down, must count as absent too.
  PokeByte(LinearAddress(0x0070, 0x0010), 0xCF);
  int16_t adapter, monitor;
  DetectVideo(adapter, monitor);
  EXPECT_EQ(gVideoState.iRows, 50);
  EXPECT_EQ(gVideoState.bMouseDriver, 0);
  SetInterruptVector(0x33, 0, 0);
  DetectVideo(adapter, monitor);
  EXPECT_EQ(gVideoState.bMouseDriver, 0);
  // A monochrome adapter always has 25 rows.
  StartScreenMachine(true);
  PokeByte(BdaRowsMinusOne, 42);
  DetectVideo(adapter, monitor);
  EXPECT_EQ(gVideoState.iRows, 25);
}

TEST(AddressedWriters, PutCellAndFillRectKeepWhatTheirZeroArgumentKeeps) {
  StartScreenMachine();
  gVideoState.bSnow = 1;  // the retrace waits of a CGA must end too
  PutCell(3, 4, 'x', 0x1E);
  PutCell(3, 4, 'y', 0);  // character only
  EXPECT_EQ(CharAt(3, 4), 'y');
  EXPECT_EQ(AttrAt(3, 4), 0x1E);
  FillRect(3, 4, 1, 1, 0, 0x4F);  // attribute only
  EXPECT_EQ(CharAt(3, 4), 'y');
  EXPECT_EQ(AttrAt(3, 4), 0x4F);
}

// Expected extents are inclusive: column 70 with width 3 ends at 72. Height 9 from row 22 would
// reach row 30 and width 9 from column 75 would reach 83, so both stop at the edge.
TEST(AddressedWriters, FillRectZeroHeightOrWidthRunsToTheScreenEdge) {
  struct Case {
    int iRow, iColumn, iHeight, iWidth;
    int iLastRow, iLastColumn;  // inclusive extent expected
  } cases[] = {
      {20, 70, 0, 3, 24, 72},
      {20, 70, 2, 0, 21, 79},
      {20, 70, 0, 0, 24, 79},
      {20, 70, -5, -1, 24, 79},
      {22, 75, 9, 9, 24, 79},  // runs past the screen: clipped
  };
  for (const Case& c : cases) {
    StartScreenMachine();
    VideoSnapshot before;
    TakeSnapshot(before);
    FillRect(c.iRow, c.iColumn, c.iHeight, c.iWidth, '#', 0x2A);
    // Visits the whole screen, so a fill that is too large fails as surely as one that is too
    // small.
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) {
        bool inside = r >= c.iRow && r <= c.iLastRow && col >= c.iColumn && col <= c.iLastColumn;
        EXPECT_EQ(CharAt(r, col), inside ? '#' : ' ') << c.iRow << "," << c.iHeight << "," << c.iWidth << " at " << r
                                                         << "," << col;
      }
    }
    // Nothing beyond the visible page changed.
    VideoSnapshot after;
    TakeSnapshot(after);
    // The visible cells take 80 * 25 * 2 = 4000 bytes; the comparison starts right after them.
    EXPECT_EQ(memcmp(before.caColour + 4000, after.caColour + 4000, sizeof before.caColour - 4000), 0);
  }
}

TEST(AddressedWriters, PutStringDirectionsPairsAndClipping) {
  StartScreenMachine();
  PutString(2, 78, 0, "abcd", 0x1F);  // rightwards, clipped at the row end
  EXPECT_EQ(CharAt(2, 78), 'a');
  EXPECT_EQ(CharAt(2, 79), 'b');
  // Without clipping, 'c' would wrap round to the start of the next row.
  EXPECT_EQ(CharAt(3, 0), ' ');
  PutString(22, 5, 1, "xyzw", 0x1F);  // downwards, clipped at the last row
  EXPECT_EQ(CharAt(22, 5), 'x');
  // Rows 22, 23 and 24 take x, y and z; 'w' would fall on row 25 and is dropped.
  EXPECT_EQ(CharAt(24, 5), 'z');
  EXPECT_EQ(AttrAt(24, 5), 0x1F);
  // Attribute 0: (character, attribute) pairs up to a pair whose character is 0.
  const char pairs[] = {'P', 0x41, 'Q', 0x42, 0, 0x43, 'R', 0x44, 0};
  PutString(5, 0, 0, pairs, 0);
  EXPECT_EQ(CharAt(5, 0), 'P');
  EXPECT_EQ(AttrAt(5, 0), 0x41);
  EXPECT_EQ(CharAt(5, 1), 'Q');
  EXPECT_EQ(AttrAt(5, 1), 0x42);
  EXPECT_EQ(CharAt(5, 2), ' ');
  EXPECT_EQ(AttrAt(5, 2), 0x07);
}

TEST(AddressedWriters, PageFromVideoStateMovesBy4096Bytes) {
  StartScreenMachine();
  gVideoState.iPage = 1;
  PutCell(0, 0, 'p', 0x30);
  EXPECT_EQ(PeekByte(LinearAddress(ColourVideoSegment, 4096)), 'p');
  EXPECT_EQ(CharAt(0, 0), ' ');
  // The fixed 80-column family always writes page 0.
  PutTextAt(0, 0, "q", 0x30);
  // gVideoState.iPage is still 1 here, so a writer that followed it would leave this cell blank.
  EXPECT_EQ(CharAt(0, 0), 'q');
}

// The addressed writers hide the pointer through the driver whenever one is
// installed; the fixed 80-column writers and the scroll only when the mouse
// is in use. Every hide is matched by a show.
TEST(MousePointer, EachFamilyHidesItUnderItsOwnRule) {
  struct Writer {
    const char* pName;
    bool bAddressed;
    void (*run)();
  } writers[] = {
      {"PutCell", true, [] { PutCell(1, 1, 'c', 0x07); }},
      {"PutString", true, [] { PutString(1, 1, 0, "ab", 0x07); }},
      {"FillRect", true, [] { FillRect(1, 1, 2, 2, '#', 0x07); }},
      {"PutTextAt", false, [] { PutTextAt(1, 1, "ab", 0x07); }},
      {"SaveRect", false, [] { uint8_t cells[8]; SaveRect(cells, ScreenRect{1, 1, 2, 2}); }},
      {"RestoreRect", false, [] { uint8_t cells[8] = {}; RestoreRect(cells, ScreenRect{1, 1, 2, 2}); }},
      {"ScrollRect", false, [] { ScrollRect(1, 0x07, ScreenRect{1, 1, 5, 5}, 1); }},
  };
  for (bool inUse : {false, true}) {
    for (bool driver : {false, true}) {
      StartScreenMachine(false, inUse);
      if (!driver) {
        SetInterruptVector(0x33, 0x0070, 0x0010);
        PokeByte(LinearAddress(0x0070, 0x0010), 0xCF);
        int16_t adapter, monitor;
        // Swapping the vector alone is not enough: the addressed writers go by the bMouseDriver
        // that DetectVideo stores.
        DetectVideo(adapter, monitor);
      }
      for (const Writer& w : writers) {
        // The counters run on from writer to writer, so the hides are compared as a difference and
        // the show count with its value before the call.
        uint32_t hides = MouseDriver().lHides;
        int showCount = MouseDriver().iShowCount;
        w.run();
        // With a driver installed but the mouse not in use, PutCell must hide once and PutTextAt
        // not at all.
        uint32_t expected = (w.bAddressed ? driver : inUse) ? 1 : 0;
        EXPECT_EQ(MouseDriver().lHides - hides, expected) << w.pName << " in use " << inUse << " driver " << driver;
        EXPECT_EQ(MouseDriver().iShowCount, showCount) << w.pName;
      }
    }
  }
}

TEST(FixedWriters, PutTextAtAttributesPairsAndClipping) {
  StartScreenMachine();
  PutTextAt(1, 2, "Hi", 0x5A);
  EXPECT_EQ(ScreenRowText(1).substr(0, 5), "  Hi ");
  EXPECT_EQ(AttrAt(1, 3), 0x5A);
  const char pairs[] = {'a', 0x11, 'b', 0x12, 0};
  PutTextAt(1, 10, pairs, 0);
  EXPECT_EQ(CharAt(1, 11), 'b');
  EXPECT_EQ(AttrAt(1, 11), 0x12);
  std::string wide(100, 'w');
  // Only 10 of the 100 characters fit between column 70 and column 79.
  PutTextAt(4, 70, wide.c_str(), 0x07);  // clipped at the row end
  EXPECT_EQ(CharAt(4, 79), 'w');
  EXPECT_EQ(CharAt(5, 0), ' ');
  PutTextAt(25, 0, "off", 0x07);  // below the screen: nothing
  VideoSnapshot s;
  TakeSnapshot(s);
  // Row 25 would begin at byte 25 * 80 * 2 = 4000.
  EXPECT_NE(s.caColour[4000], 'o');
}

TEST(FixedWriters, MonochromeUsesSegmentB000) {
  StartScreenMachine(true);
  PutTextAt(0, 0, "M", 0x07);
  EXPECT_EQ(PeekByte(LinearAddress(MonoVideoSegment, 0)), 'M');
  EXPECT_EQ(PeekByte(LinearAddress(ColourVideoSegment, 0)), 0);
  // PutCell takes its segment from gVideoState while PutTextAt asks for the mode itself; both must
  // arrive at B000. Offset 2 is the second cell.
  PutCell(0, 1, 'N', 0x70);
  EXPECT_EQ(PeekByte(LinearAddress(MonoVideoSegment, 2)), 'N');
}

TEST(FixedWriters, SaveAndRestoreRectRoundTripAndClip) {
  StartScreenMachine();
  PaintPattern();
  ScreenRect rect{3, 5, 6, 12};
  // Rows 3 to 6 and columns 5 to 12 are 4 by 8 cells. The last one is index 3 * 8 + 7 = 31, at
  // byte 62.
  uint8_t saved[4 * 8 * 2];
  SaveRect(saved, rect);
  EXPECT_EQ(saved[0], CharAt(3, 5));
  EXPECT_EQ(saved[1], AttrAt(3, 5));
  EXPECT_EQ(saved[(3 * 8 + 7) * 2], CharAt(6, 12));
  // Text and attributes are dumped together, so a restore that loses either is noticed.
  std::string before = ScreenDumpText() + ScreenDumpAttributes();
  FillRect(3, 5, 4, 8, '.', 0x07);
  RestoreRect(saved, rect);
  EXPECT_EQ(ScreenDumpText() + ScreenDumpAttributes(), before);

  // A rectangle running past the screen copies only its visible cells.
  ScreenRect past{23, 78, 26, 81};
  uint8_t buffer[4 * 4 * 2];
  // The filler marks the buffer bytes that SaveRect leaves alone.
  memset(buffer, 0xEE, sizeof buffer);
  SaveRect(buffer, past);
  EXPECT_EQ(buffer[0], CharAt(23, 78));
  // Clipping does not close up the rows: they keep the full width of 4 cells, so byte 4 belongs to
  // column 80.
  EXPECT_EQ(buffer[2 * 2], 0xEE);  // column 80 is not on the screen
  VideoSnapshot s1;
  TakeSnapshot(s1);
  RestoreRect(buffer, past);
  VideoSnapshot s2;
  TakeSnapshot(s2);
  // Writing back unchanged cells must alter nothing; a filler byte that reached video memory would
  // show here.
  EXPECT_EQ(memcmp(s1.caColour, s2.caColour, sizeof s1.caColour), 0);
}

TEST(FixedWriters, ScrollRectZeroLinesBlanksAndLinesMove) {
  StartScreenMachine();
  PaintPattern();
  uint8_t below = CharAt(6, 2);
  ScrollRect(1, 0x30, ScreenRect{5, 2, 8, 4}, 1);
  // Scrolling up by one brings the old row 6 into row 5, and the bottom row is blanked with the
  // given attribute.
  EXPECT_EQ(CharAt(5, 2), below);
  EXPECT_EQ(CharAt(8, 2), ' ');
  EXPECT_EQ(AttrAt(8, 2), 0x30);
  ScrollRect(0, 0x40, ScreenRect{5, 2, 8, 4}, 0);
  for (int r = 5; r <= 8; ++r) {
    EXPECT_EQ(CharAt(r, 3), ' ');
    EXPECT_EQ(AttrAt(r, 3), 0x40);
  }
  // Column 5 lies just right of the rectangle, and the pattern contains no spaces.
  EXPECT_NE(CharAt(5, 5), ' ');
}

// The BIOS shape word holds the start line in its high byte and the end line in its low byte. A
// start of 0x20 hides the cursor.
TEST(Cursor, PositionAndShapes) {
  struct Case {
    bool bMono;
    int iShape;
    uint8_t iStart, iEnd;
  } cases[] = {
      {false, 1, 6, 7}, {false, 2, 0, 7}, {false, 0, 0x20, 0},
      {true, 1, 12, 13}, {true, 2, 0, 13}, {true, 3, 0x20, 0},
  };
  for (const Case& c : cases) {
    StartScreenMachine(c.bMono);
    SetCursorShape(c.iShape);
    EXPECT_EQ(PeekByte(BdaCursorShape + 1), c.iStart) << c.bMono << c.iShape;
    EXPECT_EQ(PeekByte(BdaCursorShape), c.iEnd) << c.bMono << c.iShape;
  }
  StartScreenMachine();
  SetCursorPosition(12, 34);
  int row = 0, column = 0;
  GetCursor(row, column);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(column, 34);
  EXPECT_EQ(GetVideoMode(), 3);
  EXPECT_EQ(GetActivePage(), 0);
}

TEST(PollKey, DropsCtrlCAndCtrlBreak) {
  StartScreenMachine();
  uint16_t word = 0xFFFF;
  EXPECT_EQ(PollKey(word), 0);
  // Scan code 0x2E with character 3 is Ctrl-C; the zero word stands for Ctrl-Break.
  InputPushKey(0x2E03);
  InputPushKey(0x0000);
  EXPECT_EQ(PollKey(word), 0);
  // Dropped keys must leave the queue even though the poll reports no key.
  EXPECT_TRUE(InputEmpty());
  InputPushKey(0x2E03);
  InputPushKey(0x1C0D);
  // A single call has to step over the Ctrl-C and return the Enter behind it.
  EXPECT_EQ(PollKey(word), 1);
  EXPECT_EQ(word, 0x1C0D);
  EXPECT_TRUE(InputEmpty());
}

TEST(SmallServices, BeepBlankStringAndLargestFreeBlock) {
  StartScreenMachine();
  ScriptedOperator bells;  // counts the bell
  SetDisplayBackEnd(&bells);
  Beep();
  // The back end is a local object, so it is detached before the test ends.
  SetDisplayBackEnd(nullptr);
  EXPECT_EQ(bells.iBells, 1);
  EXPECT_EQ(CharAt(0, 0), ' ');  // the bell is not a visible character

  char buffer[6];
  memset(buffer, 'x', sizeof buffer);
  BlankString(buffer, 5);
  EXPECT_STREQ(buffer, "     ");

  uint32_t bytes = 0;
  EXPECT_EQ(LargestFreeBlock(bytes), 0);
  // DOS counts memory in paragraphs of 16 bytes, so the size is rounded down to a multiple of 16.
  EXPECT_EQ(bytes, LargestFreeBlockBytes() / 16 * 16);
  EXPECT_GT(bytes, 0u);
  SetMemoryControlBlocksDestroyed(true);
  EXPECT_EQ(LargestFreeBlock(bytes), 7);
  // Put back so that later allocator calls do not see damaged blocks.
  SetMemoryControlBlocksDestroyed(false);
}

}  // namespace
