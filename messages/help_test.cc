/*
 * Drives the help viewer and the help index with scripted keys and mouse events and checks the
 * text screens recorded on the way. A test lists its records as HelpLine values, writes them as a
 * record-manager file into a temporary directory that the fixture maps as drive P, fills in
 * display.aSteps and then calls HelpHotKey, which returns once the script has closed the help. The
 * display keeps one picture for each scripted step, taken before the step is handed over, so
 * picture 0 is the window as it opened. The message tests also need the screen resources open.
 */
#include "messages/help.h"

#include "screen/resource_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "platform/display/display.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc_memory.h"
#include "platform/record_manager/record_store.h"
#include "screen/key_codes.h"
#include "settings/run_settings.h"
#include "tests/help_file_definition.h"
#include "tests/scripted_display.h"

namespace {

using Step = ScriptedDisplay::Step;
Step Key(uint16_t word) { return ScriptedDisplay::Key(word); }
Step Mouse(int row, int column, int buttons) { return ScriptedDisplay::Mouse(row, column, buttons); }

struct HelpLine {
  uint16_t iTopic;
  uint16_t iLine;
  uint16_t iWidth;
  std::string sText;
  // False fills the rest of the text field with 'x', so that the record holds no NUL after its
  // text.
  bool bTerminated = true;
};

// Both numbers go in low byte first: topic 0xFFFF gives FF FF, width 40 gives 28 00. Text beyond
// 78 bytes is cut, and a text of exactly 78 reaches the record's end at byte 84 with no room for a
// NUL.
std::string HelpRecord(const HelpLine& l) {
  std::string r(HelpRecordLength, '\0');
  r[0] = static_cast<char>(l.iTopic);
  r[1] = static_cast<char>(l.iTopic >> 8);
  r[2] = static_cast<char>(l.iLine);
  r[3] = static_cast<char>(l.iLine >> 8);
  r[4] = static_cast<char>(l.iWidth);
  r[5] = static_cast<char>(l.iWidth >> 8);
  size_t n = l.sText.size() < HelpTextLength ? l.sText.size() : HelpTextLength;
  std::memcpy(&r[HelpTextOffset], l.sText.data(), n);
  if (!l.bTerminated) std::memset(&r[HelpTextOffset + n], 'x', HelpTextLength - n);
  return r;
}

// A topic: line 0 with the width and the count, then its lines.
void AddTopic(std::vector<HelpLine>& file, uint16_t topic, int width, int lines, const char* word = "Line") {
  file.push_back({topic, 0, static_cast<uint16_t>(width), std::to_string(lines)});
  for (int i = 1; i <= lines; ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "%s %02d of topic %d", word, i, topic);
    file.push_back({topic, static_cast<uint16_t>(i), 0, text});
  }
}

// Returns void because the ASSERT macros leave the function with a plain return. The store is
// closed before the test calls the help code, which opens the file for itself.
void WriteHelpFile(const std::string& path, const std::vector<HelpLine>& lines) {
  FileDefinition d = HelpFileDefinition();
  bool busy = false;
  ASSERT_EQ(CreateRecordStore(path, d, busy), 0);
  RecordStore* store = nullptr;
  ASSERT_EQ(OpenRecordStore(path, false, true, &store, busy), 0);
  for (const HelpLine& l : lines) {
    StoredRecord out;
    ASSERT_EQ(InsertStoredRecord(store, HelpRecord(l), 0, out, busy), 0);
  }
  CloseRecordStore(store);
}

class HelpTest : public ::testing::Test {
 protected:
  // The machine image, the input queue, the mouse driver and the record-file tables are
  // process-wide, so each test starts by resetting them; otherwise keys or open files of the
  // previous test would reach the next one.
  void SetUp() override {
    // A writable array, since mkdtemp puts the final name in place of the X's.
    char pattern[] = "/tmp/mox4-help-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    UsePrivatePcImage();
    InitialisePcMachine(PcMachineSetup{});
    InputClear();
    ResetMouseDriver();
    ResetRecordFileTables();
    gRunSettings = RunSettings{};
    // Entry i becomes 0x10 + i, for example entry 12 is 0x1C, so neighbouring entries can be told
    // apart on the screen.
    for (int i = 0; i < ColourTableSize; ++i) gRunSettings.caColourTable[i] = static_cast<uint8_t>(0x10 + i);
    gRunSettings.sMouse.iMode = 3;
    std::strcpy(gRunSettings.caProgramDirectory, "P:\\");
    DriveMapping p;
    p.cLetter = 'P';
    p.sHostDir = dir;
    SetDriveTable({p});
    // A window still waiting when the steps are used up gets Esc, which closes the viewer and the
    // list, so a wrong script ends in a failed check and not in an endless wait.
    display.iRanOutKey = WordEsc;
  }

  // The drive mapping goes first, so that no drive points at the directory while it is removed.
  void TearDown() override {
    SetDriveTable({});
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Context and Index write the two help files under the names looked up in the program directory.
  // A test that calls neither runs with both files missing.
  void Context(const std::vector<HelpLine>& lines) { WriteHelpFile(dir + "/Mox4Dtl.dat", lines); }
  void Index(const std::vector<HelpLine>& lines) { WriteHelpFile(dir + "/Mox4Ndx.dat", lines); }

  uint8_t CharAt(size_t picture, int row, int column) { return display.CharIn(picture, row, column); }
  uint8_t AttrAt(size_t picture, int row, int column) { return display.AttrIn(picture, row, column); }

  // True when snapshot n shows the text on the row.
  bool Shows(size_t n, int row, const std::string& text) { return display.RowIn(n, row).find(text) != std::string::npos; }

  std::string dir;
  ScriptedDisplay display;
};

// Five lines fit into the window, so PgDn and Down must leave the picture as it was. Line n stands
// on row 9 + n, between the top frame on row 9 and the bottom frame on row 15.
TEST_F(HelpTest, ShortTopicIsCentredAndDoesNotScroll) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 6, 40, 5);
  Context(lines);
  display.aSteps = {Key(WordPgDn), Key(WordDown), Key(WordEsc)};
  EXPECT_EQ(HelpHotKey(KeyF1, 6, nullptr), KeyEsc);
  ASSERT_GE(display.aScreens.size(), 2u);
  for (size_t i = 0; i < 3; ++i) {
    size_t p = i;
    // Frame from column 17 (the shadow takes column 16) to 62, rows 9 to 15.
    EXPECT_TRUE(Shows(p, 9, "\xDA"));
    EXPECT_TRUE(Shows(p, 9, " Help "));
    for (int line = 1; line <= 5; ++line) {
      char text[40];
      std::snprintf(text, sizeof text, "Line %02d of topic 6", line);
      EXPECT_TRUE(Shows(p, 9 + line, text));
    }
    EXPECT_TRUE(Shows(p, 15, "\xC0"));
  }
}

TEST_F(HelpTest, ShortTopicGeometry) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 6, 40, 5);
  Context(lines);
  display.aSteps = {Key(WordEsc)};
  HelpHotKey(KeyF1, 6, nullptr);
  ASSERT_FALSE(display.aScreens.empty());
  // Rows 9 to 16 and columns 16 to 62: the frame from column 17, the shadow
  // in column 16 and on row 16.
  EXPECT_EQ(CharAt(0, 9, 17), 218);
  // 218 and 217 are the upper left and lower right corners of a single frame. Columns 18 to 61
  // between them are 44 cells: the topic's width of 40 and two blanks on either side, which puts
  // the first letter in column 20.
  EXPECT_EQ(CharAt(0, 15, 62), 217);
  EXPECT_EQ(AttrAt(0, 16, 30), 8);
  EXPECT_EQ(AttrAt(0, 12, 16), 8);
  EXPECT_EQ(CharAt(0, 10, 20), 'L');
}

// The window shows 20 lines, on rows 2 to 21, so the last possible first line of 50 is 31. PgDn
// goes from 1 to 21 and then stops at 31 instead of 41; PgUp goes back to 11 and then stops at 1.
// Up at the start and Down at the end change nothing.
TEST_F(HelpTest, LongTopicPagesAndLines) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 6, 60, 50);
  // A second topic right behind the first: its word on the screen would show that the viewer read
  // past the end of topic 6.
  AddTopic(lines, 7, 60, 3, "Other");
  Context(lines);
  display.aSteps = {Key(WordUp),   Key(WordPgDn), Key(WordPgDn), Key(WordDown), Key(WordPgUp),
                    Key(WordPgUp), Key(WordDown), Key(WordEsc)};
  HelpHotKey(KeyF1, 6, nullptr);
  ASSERT_GE(display.aScreens.size(), 8u);
  // First shown line of each picture, taken before each key.
  const int firstLines[] = {1, 1, 21, 31, 31, 11, 1, 2};
  for (size_t i = 0; i < 8; ++i) {
    char first[40], last[40];
    std::snprintf(first, sizeof first, "Line %02d of topic 6", firstLines[i]);
    std::snprintf(last, sizeof last, "Line %02d of topic 6", firstLines[i] + 19);
    EXPECT_TRUE(Shows(i, 2, first)) << "picture " << i;
    EXPECT_TRUE(Shows(i, 21, last)) << "picture " << i;
    for (int r = 0; r < 25; ++r) EXPECT_FALSE(Shows(i, r, "Other"));
  }
}

TEST_F(HelpTest, ThumbDraggedToTheEndShowsTheLastPage) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 6, 60, 50);
  Context(lines);
  // The bar stands in column 72, arrows on rows 2 and 21, the thumb on row 3.
  // The key reader sees the press, the bar reads it again, then the drag.
  display.aSteps = {Mouse(3, 72, 1),  Mouse(3, 72, 1), Mouse(10, 72, 1),
                    Mouse(20, 72, 1), Mouse(20, 72, 0), Key(WordEsc)};
  HelpHotKey(KeyF1, 6, nullptr);
  size_t last = display.aScreens.size() - 1;
  EXPECT_TRUE(Shows(last, 2, "Line 31 of topic 6"));
  EXPECT_TRUE(Shows(last, 21, "Line 50 of topic 6"));
}

// Button value 2 is the right button. The script has no key, so bRanOut staying false proves that
// the press itself closed the window; the blank at row 9, column 17 is where the frame's corner
// stood.
TEST_F(HelpTest, RightButtonClosesTheViewer) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 6, 40, 5);
  Context(lines);
  display.aSteps = {Mouse(12, 30, 2), Mouse(12, 30, 0)};
  HelpHotKey(KeyF1, 6, nullptr);
  EXPECT_FALSE(display.bRanOut);
  EXPECT_EQ(ScreenCharAt(9, 17), ' ');
}

TEST_F(HelpTest, IndexChoosesATopicAndComesBackToIt) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 1, 40, 2, "First");
  AddTopic(lines, 2, 40, 2, "Second");
  AddTopic(lines, 3, 40, 2, "Third");
  lines.push_back({HelpIndexTopic, 1, 0, "Topic one"});
  lines.push_back({HelpIndexTopic, 2, 0, "Topic two"});
  lines.push_back({HelpIndexTopic, 3, 0, "Topic three"});
  Index(lines);
  // Pictures 0 and 1 show the list before and after Down, picture 2 the topic that Enter opened,
  // picture 3 the list again after the first Esc. The second Esc leaves the list.
  display.aSteps = {Key(WordDown), Key(WordEnter), Key(WordEsc), Key(WordEsc)};
  // Help number 6 has no topic in this file: Shift-F1 takes no notice of the number.
  HelpHotKey(KeyShiftF1, 6, nullptr);
  ASSERT_GE(display.aScreens.size(), 4u);
  size_t list = 0;
  EXPECT_TRUE(Shows(list, 3, " Help Index "));
  EXPECT_TRUE(Shows(list, 4, "Topic one"));
  EXPECT_TRUE(Shows(list, 6, "Topic three"));
  EXPECT_TRUE(Shows(list, 7, "\xC0"));
  EXPECT_TRUE(Shows(2, 11, "Second 01 of topic 2"));
  EXPECT_TRUE(Shows(3, 5, "Topic two"));
  for (int r = 0; r < 25; ++r) EXPECT_FALSE(Shows(3, r, "Second 01"));
}

TEST_F(HelpTest, IndexHighlightReturnsToTheChosenEntry) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 1, 40, 1);
  AddTopic(lines, 2, 40, 1);
  lines.push_back({HelpIndexTopic, 1, 0, "Topic one"});
  lines.push_back({HelpIndexTopic, 2, 0, "Topic two"});
  Index(lines);
  // Entry 12 colours the highlighted row. A value that stands out lets the test find it: on row 4
  // at first, on row 5 after the return, and no longer on row 4.
  gRunSettings.caColourTable[12] = 0x70;
  display.aSteps = {Key(WordDown), Key(WordEnter), Key(WordEsc), Key(WordEsc)};
  HelpHotKey(KeyShiftF1, 6, nullptr);
  ASSERT_GE(display.aScreens.size(), 4u);
  EXPECT_EQ(AttrAt(0, 4, 21), 0x70);
  EXPECT_EQ(AttrAt(3, 5, 21), 0x70);
  EXPECT_NE(AttrAt(3, 4, 21), 0x70);
}

TEST_F(HelpTest, RecordTextIsReadOnlyToItsLength) {
  std::vector<HelpLine> lines;
  lines.push_back({6, 0, 72, "1"});
  // The 12 letters are followed by 66 'x', which fill the 78 bytes of text completely.
  lines.push_back({6, 1, 0, "Unterminated", false});
  Context(lines);
  display.aSteps = {Key(WordEsc)};
  HelpHotKey(KeyF1, 6, nullptr);
  ASSERT_FALSE(display.aScreens.empty());
  // The text runs to the frame and stops there; nothing past the record.
  EXPECT_TRUE(Shows(0, 12, "Unterminatedxxx"));
}


// The messages come from the shipped screen resources.
class HelpMessageTest : public HelpTest {
 protected:
  // The base goes first, because it resets the machine on which the resource file is then opened;
  // TearDown undoes the two in reverse order.
  void SetUp() override {
    HelpTest::SetUp();
    ASSERT_EQ(OpenResourceFile(MOX4_PROGRAM_DIR "/Mox4Scr.dat"), 0);
  }
  void TearDown() override {
    CloseResourceFile();
    HelpTest::TearDown();
  }
  bool Showed(const std::string& text) { return display.Showed(text); }
};

TEST_F(HelpMessageTest, MissingHelpFileShowsMessage418) {
  display.aSteps = {Key(WordEnter)};
  EXPECT_EQ(HelpHotKey(KeyF1, 6, nullptr), KeyEsc);
  EXPECT_TRUE(Showed("The help file could not be opened."));
  // Clearing the pictures keeps the second check from finding the first box, and iNext = 0 plays
  // the same Enter again.
  display.aScreens.clear();
  display.iNext = 0;
  EXPECT_EQ(HelpHotKey(KeyShiftF1, 6, nullptr), KeyEsc);
  EXPECT_TRUE(Showed("The help file could not be opened."));
}

TEST_F(HelpMessageTest, MissingOrBrokenTopicShowsMessage458) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 5, 40, 2);
  lines.push_back({7, 0, 40, "no count here"});
  lines.push_back({7, 1, 0, "text"});
  // A width whose window cannot stand on the screen: nothing of the
  // viewer, its scroll bar least of all, is drawn.
  AddTopic(lines, 8, 151, 30);
  Context(lines);
  for (int topic : {6, 7, 8}) {
    display.aScreens.clear();
    display.aSteps = {Key(WordEnter)};
    display.iNext = 0;
    HelpHotKey(KeyF1, topic, nullptr);
    EXPECT_TRUE(Showed("There is no help for this screen.")) << "topic " << topic;
    EXPECT_FALSE(Showed(" Help ")) << "topic " << topic;
    // Character 0x18 is the up arrow at the top of a scroll bar, which the 30 lines of topic 8
    // would call for.
    EXPECT_FALSE(Showed("\x18")) << "topic " << topic;
  }
}

// The file opens and has a topic, but no record of topic 0xFFFF, so there is nothing to list.
TEST_F(HelpMessageTest, EmptyIndexShowsMessage458) {
  std::vector<HelpLine> lines;
  AddTopic(lines, 1, 40, 2);
  Index(lines);
  display.aSteps = {Key(WordEnter)};
  HelpHotKey(KeyShiftF1, 6, nullptr);
  EXPECT_TRUE(Showed("There is no help for this screen."));
  EXPECT_FALSE(Showed(" Help Index "));
}

TEST_F(HelpMessageTest, ShippedHelpOpensScrollsAndCloses) {
  SetDriveTable({});
  std::strcpy(gRunSettings.caProgramDirectory, MOX4_PROGRAM_DIR);
  // Topic 6 of the context help, then the index: the longest topic scrolls.
  display.aSteps = {Key(WordEsc)};
  HelpHotKey(KeyF1, 6, nullptr);
  EXPECT_TRUE(Showed("This form starts a backup or a restore"));
  display.aScreens.clear();
  display.iNext = 0;
  // 0x5000 is the key word of the Down arrow, scan code 0x50 without a character. Six of them go
  // from the first entry to the seventh, and Enter opens it.
  display.aSteps = {Key(0x5000), Key(0x5000), Key(0x5000), Key(0x5000), Key(0x5000), Key(0x5000),
                    Key(WordEnter), Key(WordPgDn), Key(WordEsc), Key(WordEsc)};
  HelpHotKey(KeyShiftF1, 6, nullptr);
  EXPECT_TRUE(Showed("What the messages mean"));
  EXPECT_TRUE(Showed("Write error, Read error"));
}

}  // namespace
