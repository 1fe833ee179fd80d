#include "forms/field_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/headless/scripted_operator.h"
#include "platform/display/screen_dump.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc_memory.h"
#include "screen/key_codes.h"
#include "screen/video.h"
#include "settings/run_settings.h"

namespace {

// BIOS key words (scan code high, character low).
constexpr uint16_t WordEnter = 0x1C0D;
constexpr uint16_t WordEsc = 0x011B;
constexpr uint16_t WordBackspace = 0x0E08;
constexpr uint16_t WordCtrlBackspace = 0x0E7F;
constexpr uint16_t WordDel = 0x5300;
constexpr uint16_t WordLeft = 0x4B00;
constexpr uint16_t WordRight = 0x4D00;
constexpr uint16_t WordUp = 0x4800;
constexpr uint16_t WordHome = 0x4700;
constexpr uint16_t WordCtrlHome = 0x7700;
constexpr uint16_t WordCtrlEnd = 0x7500;
constexpr uint16_t WordF10 = 0x4400;
constexpr uint16_t WordAltX = 0x2D00;

constexpr uint8_t InputColour = 0x1F;
constexpr int Row = 5;
constexpr int Column = 10;

// The scripted operator with no script of its own (the tests queue their
// input before the edit): it counts the bell and, should the editor wait
// once the queued input is used up, ends the edit with a release and Esc
// instead of hanging the test.
class TestDisplay final : public ScriptedOperator, private OperatorPolicy {
 public:
  TestDisplay() : ScriptedOperator(this) {}

 private:
  void RanOut(ScriptedOperator&) override {
    ADD_FAILURE() << "the key script ran out";
    InputPushMouse(0, 0, 0);
    InputPushKey(WordEsc);
  }
};

void Type(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) InputPushKey(static_cast<uint8_t>(*p));
}
void Press(uint16_t word, int times = 1) {
  while (times-- > 0) InputPushKey(word);
}
void Click(int row, int column, uint16_t buttons = 1) {
  InputPushMouse(row, column, buttons);
  InputPushMouse(row, column, 0);
}

class FieldEditor : public testing::Test {
 protected:
  TestDisplay display;

  void SetUp() override {
    UsePrivatePcImage();
    InitialisePcMachine(PcMachineSetup{});
    int16_t adapter = 0, monitor = 0;
    DetectVideo(adapter, monitor);
    ResetMouseDriver();
    InputClear();
    SetDisplayBackEnd(&display);
    gRunSettings = RunSettings{};
    gRunSettings.caColourTable[12] = InputColour;
    gRunSettings.sMouse.iMode = 3;
  }
  void TearDown() override {
    SetDisplayBackEnd(nullptr);
    InputClear();
  }

  // Edits a field at (Row, Column) with the queued script, fresh.
  int Edit(char* value, const char* format, const int* exitKeys = nullptr, uint16_t options = 0) {
    SetCursorPosition(Row, Column);
    return EditField(value, format, exitKeys, 0, options);
  }

  static std::string Shown(int width, int column = Column) {
    std::string text;
    for (int i = 0; i < width; ++i) text += static_cast<char>(ScreenCharAt(Row, column + i));
    return text;
  }
  static std::string Attributes(int width, int column = Column) {
    std::string text;
    for (int i = 0; i < width; ++i) {
      uint8_t a = ScreenAttrAt(Row, column + i);
      text += a == InputColour ? 'i' : a == 0x70 ? 'M' : '?';
    }
    return text;
  }
  static int CursorColumn() {
    int row = 0, column = 0;
    GetCursor(row, column);
    return column - Column;
  }
};

TEST_F(FieldEditor, TypingIsShownAndStoredInUpperCase) {
  char value[41] = "c:\\data";
  Type("d:\\x");
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%-40sC"), KeyEnter);
  const std::string stored = std::string("D:\\XATA") + std::string(33, ' ');
  EXPECT_EQ(std::string(value), stored);
  EXPECT_EQ(Shown(40), stored);
  EXPECT_EQ(Attributes(3), "iii");
  EXPECT_EQ(display.iBells, 0);
}

TEST_F(FieldEditor, EscAndAltLeaveTheValue) {
  struct Case {
    const char* format;
    const char* value;
    uint16_t endWord;
    int key;
  };
  const Case cases[] = {
      {"%-10sC", "abc", WordEsc, KeyEsc},
      {"%-10sC", "abc", WordAltX, 2093},
      {"%7.2f", "   1.50", WordEsc, KeyEsc},
      {"nn/nn/nn", "12/31/99", WordAltX, 2093},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    char value[16];
    std::strcpy(value, c.value);
    Type("98");
    Press(c.endWord);
    EXPECT_EQ(Edit(value, c.format), c.key);
    EXPECT_STREQ(value, c.value);
  }
}

TEST_F(FieldEditor, F10EnterAndExitKeysAccept) {
  const int exitKeys[] = {KeyUp, KeyDown, KeyF1, KeyShiftF1, 0};
  struct Case {
    uint16_t word;
    int key;
  };
  const Case cases[] = {{WordF10, KeyF10}, {WordEnter, KeyEnter}, {WordUp, KeyUp}};
  for (const Case& c : cases) {
    char value[11] = "abc";
    Type("x");
    Press(c.word);
    EXPECT_EQ(Edit(value, "%-10sC", exitKeys), c.key);
    EXPECT_STREQ(value, "XBC       ");
  }
  // a key outside the exit list is typed, not an exit: Home rings the bell
  char value[11] = "abc";
  Press(WordHome);
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%-10sC", exitKeys), KeyEnter);
  EXPECT_EQ(display.iBells, 1);
}

TEST_F(FieldEditor, RefusalsRingTheBell) {
  struct Case {
    const char* name;
    const char* format;
    const char* value;
    uint16_t options;
    const char* typed;
    uint16_t word;   // pressed after typing (0: none)
    int bells;
    const char* stored;
  };
  const Case cases[] = {
      {"backspace at column 0", "%-5sC", "ab", 0, "", WordBackspace, 1, "AB   "},
      {"left at column 0", "%-5sC", "ab", 0, "", WordLeft, 1, "AB   "},
      {"del past the end", "%-3sC", "abc", CursorAtEndOption, "", WordDel, 1, "ABC"},
      {"right in the last column", "%-3sC", "abc", 0, "xy", WordRight, 1, "XYC"},
      // past the last column Right is a move that fails to the right: silent
      {"right past the end", "%-3sC", "abc", CursorAtEndOption, "", WordRight, 0, "ABC"},
      {"typing in the last column", "%-3sC", "", 0, "abcde", 0, 0, "ABE"},
      {"typing past the end", "%-3sC", "abc", CursorAtEndOption, "x", 0, 0, "ABC"},
      {"control character", "%-3sC", "", 0, "\t", 0, 1, "   "},
      {"letter in a digit column", "nn/nn/nn", "", 0, "1x2", 0, 1, "12/  /  "},
      {"digit in a letter column", "%-3sa", "", 0, "a1b", 0, 1, "ab "},
      {"second point", "%7.2f", "", 0, "1.5.", 0, 1, "    1.50"},
      {"sign after a digit", "%7.2f", "", 0, "1-", 0, 1, "    1.00"},
      {"sign in an unsigned field", "%5.2uf", "", 0, "-", 0, 1, " 0.00"},
      {"point without decimals", "%4d", "", 0, "1.", 0, 1, "    1"},
      {"letter in a number", "%4d", "", 0, "1a", 0, 1, "    1"},
      {"sign at the start", "%7.2f", "", 0, "-12", 0, 0, "  -12.00"},
      // after a prefix the number's first column has nothing on its left
      {"sign after a prefix", "No.%4d", "", 0, "-12", 0, 0, "No.  -12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    display.iBells = 0;
    char value[16];
    std::strcpy(value, c.value);
    Type(c.typed);
    if (c.word != 0) Press(c.word);
    Press(WordEnter);
    EXPECT_EQ(Edit(value, c.format, nullptr, c.options), KeyEnter);
    EXPECT_EQ(display.iBells, c.bells);
    EXPECT_STREQ(value, c.stored);
  }
}

TEST_F(FieldEditor, BlankBetweenDigitsIsRefused) {
  char value[9] = "";
  Type("123");
  Press(WordLeft, 2);
  Type(" ");  // between 1 and 3: refused, the 2 shows again
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%7.2f"), KeyEnter);
  EXPECT_EQ(display.iBells, 1);
  EXPECT_STREQ(value, "  123.00");
  // a blank with a blank on its right is taken
  char other[9] = "";
  Type("12");
  Press(WordLeft);
  Type(" ");
  Press(WordEnter);
  EXPECT_EQ(Edit(other, "%7.2f"), KeyEnter);
  EXPECT_STREQ(other, "    1.00");
}

TEST_F(FieldEditor, TooManyIntegerDigitsKeepTheFieldOpen) {
  char value[7] = "";
  Type("123");
  Press(WordEnter);   // refused: two integer digits at most
  Press(WordCtrlHome);
  Press(WordDel);
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%-6.3uf"), KeyEnter);
  EXPECT_EQ(display.iBells, 1);
  EXPECT_STREQ(value, "23.000");
  EXPECT_EQ(Shown(6), "23.000");
}

TEST_F(FieldEditor, RefusedClickOutsideRingsOncePerPress) {
  char value[7] = "";
  Type("123");
  // a press held over three polls of the mouse: refused once, then released
  InputPushMouse(Row + 2, Column, 1);
  InputPushMouse(Row + 2, Column, 1);
  InputPushMouse(Row + 2, Column + 1, 1);
  InputPushMouse(Row + 2, Column + 1, 0);
  Press(WordCtrlHome);
  Press(WordDel);
  Click(Row + 2, Column);
  EXPECT_EQ(Edit(value, "%-6.3uf"), MousePseudoKey);
  EXPECT_EQ(display.iBells, 1);
  EXPECT_STREQ(value, "23.000");
}

TEST_F(FieldEditor, PrefixIsALabelTheCursorNeverEnters) {
  // the T and the a of "Tag" are letters of the mask, yet literals
  char tag[9] = "Tag ab";
  Press(WordLeft);      // bell: nothing editable left of the first column
  Type("xyz");
  Press(WordCtrlHome);
  Press(WordDel);       // the y, z close up; the label stays
  Press(WordEnter);
  EXPECT_EQ(Edit(tag, "Tag %-4s"), KeyEnter);
  EXPECT_STREQ(tag, "Tag yz  ");
  EXPECT_EQ(Shown(8), "Tag yz  ");
  EXPECT_EQ(display.iBells, 1);

  // the point of "No." does not count as the number's point, and the
  // number is stored after the label
  display.iBells = 0;
  char amount[13] = "";
  Type("12.5");
  Press(WordEnter);
  EXPECT_EQ(Edit(amount, "No. %7.2f"), KeyEnter);
  EXPECT_EQ(display.iBells, 0);
  EXPECT_STREQ(amount, "No.    12.50");
  // loaded again, the stored number comes back with its point
  Type(".");            // refused: the number has its point
  Press(WordEsc);
  Edit(amount, "No. %7.2f");
  EXPECT_EQ(Shown(12), "No. 12.50   ");
  EXPECT_EQ(display.iBells, 1);
}

TEST_F(FieldEditor, PictureSkipsLiteralsAndDeletesUpToTheNextOne) {
  char value[9] = "12/31/99";
  // Right over the slash: 0 -> 1 -> 3 -> 4 -> 6
  Press(WordRight, 2);
  Press(WordDel);  // deletes the 3; only the digits up to the next slash move
  Press(WordRight, 3);  // 3 -> 4 -> 6 -> 7
  Press(WordBackspace);  // deletes the first 9
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "nn/nn/nn"), KeyEnter);
  EXPECT_STREQ(value, "12/1 /9 ");
  EXPECT_EQ(display.iBells, 0);
  EXPECT_EQ(Shown(8), "12/1 /9 ");

  char again[9] = "12/31/99";
  Press(WordRight, 2);
  Press(WordBackspace);  // from column 3 back to column 1: deletes the 2
  Press(WordLeft);       // column 0
  Press(WordEsc);
  EXPECT_EQ(Edit(again, "nn/nn/nn"), KeyEsc);
  EXPECT_EQ(Shown(8), "1 /31/99");
  EXPECT_EQ(CursorColumn(), 0);
}

TEST_F(FieldEditor, CursorMovesAsAPersonExpects) {
  struct Case {
    const char* name;
    const char* format;
    const char* value;
    uint16_t options;
    const char* typed;
    std::vector<uint16_t> words;
    int column;
  };
  const uint16_t R = WordRight;
  const Case cases[] = {
      {"fresh: first editable column", "(nnn) nnn-nnnn", "", 0, "", {}, 1},
      {"cursor at end option", "%-10sC", "abc", CursorAtEndOption, "", {}, 3},
      {"right over literals", "(nnn) nnn-nnnn", "", 0, "", {R, R, R}, 6},
      {"left over literals", "(nnn) nnn-nnnn", "", 0, "", {WordLeft}, 1},
      {"ctrl-end after the text", "%-10sC", "abc", 0, "", {WordCtrlEnd}, 3},
      {"ctrl-end never left of the cursor", "%-10sC", "abc", 0, "", {R, R, R, R, R, WordCtrlEnd}, 5},
      {"ctrl-end in a full field", "%-4sC", "abcd", 0, "", {WordCtrlEnd}, 3},
      {"ctrl-end stops at a literal", "nn/nn/nn", "12/3", 0, "", {WordCtrlEnd}, 6},
      {"ctrl-home", "nn/nn/nn", "12/31/99", CursorAtEndOption, "", {WordCtrlHome}, 0},
      {"typing moves over a literal", "nn/nn/nn", "", 0, "12", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char value[16];
    std::strcpy(value, c.value);
    Type(c.typed);
    for (uint16_t w : c.words) Press(w);
    Press(WordEsc);
    Edit(value, c.format, nullptr, c.options);
    EXPECT_EQ(CursorColumn(), c.column);
  }
}

TEST_F(FieldEditor, DeletingInTextAndNumbers) {
  struct Case {
    const char* name;
    const char* format;
    const char* value;
    const char* script;  // after the cursor moved right `rights` times
    int rights;
    uint16_t word;
    const char* shown;
  };
  const Case cases[] = {
      {"del in text", "%-6sC", "abcdef", "", 2, WordDel, "ABDEF "},
      {"backspace in text", "%-6sC", "abcdef", "", 2, WordBackspace, "ACDEF "},
      {"del in a number shifts to the end", "%7.2f", "123.45", "", 1, WordDel, "13.45   "},
      {"clear a number", "%7.2f", "123.45", "", 2, WordCtrlBackspace, "0       "},
      {"clear a picture", "(nnn) nnn-nnnn", "(555) 123-4567", "", 2, WordCtrlBackspace,
       "(   )    -    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char value[16];
    std::strcpy(value, c.value);
    Press(WordRight, c.rights);
    Press(c.word);
    Press(WordEsc);
    Edit(value, c.format);
    EXPECT_EQ(Shown(static_cast<int>(std::strlen(c.shown))), c.shown);
  }
}

TEST_F(FieldEditor, PointAndSignCanBeRetypedOnceDeleted) {
  char value[9] = "-12.5";
  // the loaded value already has a sign and a point; overwriting, a retyped
  // sign replaces the 1
  Type("-");        // refused: there is a sign
  Press(WordCtrlEnd);
  Type(".");        // refused: there is a point
  Press(WordCtrlHome);
  Press(WordDel);   // the sign goes
  Type("-");        // now taken
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%7.2f"), KeyEnter);
  EXPECT_EQ(display.iBells, 2);
  EXPECT_STREQ(value, "   -2.50");
}

TEST_F(FieldEditor, ClickOutsideAcceptsAndRightClickCancels) {
  char value[11] = "abc";
  Type("x");
  Click(Row + 1, Column);
  EXPECT_EQ(Edit(value, "%-10sC"), MousePseudoKey);
  EXPECT_STREQ(value, "XBC       ");

  char left[11] = "abc";
  Type("y");
  Click(Row, Column - 1);
  EXPECT_EQ(Edit(left, "%-10sC"), MousePseudoKey);
  EXPECT_STREQ(left, "YBC       ");

  char right[11] = "abc";
  Type("z");
  Click(Row, Column + 2, 2);
  EXPECT_EQ(Edit(right, "%-10sC"), KeyEsc);
  EXPECT_STREQ(right, "abc");

  // a click in a password field rings the bell and changes nothing
  char secret[9] = "";
  Type("pw");
  Click(Row, Column + 1);
  Press(WordEnter);
  EXPECT_EQ(Edit(secret, "%-8sP"), KeyEnter);
  EXPECT_EQ(display.iBells, 1);
  EXPECT_STREQ(secret, "PW      ");
}

TEST_F(FieldEditor, MarkedRangeIsShownAndDeleted) {
  // drag from column 2 to column 5: columns 2 to 4 are marked
  auto drag = [](int from, int to) {
    InputPushMouse(Row, Column + from, 1);
    int step = from < to ? 1 : -1;
    for (int d = from + step; d != to + step; d += step) InputPushMouse(Row, Column + d, 1);
    InputPushMouse(Row, Column + to, 0);
  };
  char value[11] = "abcdefgh";
  drag(2, 5);
  Press(WordEsc);
  Edit(value, "%-10sC");
  EXPECT_EQ(Attributes(10), "iiMMMiiiii");
  EXPECT_TRUE(gFieldState.bMarkActive);
  EXPECT_EQ(gFieldState.iMarkStart, 2);
  EXPECT_EQ(gFieldState.iMarkEnd, 4);
  EXPECT_EQ(MouseDriver().iMinY, 0);
  EXPECT_EQ(MouseDriver().iMaxY, 192);

  // Del deletes the marked range; the cursor goes past the last character
  char del[11] = "abcdefgh";
  drag(2, 5);
  Press(WordDel);
  Press(WordEnter);
  EXPECT_EQ(Edit(del, "%-10sC"), KeyEnter);
  EXPECT_STREQ(del, "ABFGH     ");
  EXPECT_EQ(Attributes(10), "iiiiiiiiii");
  EXPECT_EQ(display.iBells, 0);

  // dragging to the left, then the next click anywhere deletes the range
  char click[11] = "abcdefgh";
  drag(6, 3);  // columns 4 to 6
  Click(20, 70);
  Press(WordEsc);
  Edit(click, "%-10sC");
  EXPECT_EQ(Shown(10), "ABCDH     ");
  EXPECT_EQ(CursorColumn(), 5);

  // a range that reaches the last column is blanked
  char tail[6] = "abcde";
  drag(3, 5);
  Press(WordDel);
  Press(WordEnter);
  Edit(tail, "%-5sC");
  EXPECT_STREQ(tail, "ABC  ");

  // any other key drops the mark and is handled as usual
  char typed[11] = "abcdefgh";
  drag(2, 5);
  Type("x");
  Press(WordEnter);
  Edit(typed, "%-10sC");
  EXPECT_STREQ(typed, "XBCDEFGH  ");
  EXPECT_EQ(Attributes(10), "iiiiiiiiii");

  // a press and release on one column marks nothing
  char none[11] = "abc";
  Click(Row, Column + 1);
  Press(WordDel);
  Press(WordEnter);
  Edit(none, "%-10sC");
  EXPECT_STREQ(none, "BC        ");

  // a mark that starts in a prefix leaves the prefix alone
  char label[9] = "Tag abcd";
  drag(1, 6);  // columns 1 to 5: the a and b of the field
  Press(WordDel);
  Press(WordEnter);
  Edit(label, "Tag %-4s");
  EXPECT_STREQ(label, "Tag cd  ");

  // a picture with literals is not markable
  char picture[9] = "12/31/99";
  drag(0, 4);
  Press(WordDel);
  Press(WordEnter);
  Edit(picture, "nn/nn/nn");
  EXPECT_STREQ(picture, "2 /31/99");
}

TEST_F(FieldEditor, MarkedRangeInANumber) {
  char value[9] = "1234.5";
  // mark the "34" and delete it: the cursor stands after the last digit
  InputPushMouse(Row, Column + 2, 1);
  InputPushMouse(Row, Column + 4, 1);
  InputPushMouse(Row, Column + 4, 0);
  Press(WordDel);
  Type(".");  // refused: the point is still there
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%7.2f"), KeyEnter);
  EXPECT_EQ(display.iBells, 1);
  EXPECT_STREQ(value, "   12.50");
}

TEST_F(FieldEditor, YesNoChoice) {
  const uint16_t options = 0x4E07;   // normal colour 07h, chosen colour 4Eh
  // the caller shows the words; the editor only recolours them
  PutString(Row, Column, 0, "Yes No", 0x07);
  char value[] = "\x01Yes No";
  Type("n");   // No
  Type("y");   // Yes
  Type("n");   // No
  Type("n");   // No stays: it is current already
  Type("x");   // no item: nothing happens, no bell
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%6m", nullptr, options), KeyEnter);
  EXPECT_EQ(value[0], 2);
  EXPECT_STREQ(value + 1, "Yes No");
  EXPECT_EQ(display.iBells, 0);
  EXPECT_EQ(Shown(6), "Yes No");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ScreenAttrAt(Row, Column + i), 0x07);
  for (int i = 4; i < 6; ++i) EXPECT_EQ(ScreenAttrAt(Row, Column + i), 0x4E);

  // Esc still writes the current item; arrows wrap around
  char wrap[] = "\x01Yes No";
  Press(WordLeft);  // from the first to the last
  Press(WordRight); // from the last to the first
  Press(WordRight); // No
  Press(WordBackspace);  // bell
  Press(WordEsc);
  EXPECT_EQ(Edit(wrap, "%6m", nullptr, options), KeyEsc);
  EXPECT_EQ(wrap[0], 2);
  EXPECT_EQ(display.iBells, 1);

  // a press makes an item current, a press on the current item ends as Enter
  char mouse[] = "\x01Yes No";
  Click(Row, Column + 5);
  Click(Row, Column + 4);
  EXPECT_EQ(Edit(mouse, "%6m", nullptr, options), KeyEnter);
  EXPECT_EQ(mouse[0], 2);
}

TEST_F(FieldEditor, ChoiceTableHoldsTwentyItems) {
  // 26 one-letter items: only the first 20 are items
  char value[64];
  value[0] = 1;
  std::string words;
  for (char c = 'A'; c <= 'Z'; ++c) words += std::string(1, c) + (c < 'Z' ? " " : "");
  std::strcpy(value + 1, words.c_str());
  Press(WordCtrlEnd);  // the last item is T, the 20th
  Type("z");           // not an item
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%m", nullptr, 0x4E07), KeyEnter);
  EXPECT_EQ(gFieldState.iChoiceCount, MaxChoiceItems);
  EXPECT_EQ(value[0], 20);
  EXPECT_EQ(ScreenAttrAt(Row, Column + 38), 0x4E);  // T
  EXPECT_EQ(ScreenAttrAt(Row, Column + 50), 0x07);  // Z stays plain
}

TEST_F(FieldEditor, PasswordFieldHidesWhatIsTyped) {
  char value[9] = "old";
  Type("ab");             // over the O and the L
  Press(WordLeft);        // bell: no moving in a password field
  Press(WordBackspace);   // deletes the b
  Press(WordEnter);
  EXPECT_EQ(Edit(value, "%-8sP"), KeyEnter);
  EXPECT_STREQ(value, "AD      ");
  EXPECT_EQ(display.iBells, 1);
  // the stored value was never shown: the bar starts empty
  const uint8_t shown[] = {254, 254, 22, 22, 22, 22, 22, 22};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ScreenCharAt(Row, Column + i), shown[i]) << i;
}

TEST_F(FieldEditor, ResumingContinuesTheSameField) {
  const int exitKeys[] = {KeyUp, 0};
  char value[11] = "";
  Type("ab");
  Press(WordUp);
  EXPECT_EQ(Edit(value, "%-10sC", exitKeys), KeyUp);
  EXPECT_STREQ(value, "AB        ");
  // the caller repaints elsewhere; resuming repaints the field and goes on at
  // the same column
  PutString(Row, Column, 0, "..........", 0x07);
  Type("c");
  Press(WordEnter);
  SetCursorPosition(0, 0);
  EXPECT_EQ(EditField(value, "%-10sC", exitKeys, 1, 0), KeyEnter);
  EXPECT_STREQ(value, "ABC       ");
  EXPECT_EQ(Shown(10), "ABC       ");
}

TEST_F(FieldEditor, FloatingFractionShowsOnlyTheTypedDecimals) {
  char value[13] = "2.25";
  Press(WordEsc);
  Edit(value, "%11.4fF");
  EXPECT_EQ(Shown(12), "2.25        ");

  char typed[13] = "";
  Type("2.25");
  Press(WordEnter);
  EXPECT_EQ(Edit(typed, "%11.4fF"), KeyEnter);
  EXPECT_STREQ(typed, "      2.25  ");
  EXPECT_EQ(Shown(12), "      2.25  ");

  // a point in the prefix is not the number's: the 0 of 2.05 stays
  char labelled[13] = "";
  Type("2.05");
  Press(WordEnter);
  EXPECT_EQ(Edit(labelled, "No. %7.4fF"), KeyEnter);
  EXPECT_STREQ(labelled, "No.   2.05  ");
  Press(WordEsc);
  Edit(labelled, "No. %7.4fF");
  EXPECT_EQ(Shown(12), "No. 2.05    ");
}

}  // namespace
