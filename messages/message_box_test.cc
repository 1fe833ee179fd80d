/*
 * Shows message boxes from a small resource file built for the tests, dismisses them with scripted
 * keys and clicks, and checks results, bells, colours and positions. Messages() supplies the
 * items, the fixture writes and opens them, and a ScriptedDisplay made before the call feeds the
 * steps and records a picture before each. Boxes shown without waiting are read straight from the
 * live screen and have to be closed by the test. Most expected positions follow from the box's
 * size, which comes from the widest item and the number of item rows. After a box is gone, screen
 * and free memory are compared with their state before it.
 */
#include "messages/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "forms/hot_key_bar.h"
#include "platform/core/allocator.h"
#include "platform/dos/dos.h"
#include "screen/resource_file.h"
#include "screen/screen_machine_test_support.h"
#include "tests/resource_fixture.h"
#include "tests/scripted_display.h"

namespace {

using Step = ScriptedDisplay::Step;

// These are resource numbers, the keys of the map in Messages().
constexpr int ThreeLines = 1;
constexpr int OkCancel = 2;
constexpr int OneButton = 3;
constexpr int TwelveButtons = 4;
constexpr int LongButton = 5;
constexpr int BarKeys = 6;
constexpr int EmptyButtonFirst = 7;
constexpr int AllKinds = 8;
constexpr int FillIns = 9;
// Not free to choose: statuses 32 and 33 both lead to message 348.
constexpr int StatusShared = 348;

// The lengths matter: the longest text, 35 characters from column 1, gives the box its width.
const std::string Line20 = "Twenty characters ok";
const std::string Line35 = "This line has thirty-five character";
const std::string Line10 = "Ten chars.";

// Each item is row, column, kind and text inside the box. Kind 1 is the default button, kind 2 a
// button whose second character is its hot letter, and 3 and 200 in AllKinds stand for the kinds
// without a meaning of their own.
std::map<int, std::string> Messages() {
  std::vector<FixtureItem> twelve = {{0, 1, 0, "Pick one."}};
  // The buttons xA to xL stand three columns apart, from column 1 to column 34. They differ in the
  // second character, the one that counts as hot letter.
  for (int i = 0; i < 12; ++i) twelve.push_back({1, static_cast<uint8_t>(1 + i * 3), 2, std::string("x") + char('A' + i)});
  return {
      {ThreeLines, ResourcePayload({{0, 1, 0, Line20}, {1, 1, 0, Line35}, {2, 1, 0, Line10}})},
      {OkCancel, ResourcePayload({{0, 1, 0, "Save the changes?"}, {1, 2, 1, " OK "}, {1, 8, 2, " Cancel "}})},
      {OneButton, ResourcePayload({{0, 1, 0, "Done."}, {1, 2, 1, " OK "}})},
      {TwelveButtons, ResourcePayload(twelve)},
      {LongButton, ResourcePayload({{0, 1, 0, "Long."}, {1, 1, 1, " OK "}, {1, 6, 2, " L23456789012345678901234567890"}})},
      {BarKeys, ResourcePayload({})},
      {AllKinds, ResourcePayload({{0, 1, 0, "Plain"}, {0, 7, 3, "Bright"}, {0, 14, 200, "Other"},
                                  {1, 1, 1, " OK "}, {1, 6, 2, " No "}})},
      {EmptyButtonFirst, ResourcePayload({{0, 1, 0, "Empty first."}, {1, 2, 1, ""}, {1, 5, 2, " Cancel "}})},
      {FillIns, ResourcePayload({{0, 1, 0, "Disk %2 of %1: 100%, %3 %"}, {1, 1, 0, "%1%1"}})},
      {StatusShared, ResourcePayload({{0, 1, 0, "Shared by 32 and 33."}})},
  };
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScreenMachine(false, true);
    DosCloseAll();
    pair.WriteResources(Messages());
    ASSERT_EQ(OpenResourceFile(pair.DataPath().c_str()), 0);
    // A pattern instead of a blank screen, so that cells a closed box fails to put back show up in
    // the comparison. The free memory is measured after the resource file is open, which keeps the
    // file's own needs out of the balance.
    PaintPattern();
    TakeSnapshot(before);
    freeBefore = LargestFreeBlockBytes();
  }
  // A failed assertion can leave boxes up. Each close lowers the depth by one, so the loop ends,
  // and the boxes are gone before the resource file is closed.
  void TearDown() override {
    while (MessageBoxDepth() > 0) CloseMessageBox();
    CloseResourceFile();
  }
  // Compares characters and attributes of the whole colour screen. The memory check notices a
  // window or resource buffer that was not freed, as long as it makes the largest free block
  // smaller.
  void ExpectScreenAsBefore() {
    VideoSnapshot now;
    TakeSnapshot(now);
    EXPECT_EQ(std::memcmp(now.caColour, before.caColour, sizeof now.caColour), 0) << "the screen is put back";
    EXPECT_EQ(LargestFreeBlockBytes(), freeBefore) << "nothing is left allocated";
  }
  ResourcePairDir pair;
  VideoSnapshot before;
  uint32_t freeBefore = 0;
};

std::string Text(const std::string& row, int column, size_t length) { return row.substr(column, length); }

// Without buttons Enter is the one way out. Tab, Shift-Tab and Down return early and silently, a
// letter finds no hot letter and rings, and a click off the button row, here row 13, is ignored.
// The result is the selection, which stays 0.
TEST_F(MessageBoxTest, ThreeLineBoxIsCentredAndOnlyEnterClosesIt) {
  ScriptedDisplay display({ScriptedDisplay::Click(12, 30), ScriptedDisplay::Key(WordOf('x')),
                           ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordShiftTab),
                           ScriptedDisplay::Key(WordDown), ScriptedDisplay::Key(WordEnter)});
  EXPECT_EQ(ShowMessageBox(MessageBoxWait, MessageBoxCentred, MessageBoxCentred, 5, 0, ThreeLines, nullptr), 0);
  EXPECT_FALSE(display.bRanOut) << "Enter closed it, nothing before did";
  EXPECT_EQ(display.iBells, 1) << "the letter sounds the bell";
  ASSERT_EQ(display.aScreens.size(), 6u);
  // L 3, W 36, H 4, Wd 37: top 10, left 21, bottom 14, right 58.
  EXPECT_EQ(display.CharIn(0, 10, 21), 218);
  EXPECT_EQ(display.CharIn(0, 10, 58), 191);
  EXPECT_EQ(display.CharIn(0, 14, 21), 192);
  EXPECT_EQ(display.CharIn(0, 14, 58), 217);
  EXPECT_NE(display.CharIn(0, 14, 59), 196) << "nothing right of the frame";
  // An item in column 1 is printed two columns right of the frame's left edge: 21 + 2 = 23.
  EXPECT_EQ(Text(display.RowIn(0, 11), 23, 20), Line20);
  EXPECT_EQ(Text(display.RowIn(0, 12), 23, 35), Line35);
  EXPECT_EQ(Text(display.RowIn(0, 13), 23, 10), Line10);
  EXPECT_EQ(display.AttrIn(0, 11, 23), gRunSettings.caColourTable[9]) << "scheme 5's normal colour";
  // Picture 5 is taken before Enter, after the other five steps.
  EXPECT_EQ(display.RowIn(5, 12), display.RowIn(0, 12)) << "the box stays until Enter";
  EXPECT_EQ(MessageBoxDepth(), 0);
  ExpectScreenAsBefore();
}

// "%1" and "%2" take the texts as they are (marks inside them stay); any
// other "%" and a mark without its text stay in the line; the box is as
// wide as the longest line once filled in.
TEST_F(MessageBoxTest, FillInsTakeTheirPlacesAndWidenTheBox) {
  // The first case fills in both marks and uses the first text twice. In the second the missing
  // text leaves "%2" standing, and the marks inside the inserted text stay too, because inserted
  // text is not scanned again. In the third the empty texts do replace their marks, unlike a null
  // pointer.
  struct Case {
    const char* pFirst;
    const char* pSecond;
    std::string sLine0, sLine1;
  } cases[] = {
      {"A:\\SET", "2", "Disk 2 of A:\\SET: 100%, %3 %", "A:\\SETA:\\SET"},
      {"has %2 and %1", nullptr, "Disk %2 of has %2 and %1: 100%, %3 %", "has %2 and %1has %2 and %1"},
      {"", "", "Disk  of : 100%, %3 %", ""},
  };
  for (const Case& c : cases) {
    ScriptedDisplay display({ScriptedDisplay::Key(WordEnter)});
    EXPECT_EQ(ShowMessageWith(FillIns, c.pFirst, c.pSecond), 0);
    ASSERT_EQ(display.aScreens.size(), 1u);
    // Items start in column 1, hence the + 1. In the first case the longer line has 28 characters:
    // width 29, left edge (79 - 30) / 2 = 24, right edge 24 + 30 = 54.
    int width = static_cast<int>(std::max(c.sLine0.size(), c.sLine1.size())) + 1;
    int left = (79 - (width + 1)) / 2;
    EXPECT_EQ(display.CharIn(0, 10, left), 218) << c.sLine0;
    EXPECT_EQ(display.CharIn(0, 10, left + width + 1), 191) << c.sLine0;
    EXPECT_EQ(Text(display.RowIn(0, 11), left + 2, c.sLine0.size()), c.sLine0);
    // One cell more than the text has to be blank, which shows that the line ends there.
    EXPECT_EQ(Text(display.RowIn(0, 12), left + 2, c.sLine1.size() + 1), c.sLine1 + " ");
    ExpectScreenAsBefore();
  }
}

// OK (default, hot letter O) and Cancel (hot letter C) on the last row of a
// box centred at rows 10-13, columns 30-49: OK at 33-36, Cancel at 39-46.
TEST_F(MessageBoxTest, OkCancelKeysAndClicks) {
  // The result is the index of the chosen button, 0 for OK and 1 for Cancel. Hot letters are
  // compared in upper case, so 'c' and 'C' do the same. Esc is no hot letter and rings like any
  // wrong key, while a click beside the buttons is ignored without a bell.
  struct Case {
    const char* sName;
    std::vector<Step> aSteps;
    int iResult;
    int iBells;
  } cases[] = {
      {"Enter keeps the default", {ScriptedDisplay::Key(WordEnter)}, 0, 0},
      {"Tab moves to Cancel", {ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordEnter)}, 1, 0},
      {"Tab wraps to OK", {ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordEnter)}, 0, 0},
      {"Shift-Tab wraps to Cancel", {ScriptedDisplay::Key(WordShiftTab), ScriptedDisplay::Key(WordEnter)}, 1, 0},
      {"Right then Left", {ScriptedDisplay::Key(WordRight), ScriptedDisplay::Key(WordLeft), ScriptedDisplay::Key(WordEnter)}, 0, 0},
      {"Down", {ScriptedDisplay::Key(WordDown), ScriptedDisplay::Key(WordEnter)}, 1, 0},
      {"Up", {ScriptedDisplay::Key(WordUp), ScriptedDisplay::Key(WordEnter)}, 1, 0},
      {"c chooses Cancel at once", {ScriptedDisplay::Key(WordOf('c'))}, 1, 0},
      {"C chooses Cancel at once", {ScriptedDisplay::Key(WordOf('C'))}, 1, 0},
      {"o after Tab chooses OK", {ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordOf('o'))}, 0, 0},
      {"X rings and stays", {ScriptedDisplay::Key(WordOf('X')), ScriptedDisplay::Key(WordEnter)}, 0, 1},
      {"Esc rings and stays", {ScriptedDisplay::Key(WordEsc), ScriptedDisplay::Key(WordEnter)}, 0, 1},
      {"Esc after Tab keeps Cancel", {ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordEsc), ScriptedDisplay::Key(WordEnter)}, 1, 1},
      {"click on Cancel", {ScriptedDisplay::Click(12, 42)}, 1, 0},
      {"click on Cancel's last cell", {ScriptedDisplay::Click(12, 46)}, 1, 0},
      {"click on OK after Tab", {ScriptedDisplay::Key(WordTab), ScriptedDisplay::Click(12, 33)}, 0, 0},
      {"click one row above", {ScriptedDisplay::Click(11, 42), ScriptedDisplay::Key(WordEnter)}, 0, 0},
      {"click between the buttons", {ScriptedDisplay::Click(12, 38), ScriptedDisplay::Key(WordEnter)}, 0, 0},
      {"click past Cancel", {ScriptedDisplay::Click(12, 47), ScriptedDisplay::Key(WordEnter)}, 0, 0},
  };
  for (const Case& c : cases) {
    for (int shadow : {0, 1}) {
      // With a shadow the box is one row and column larger and one column
      // further left; the buttons stand in the same cells.
      ScriptedDisplay display(c.aSteps);
      // A button's first cell is left edge + item column + shadow + 1. For OK that is 30 + 2 + 0 +
      // 1 = 33 without a shadow and 29 + 2 + 1 + 1 = 33 with one, so the same clicks serve both.
      EXPECT_EQ(ShowMessageBox(MessageBoxWait, 255, 255, 0, shadow, OkCancel, nullptr), c.iResult)
          << c.sName << " shadow " << shadow;
      // The script was long enough: the box closed on one of its steps.
      EXPECT_FALSE(display.bRanOut) << c.sName;
      EXPECT_EQ(display.iBells, c.iBells) << c.sName;
      ExpectScreenAsBefore();
    }
  }
}

// Picture 0 comes from the pass that builds the box, picture 1 from the repainting after Tab. The
// two are separate code and have to agree: the selected button is in one colour from end to end,
// and the others show their hot letter highlighted.
TEST_F(MessageBoxTest, ButtonsAreRepaintedInTheirColours) {
  const uint8_t normal = gRunSettings.caColourTable[0];
  const uint8_t highlight = gRunSettings.caColourTable[1];
  const uint8_t selected = gRunSettings.caColourTable[12];
  ScriptedDisplay display({ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordEnter)});
  EXPECT_EQ(ShowMessageBox(MessageBoxWait, 255, 255, 0, 0, OkCancel, nullptr), 1);
  ASSERT_EQ(display.aScreens.size(), 2u);
  EXPECT_EQ(Text(display.RowIn(0, 12), 33, 4), " OK ");
  EXPECT_EQ(Text(display.RowIn(0, 12), 39, 8), " Cancel ");
  struct Cell {
    size_t iSnapshot;
    int iColumn;
    uint8_t iAttribute;
  } cells[] = {
      // As painted: OK selected, Cancel normal with its hot letter.
      {0, 33, selected}, {0, 36, selected}, {0, 39, normal}, {0, 40, highlight}, {0, 41, normal},
      // After Tab: OK normal with O highlighted, Cancel selected throughout.
      {1, 33, normal}, {1, 34, highlight}, {1, 35, normal}, {1, 39, selected}, {1, 40, selected}, {1, 46, selected},
  };
  for (const Cell& cell : cells)
    EXPECT_EQ(display.AttrIn(cell.iSnapshot, 12, cell.iColumn), cell.iAttribute)
        << "snapshot " << cell.iSnapshot << " column " << cell.iColumn;
}

// With one button, any key but Enter is dropped before the search for hot letters. So 'o' does not
// choose OK, and neither 'x' nor Esc rings.
TEST_F(MessageBoxTest, OneButtonIgnoresEverythingButEnterAndItsClick) {
  struct Case {
    std::vector<Step> aSteps;
  } cases[] = {
      {{ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordRight), ScriptedDisplay::Key(WordOf('o')),
        ScriptedDisplay::Key(WordOf('x')), ScriptedDisplay::Key(WordEsc), ScriptedDisplay::Key(WordEnter)}},
      {{ScriptedDisplay::Click(12, 40)}},
      {{ScriptedDisplay::Click(12, 43), ScriptedDisplay::Key(WordEnter)}},
  };
  for (const Case& c : cases) {
    ScriptedDisplay display(c.aSteps);
    // Box rows 10-13, columns 36-43 (W 6, Wd 7): OK at 39..42.
    EXPECT_EQ(ShowMessageBox(MessageBoxWait, 255, 255, 5, 0, OneButton, nullptr), 0);
    EXPECT_EQ(display.iBells, 0);
    EXPECT_FALSE(display.bRanOut);
    // iNext counts the steps used. If an earlier step had closed the box, it would be smaller than
    // the script.
    EXPECT_EQ(display.iNext, c.aSteps.size()) << "closed by its last step";
  }
}

// A button with an empty text still takes the first record, and the list of
// buttons ends there: the box behaves as one without buttons. Box rows
// 10-13, columns 32-46; Cancel is painted at 38..45 on row 12.
TEST_F(MessageBoxTest, AnEmptyButtonEndsTheListOfButtons) {
  struct Case {
    const char* sName;
    std::vector<Step> aSteps;
    int iBells;
  } cases[] = {
      {"C is no hot letter", {ScriptedDisplay::Key(WordOf('c')), ScriptedDisplay::Key(WordEnter)}, 1},
      {"Tab moves nowhere", {ScriptedDisplay::Key(WordTab), ScriptedDisplay::Key(WordShiftTab), ScriptedDisplay::Key(WordEnter)}, 0},
      {"a click on Cancel hits no button", {ScriptedDisplay::Click(12, 40), ScriptedDisplay::Key(WordEnter)}, 0},
  };
  for (const Case& c : cases) {
    ScriptedDisplay display(c.aSteps);
    EXPECT_EQ(ShowMessageBox(MessageBoxWait, 255, 255, 5, 0, EmptyButtonFirst, nullptr), 0) << c.sName;
    ASSERT_FALSE(display.aScreens.empty());
    EXPECT_EQ(Text(display.RowIn(0, 12), 38, 8), " Cancel ") << c.sName;
    EXPECT_EQ(display.iBells, c.iBells) << c.sName;
    EXPECT_EQ(display.iNext, c.aSteps.size()) << c.sName << ": only Enter closed it";
    EXPECT_FALSE(display.bRanOut) << c.sName;
    ExpectScreenAsBefore();
  }
}

// Each scheme's normal, highlight and selected colours, and attribute 15 for
// kinds other than 0, 1 and 2. Box at (2, 2): the first row's items at
// columns 4, 10 and 17 of row 3, OK at 4 and No at 9 (hot letter at 10) on
// row 4.
TEST_F(MessageBoxTest, KindsTakeTheirSchemesColours) {
  struct Case {
    int iScheme;
    int iNormal, iHighlight, iSelected;  // colour-table bytes, -1 for attribute 15
  } cases[] = {{0, 0, 1, 12},  {1, 2, 3, 12},   {2, 4, 5, 12},  {3, 6, 7, 12},  {4, 8, 5, 12},
               {5, 9, 9, 14},  {6, 10, 10, 12}, {7, 11, 5, 12}, {9, -1, -1, 12}};
  auto colour = [](int byte) { return byte < 0 ? uint8_t{15} : gRunSettings.caColourTable[byte]; };
  for (const Case& c : cases) {
    // The box does not wait, so its colours can be read from the live screen until CloseMessageBox
    // takes it away.
    ASSERT_EQ(ShowMessageBox(MessageBoxShowOnly, 2, 2, c.iScheme, 0, AllKinds, nullptr), 0);
    struct Cell {
      int iRow, iColumn;
      uint8_t iAttribute;
    } cells[] = {
        {3, 4, colour(c.iNormal)},  {3, 10, 15},
        {3, 17, 15},                {4, 4, colour(c.iSelected)},
        {4, 7, colour(c.iSelected)}, {4, 9, colour(c.iNormal)},
        {4, 10, colour(c.iHighlight)}, {4, 11, colour(c.iNormal)},
    };
    for (const Cell& cell : cells)
      EXPECT_EQ(AttrAt(cell.iRow, cell.iColumn), cell.iAttribute)
          << "scheme " << c.iScheme << " at " << cell.iRow << "," << cell.iColumn;
    // The items end up in columns 4, 10 and 17, and the frame's fill gives the blanks between
    // them; together they are 18 cells.
    EXPECT_EQ(RowChars(3).substr(4, 18), "Plain Bright Other");
    CloseMessageBox();
    ExpectScreenAsBefore();
  }
}

// The box of ThreeLines is 4 rows high and 37 columns wide beyond its corner, and an explicit
// corner is refused when its bottom passes row 22 or its right edge column 78. Column 230 checks
// the sum as a whole number: 230 + 37 = 267 would become 11 in a byte and seem to fit.
TEST_F(MessageBoxTest, ExplicitPlacementMustFit) {
  struct Case {
    uint8_t iRow, iColumn;
    int iResult;
  } cases[] = {
      {20, 10, MessageBoxTooLarge},  // 20 + 4 > 22
      {18, 10, 0},                   // 18 + 4 = 22
      {5, 42, MessageBoxTooLarge},   // 42 + 37 > 78
      {5, 41, 0},
      {200, 10, MessageBoxTooLarge},  // far past the screen: refused as well
      {5, 230, MessageBoxTooLarge},
      {255, 60, 0},  // 255 in either centres the whole box, the other is not used
      {20, 255, 0},
  };
  for (const Case& c : cases) {
    ScriptedDisplay display;
    EXPECT_EQ(ShowMessageBox(MessageBoxShowOnly, c.iRow, c.iColumn, 5, 0, ThreeLines, nullptr), c.iResult)
        << int(c.iRow) << "," << int(c.iColumn);
    if (c.iResult == 0) {
      bool centred = c.iRow == 255 || c.iColumn == 255;
      // 10 and 21 are the centred corner of this box: (24 - 4) / 2 and (79 - 37) / 2.
      int top = centred ? 10 : c.iRow, left = centred ? 21 : c.iColumn;
      EXPECT_EQ(MessageBoxDepth(), 1);
      EXPECT_EQ(CharAt(top, left), 218) << int(c.iRow) << "," << int(c.iColumn);
      EXPECT_EQ(CharAt(top + 4, left + 37), 217);
      CloseMessageBox();
    }
    // Holds for both outcomes: a refused box takes no slot, and an accepted one has just been
    // closed.
    EXPECT_EQ(MessageBoxDepth(), 0);
    EXPECT_TRUE(display.aScreens.empty()) << "nothing waits";
    ExpectScreenAsBefore();
  }
}

TEST_F(MessageBoxTest, TheButtonTableHoldsTenButtonsOf27Characters) {
  {
    // The eleventh and twelfth buttons are painted but not buttons.
    ScriptedDisplay display({ScriptedDisplay::Key(WordOf('k')), ScriptedDisplay::Key(WordOf('J'))});
    // 'k' belongs to the eleventh button, which has no record, so it rings and the box stays. 'J'
    // belongs to the tenth, index 9, and closes it.
    EXPECT_EQ(ShowMessageBox(MessageBoxWait, 255, 255, 5, 0, TwelveButtons, nullptr), 9);
    EXPECT_EQ(display.iBells, 1);
    EXPECT_NE(display.RowIn(0, 12).find("xK xL"), std::string::npos) << display.RowIn(0, 12);
  }
  {
    // From index 0, nine Tabs reach index 9 and the tenth goes back to 0.
    std::vector<Step> tabs(10, ScriptedDisplay::Key(WordTab));
    tabs.push_back(ScriptedDisplay::Key(WordEnter));
    ScriptedDisplay display(tabs);
    EXPECT_EQ(ShowMessageBox(MessageBoxWait, 255, 255, 5, 0, TwelveButtons, nullptr), 0) << "ten Tabs wrap";
  }
  // The long button: box columns 20-58, its text from column 27 for 31
  // cells; the table keeps 27 of them (27..53).
  for (int column : {53, 54}) {
    // The recorded text ends at 27 + 27 - 1 = 53. A click there chooses button 1 in one step; one
    // cell further the text is still painted but hits nothing, so Enter is needed and the result
    // is 0.
    ScriptedDisplay display({ScriptedDisplay::Click(12, column), ScriptedDisplay::Key(WordEnter)});
    EXPECT_EQ(ShowMessageBox(MessageBoxWait, 255, 255, 5, 0, LongButton, nullptr), column == 53 ? 1 : 0);
    EXPECT_EQ(display.iNext, column == 53 ? 1u : 2u);
  }
  ExpectScreenAsBefore();
}

// The rule changes after 32: 32 + 316 and 33 + 315 are both 348, and 34 goes on with 349. The
// negative statuses have numbers of their own.
TEST_F(MessageBoxTest, StatusesMapToTheirMessages) {
  struct Case {
    int iStatus, iMessage;
  } cases[] = {{-2, 314}, {-1, 315}, {0, 316}, {1, 317}, {20, 336}, {32, 348}, {33, 348}, {34, 349}, {73, 388}, {84, 399}};
  for (const Case& c : cases) EXPECT_EQ(StatusMessageNumber(c.iStatus), c.iMessage) << c.iStatus;
  for (int status : {32, 33}) {
    ScriptedDisplay display({ScriptedDisplay::Key(WordEnter)});
    EXPECT_EQ(ShowStatusMessage(status), 0);
    ASSERT_EQ(display.aScreens.size(), 1u);
    // A box of one line has height 2, so it runs from row 11 to row 13 with its text on row 12.
    EXPECT_NE(display.RowIn(0, 12).find("Shared by 32 and 33."), std::string::npos) << status;
  }
}

// Four boxes can raise the depth, and the fifth slot is the spare one. The boxes start on rows 1,
// 5, 9 and 13 and are four rows high with their frames, so they do not cover each other.
TEST_F(MessageBoxTest, TypeOneBoxesStackAndAFullStackClosesItsOwnBox) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(ShowMessageBox(MessageBoxShowOnly, static_cast<uint8_t>(1 + i * 4), 2, 5, 0, OneButton, nullptr), 0);
    EXPECT_EQ(MessageBoxDepth(), i + 1);
  }
  {
    // A fifth box on a full stack waits in the spare slot and removes
    // itself, not the fourth box.
    ScriptedDisplay display({ScriptedDisplay::Key(WordEnter)});
    EXPECT_EQ(ShowMessage(ThreeLines), 0);
    EXPECT_EQ(MessageBoxDepth(), 4);
    EXPECT_EQ(CharAt(13, 2), 218) << "the fourth box is still up";
    // The snapshot stores character and attribute in pairs, so the cell's character is at (row *
    // 80 + column) * 2. Column 21 is clear of the stacked boxes, which end in column 9.
    EXPECT_EQ(CharAt(10, 21), before.caColour[(10 * 80 + 21) * 2]) << "the fifth is gone";
  }
  for (int i = 0; i < 4; ++i) CloseMessageBox();
  EXPECT_EQ(MessageBoxDepth(), 0);
  CloseMessageBox();  // nothing left to close
  ExpectScreenAsBefore();
}

// Passing a table makes ShowMessage choose the dimming type. The bar is dimmed before the first
// key is read and restored before the box closes, so the dimmed colours are seen in the picture
// and the normal ones on the live screen afterwards.
TEST_F(MessageBoxTest, TypeTwoDimsTheBarWhileItWaits) {
  HotKeyTable table;
  ASSERT_EQ(LoadHotKeys(BarKeys, &table), 0);
  PaintHotKeyBar(&table);
  // Entry 3 colours the key names of the bar; dimming gives those cells the colour of entry 2.
  const uint8_t body = gRunSettings.caColourTable[2];
  const uint8_t frame = gRunSettings.caColourTable[3];
  ASSERT_EQ(AttrAt(0, 1), frame);
  ScriptedDisplay display({ScriptedDisplay::Key(WordEnter)});
  EXPECT_EQ(ShowMessage(ThreeLines, &table), 0);
  ASSERT_EQ(display.aScreens.size(), 1u);
  EXPECT_EQ(display.AttrIn(0, 0, 1), body) << "F1 dimmed while the box waits";
  EXPECT_EQ(display.AttrIn(0, 0, 9), body);
  EXPECT_EQ(AttrAt(0, 1), frame) << "and bright again after";
  EXPECT_EQ(AttrAt(0, 9), frame);
  CloseHotKeyBar();
  ExpectScreenAsBefore();
}

// Each allocation a box takes fails in turn: the resource buffer (result 2
// with the reader's own line), then the window's buffer and the one
// ShowWindow needs. A box that is not on the screen never waits for a key
// nobody could know to press; a type 1 box keeps its slot, closed as nothing.
TEST_F(MessageBoxTest, ABoxWithoutMemoryForItsWindowDoesNotWait) {
  // A run that succeeds counts the allocations first. The checks below rely on there being three
  // in the order given above; if a box takes more or fewer, the assertion stops the test before
  // they mislead.
  uint64_t start = AllocationCount();
  ASSERT_EQ(ShowMessageBox(MessageBoxShowOnly, MessageBoxCentred, MessageBoxCentred, 5, 0, ThreeLines, nullptr), 0);
  const int allocations = static_cast<int>(AllocationCount() - start);
  CloseMessageBox();
  ASSERT_EQ(allocations, 3);
  for (int nth = 1; nth <= allocations; ++nth) {
    SCOPED_TRACE(nth);
    for (int type : {MessageBoxWait, MessageBoxShowOnly}) {
      // The failed resource load leaves a line of text on the screen, which the next round has to
      // start without. For the same reason the first allocation skips the comparison with the
      // screen before.
      PaintPattern();
      ScriptedDisplay display;
      SetAllocationFailure(nth);
      int result = ShowMessageBox(type, MessageBoxCentred, MessageBoxCentred, 5, 0, ThreeLines, nullptr);
      // Switched off at once, so that the cleanup and the checks run with normal memory.
      SetAllocationFailure(0);
      EXPECT_TRUE(display.aScreens.empty()) << "no wait for a box that is not there";
      if (nth == 1) {
        EXPECT_EQ(result, MessageBoxUnreadable);
        EXPECT_EQ(MessageBoxDepth(), 0);
        continue;
      }
      // The type 1 box reports 0 and raises the depth even when it could not be shown, so its
      // caller can close it as usual. The waiting box takes no slot, and the close below then
      // leaves the depth at 0.
      EXPECT_EQ(result, type == MessageBoxWait ? MessageBoxNoWindow : 0);
      EXPECT_EQ(MessageBoxDepth(), type == MessageBoxWait ? 0 : 1);
      CloseMessageBox();
      ExpectScreenAsBefore();
    }
  }
}

TEST_F(MessageBoxTest, WithoutThePairNothingIsShownAndTheResultIs2) {
  CloseResourceFile();
  ScriptedDisplay display;
  // 348 is in the test's resources and 27 and 28 are not, but with the file closed the three fail
  // alike. The reader writes its own line on row 22.
  for (int n : {27, 28, 348}) {
    EXPECT_EQ(ShowMessage(n), MessageBoxUnreadable);
    EXPECT_EQ(RowChars(22).substr(0, 31), "Invalid seek on resource index.");
    // Wipes that line, so that each number has to produce it anew.
    PaintPattern();
  }
  EXPECT_EQ(ShowStatusMessage(20), MessageBoxUnreadable);
  EXPECT_EQ(MessageBoxDepth(), 0);
  EXPECT_TRUE(display.aScreens.empty());
}

}  // namespace
