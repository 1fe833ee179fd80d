/*
 * Edits one form field in place on the screen, by keyboard and mouse, as a row of words to choose
 * from or as a text, number or password buffer. EditField picks the branch by the format, sets up
 * gFieldState from the cursor position and the caller's value, then loops on ReadKey until a key
 * or mouse press ends the edit. The helpers work on that one global state, so one field is edited
 * at a time, and a resumed call relies on what an earlier fresh call left there. Typed text stays
 * in the state's buffer until AcceptField stores it, while a choice is written back on each way
 * out.
 */
#include "forms/field_editor.h"

#include <cctype>
#include <cstring>

#include "screen/key_codes.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "settings/run_settings.h"

FieldState gFieldState;

namespace {

constexpr uint8_t MarkColour = 0x70;
constexpr uint8_t PasswordCharacter = 254;
constexpr uint8_t PasswordEmptyCharacter = 22;
constexpr int InputColourIndex = 12;
constexpr KeyCode KeyCtrlBackspace = 127;
// A key code with this bit set ends the edit in both loops, whatever the exit list says.
constexpr int AltBit = 0x0800;

enum CursorShape { CursorHidden = 0, CursorNormal = 1 };

FieldState& S() { return gFieldState; }
const FieldLayout& L() { return gFieldState.sLayout; }
int Width() { return gFieldState.sLayout.iWidth; }

uint8_t InputColour() { return gRunSettings.caColourTable[InputColourIndex]; }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsNumberCharacter(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.'; }
bool Editable(int column) { return IsEditableColumn(L(), column); }

// A number's own text: after the prefix when the text carries it, so that a
// point of the label is not taken for the number's.
const char* NumberText(const char* text) {
  // With no prefix the length is 0, strncmp compares nothing and reports equality, and the text
  // comes back unchanged. A value that lacks the prefix is also returned whole.
  const int n = L().iPrefixLength;
  return std::strncmp(text, L().caMask, static_cast<size_t>(n)) == 0 ? text + n : text;
}
char* NumberText(char* text) { return const_cast<char*>(NumberText(static_cast<const char*>(text))); }

// ---- painting -------------------------------------------------------------

// Writes the NUL-terminated text at field column `from` in the attribute.
void PaintText(int from, const char* text, uint8_t attribute) {
  if (attribute != 0) {
    PutString(S().iRow, S().iColumn + from, 0, text, attribute);
    return;
  }
  // attribute 0 would make PutString read (character, attribute) pairs
  for (int i = 0; text[i] != '\0'; ++i) PutCell(S().iRow, S().iColumn + from + i, text[i], 0);
}

// Draws the same bar whatever the buffer holds, so a repaint does not show the password's text.
void PaintPasswordBar() {
  for (int i = 0; i < Width(); ++i) {
    PutCell(S().iRow, S().iColumn + i, PasswordEmptyCharacter, InputColour());
  }
}

// The whole buffer, or the password bar.
void PaintBuffer() {
  if (L().bPassword) {
    PaintPasswordBar();
  } else if (Width() > 0) {
    PaintText(0, S().caBuffer, InputColour());
  }
}

void PaintFrom(int column) {
  if (column < 0) column = 0;
  if (column >= Width()) return;
  PaintText(column, S().caBuffer + column, InputColour());
}

// Dragging the mouse back onto the anchor column gives a count of 0, which has to draw nothing.
void Colour(int fromColumn, int count, uint8_t attribute) {
  if (count < 1) return;  // FillRect takes a width below 1 as "to the edge"
  FillRect(S().iRow, S().iColumn + fromColumn, 1, count, 0, attribute);
}

// iCursor counts from the field's first column, so the screen column is added here. MoveCursor
// changes the number alone; call this afterwards to make the move visible.
void PlaceCursor() { SetCursorPosition(S().iRow, S().iColumn + S().iCursor); }

// ---- moving ---------------------------------------------------------------

// One editable column in the direction; a run off the end returns to where
// it was. A failed move to the left rings the bell, to the right is silent.
bool MoveCursor(int direction) {
  // Steps over literals: with columns 0, 1, 3 and 4 editable, a move right from 1 lands on 3.
  // iCursor is assigned after the search succeeds, so a failed move leaves it alone. Starting from
  // -1 or from the width finds the first or last editable column.
  int column = S().iCursor + direction;
  while (column >= 0 && column < Width() && !Editable(column)) column += direction;
  if (column < 0 || column >= Width()) {
    if (direction < 0) Beep();
    return false;
  }
  S().iCursor = static_cast<int16_t>(column);
  return true;
}

int FirstEditableColumn() {
  for (int i = 0; i < Width(); ++i) {
    if (Editable(i)) return i;
  }
  return -1;
}

void CursorToFirstColumn() {
  int first = FirstEditableColumn();
  if (first >= 0) S().iCursor = static_cast<int16_t>(first);
}

void CtrlEnd() {
  const int before = S().iCursor;
  // One past the end, so that the move left lands on the last editable column. If there is none,
  // the old cursor is put back.
  S().iCursor = static_cast<int16_t>(Width());
  if (!MoveCursor(-1)) {
    S().iCursor = static_cast<int16_t>(before);
    return;
  }
  // Example: "abc" in a ten-column text field with the cursor on 1 goes to column 9, then back to
  // 3, just after the c. With the cursor on 6 it stops at 6.
  int column = S().iCursor;
  if (S().caBuffer[column] != ' ') return;
  // back over the blanks at the end, but not left of where the cursor was and
  // never onto a literal
  while (column > before && column > 0 && S().caBuffer[column - 1] == ' ' && Editable(column - 1)) {
    --column;
  }
  S().iCursor = static_cast<int16_t>(column);
}

// ---- numeric flags --------------------------------------------------------

// From the number's own columns: a point or sign in the prefix is a label.
void RecomputeNumberFlags() {
  // Scans the buffer afresh, for the cases where a whole range or a loaded value changed. Single
  // keystrokes keep the two flags up to date themselves.
  const char* number = S().caBuffer + L().iPrefixLength;
  S().bPointEntered = std::strchr(number, '.') != nullptr;
  S().bSignEntered = std::strchr(number, '-') != nullptr || std::strchr(number, '+') != nullptr;
}

// ---- deleting -------------------------------------------------------------

void ClearMark() {
  // Resets the state but not the colours; the caller has to repaint the marked columns.
  S().bMarkActive = false;
  S().iMarkStart = -1;
  S().iMarkEnd = -1;
}

void DeleteMarkedRange() {
  char* b = S().caBuffer;
  const int width = Width();
  int start = S().iMarkStart;
  int end = S().iMarkEnd;
  if (start < 0) start = 0;
  if (end > width - 1) end = width - 1;
  // A marked number may begin with a blank or another character that is no part of it. That one
  // column is kept; if it was the whole mark, start passes end and nothing is removed.
  if (L().bNumeric && start <= end && !IsNumberCharacter(b[start])) ++start;
  if (start <= end) {
    if (end >= width - 1) {
      for (int i = start; i <= end; ++i) b[i] = ' ';
    } else {
      // Both ends of the mark are inclusive. With width 8 and a mark from 2 to 4, 3 columns go:
      // columns 5 to 7 move to 2 to 4, and 5 to 7 become blanks.
      const int removed = end - start + 1;
      std::memmove(b + start, b + end + 1, static_cast<size_t>(width - end - 1));
      for (int i = width - removed; i < width; ++i) b[i] = ' ';
    }
  }
  PaintBuffer();

  if (L().bNumeric) {
    RecomputeNumberFlags();
    int lastDigit = -1;
    for (int i = L().iPrefixLength; i < width; ++i) {
      if (IsDigit(b[i])) lastDigit = i;
    }
    if (lastDigit >= 0) {
      S().iCursor = static_cast<int16_t>(lastDigit + 1);
    } else {
      CursorToFirstColumn();
    }
  } else {
    int lastText = -1;
    for (int i = 0; i < width; ++i) {
      if (Editable(i) && b[i] != ' ') lastText = i;
    }
    // nothing left: back to the first editable column
    if (lastText < 0) {
      CursorToFirstColumn();
    } else {
      S().iCursor = static_cast<int16_t>(lastText + 1);
    }
  }
  // Done last, since the columns above come from the mark and PaintBuffer has already removed its
  // colour.
  ClearMark();
  PlaceCursor();
}

// Backspace, and Del without a mark.
void DeleteCharacter(bool backspace) {
  char* b = S().caBuffer;
  const int width = Width();
  // A one-column password keeps its cursor on 0 after the character is typed. Stepping to 1 first
  // lets the move left below land on 0 and delete it.
  if (L().bPassword && S().iCursor == 0 && b[0] != ' ') S().iCursor = 1;
  if (backspace || L().bPassword) {
    // Backspace moves left and then deletes under the new cursor; Del deletes where it stands. In
    // a password Del works like Backspace.
    if (!MoveCursor(-1)) return;
  }
  const int cursor = S().iCursor;
  if (cursor < 0 || cursor >= width) return;
  // The flags must be cleared before the shift overwrites the point or sign.
  if (L().bNumeric) {
    if (b[cursor] == '.') S().bPointEntered = false;
    if (b[cursor] == '-' || b[cursor] == '+') S().bSignEntered = false;
  }
  // j ends on the column left free by the shift. A number closes up over the full width; in a text
  // such as 12/34 with a literal slash, deleting column 0 gives "2 /34".
  int j = cursor;
  if (L().bNumeric) {
    for (; j + 1 < width; ++j) b[j] = b[j + 1];
  } else {
    // a text field closes up only to the next literal
    for (; j + 1 < width && Editable(j + 1); ++j) b[j] = b[j + 1];
  }
  b[j] = ' ';

  // One cell turns empty. If a password of width 4 is full, the cursor rests on 3; Backspace
  // deletes column 2, the last character moves into it, and the cell to empty is cursor + 1.
  if (L().bPassword) {
    if (b[cursor] == ' ') {
      PutCell(S().iRow, S().iColumn + cursor, PasswordEmptyCharacter, InputColour());
    } else if (cursor + 1 < width && b[cursor + 1] == ' ') {
      PutCell(S().iRow, S().iColumn + cursor + 1, PasswordEmptyCharacter, InputColour());
    }
  } else {
    PaintFrom(cursor);
  }
  PlaceCursor();
}

void ClearField(const char* format) {
  // LoadBuffer's cursor result is dropped, because the cursor goes to the first editable column
  // below.
  int16_t unused = 0;
  LoadBuffer(L().bNumeric ? "0" : "", format, false, S().caBuffer, unused);
  PaintBuffer();
  S().bSignEntered = false;
  S().bPointEntered = false;
  ClearMark();
  CursorToFirstColumn();
  PlaceCursor();
}

// ---- typing ---------------------------------------------------------------

bool NumberTakes(char key) {
  // Judges a key by the flags and the neighbouring columns without changing anything;
  // TypeCharacter updates the flags once the key is taken.
  const char* b = S().caBuffer;
  const int c = S().iCursor;
  const int width = Width();
  // the number's first column (after any prefix) has nothing on its left
  const int first = L().iPrefixLength;
  const char left = c > first ? b[c - 1] : ' ';
  switch (key) {
    case '+':
    case '-':
      // One sign per number, and not behind a digit or a point: after 12 a minus is refused.
      return !S().bSignEntered && L().bSignAllowed && !IsDigit(left) && left != '.';
    case '.':
      // A point typed onto the existing point is taken, so 12.50 can be typed over from left to
      // right.
      return (!S().bPointEntered && L().iDecimals > 0) || b[c] == '.';
    case ' ':
      // The last column is tested before b[c + 1] is read, which keeps the look ahead inside the
      // field. A blank between two number characters is refused: in 1234 the 2 cannot be blanked,
      // as that would split the number.
      if (c == first || c == width - 1 || b[c + 1] == ' ') return true;
      return !IsNumberCharacter(left);
    default:
      return IsDigit(key);
  }
}

void TypeCharacter(int key) {
  if (key < 32 || key > 126) {
    Beep();
    return;
  }
  const int cursor = S().iCursor;
  // past the last column (or off the editable columns) nothing is taken and
  // nothing is refused
  if (!Editable(cursor)) return;
  char character = static_cast<char>(key);
  const int row = S().iRow, column = S().iColumn + cursor;
  // The key is shown before it is judged, so a refusal has to put the old character back on the
  // screen.
  PutCell(row, column, L().bPassword ? PasswordCharacter : static_cast<uint8_t>(character), InputColour());

  bool taken;
  // The mask letter under the cursor decides: a takes letters, n takes digits, C and P turn small
  // letters into capitals, and other masks take the key as it is. Blanks are refused under a and
  // n.
  const char m = L().caMask[cursor];
  if (L().bNumeric) {
    taken = NumberTakes(character);
  } else if (m == 'a') {
    taken = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
  } else if (m == 'n') {
    taken = IsDigit(character);
  } else {
    taken = true;
    if ((m == 'C' || m == 'P') && character >= 'a' && character <= 'z') {
      character = static_cast<char>(character - 'a' + 'A');
    }
  }
  if (!taken) {
    Beep();
    PutCell(row, column, static_cast<uint8_t>(S().caBuffer[cursor]), InputColour());
    return;
  }

  char& cell = S().caBuffer[cursor];
  if (L().bNumeric) {
    // the flags follow what the column held and what it holds now
    if (cell == '.' && character != '.') S().bPointEntered = false;
    if ((cell == '-' || cell == '+') && character != '-' && character != '+') S().bSignEntered = false;
    if (character == '.') S().bPointEntered = true;
    if (character == '-' || character == '+') S().bSignEntered = true;
  }
  // Stored after the flag updates, which need the old character.
  cell = character;
  if (!L().bPassword) PaintFrom(cursor);
  // On the last editable column this move fails silently, so the cursor stays and the next key
  // overwrites that column.
  MoveCursor(+1);
  PlaceCursor();
}

// ---- mouse ----------------------------------------------------------------

void MarkWithMouse(int anchor) {
  // Follows the pointer while the button is down, recolouring the row at each new column. anchor
  // is the field column of the press and stays one end of the mark.
  S().iMarkStart = static_cast<int16_t>(anchor);
  S().iMarkEnd = static_cast<int16_t>(anchor);
  LimitMouseRows(S().iRow, S().iRow);
  int lastColumn = anchor;
  int row = 0, column = 0;
  while (MouseReadNow(row, column) != 0) {
    const int d = column - S().iColumn;
    // A position equal to the width is let through: the mark ends one column before the pointer
    // when dragging right, so the last column could not be marked otherwise.
    if (d == lastColumn || d < 0 || d > Width()) continue;
    lastColumn = d;
    Colour(0, Width(), InputColour());
    // Dragging right from 2 to 5 marks 2 to 4; dragging left from 6 to 3 marks 4 to 6. The anchor
    // is included and the column under the pointer is not.
    if (d >= anchor) {
      S().iMarkEnd = static_cast<int16_t>(d - 1);
      Colour(anchor, d - anchor, MarkColour);
    } else {
      S().iMarkEnd = static_cast<int16_t>(d + 1);
      Colour(d + 1, anchor - d, MarkColour);
    }
  }
  const int released = column - S().iColumn;
  int start = S().iMarkStart, end = S().iMarkEnd;
  // A drag to the left leaves the ends reversed; they are put in order before the limits below are
  // applied.
  if (start > end) {
    int t = start;
    start = end;
    end = t;
  }
  const int textLength = static_cast<int>(std::strlen(S().caBuffer));
  if (end > textLength - 1) end = textLength - 1;
  // the prefix is a label: a mark never takes it
  if (start < L().iPrefixLength) start = L().iPrefixLength;
  // A release on the anchor is a plain click. Start passes end when the drag covered nothing but
  // prefix or columns beyond the text; both cases drop the mark and restore the colours.
  if (released == anchor || start > end) {
    ClearMark();
    Colour(0, Width(), InputColour());
  } else {
    S().bMarkActive = true;
    S().iMarkStart = static_cast<int16_t>(start);
    S().iMarkEnd = static_cast<int16_t>(end);
  }
  FullMouseRows();
}

// With a mark active, a press deletes the marked text, even outside the field, since EditField
// skips its outside test then. The waits keep one press from being handled twice.
void MouseInField() {
  if (S().bMarkActive) {
    DeleteMarkedRange();
    WaitMouseRelease();
    return;
  }
  if (L().bPassword) {
    Beep();
    WaitMouseRelease();  // one bell for one press
    return;
  }
  if (!L().bNumeric && !L().bMarkable) {
    WaitMouseRelease();
    return;
  }
  MarkWithMouse(gRunSettings.sMouse.iColumn - S().iColumn);
}

bool OutsideField(int width) {
  const MouseState& m = gRunSettings.sMouse;
  // The column just after the field still counts as inside: at screen column 10 with width 5,
  // columns 10 to 15 are accepted.
  return m.iRow != S().iRow || m.iColumn < S().iColumn || m.iColumn > S().iColumn + width;
}

// The list ends with a 0 and may be null; Enter and F10 leave the field without being listed.
bool InExitList(int key, const int* exitKeys) {
  if (key == KeyEnter || key == KeyF10) return true;
  for (const int* k = exitKeys; k != nullptr && *k != 0; ++k) {
    if (*k == key) return true;
  }
  return false;
}

// ---- choice fields --------------------------------------------------------

void BuildChoiceItems(const char* value) {
  // The value's first byte is the number of the current choice, counted from 1, and the words
  // follow. A 2 followed by "Yes No" gives items at offsets 0 and 4 with lengths 3 and 2, and No
  // is current. The length is cut to MaxFieldWidth before it is stored in a byte.
  FieldState& s = S();
  const char* text = value + 1;
  int length = static_cast<int>(std::strlen(text));
  if (length > MaxFieldWidth) length = MaxFieldWidth;
  s.sLayout.iWidth = static_cast<uint8_t>(length);
  s.iCurrentChoice = static_cast<uint8_t>(value[0]);
  s.iChoiceCount = 0;
  int i = 0;
  while (i < length) {
    while (i < length && text[i] == ' ') ++i;
    if (i >= length) break;
    int start = i;
    while (i < length && text[i] != ' ') ++i;
    // the item table holds MaxChoiceItems; further words are not items
    if (s.iChoiceCount < MaxChoiceItems) {
      // Stored as a screen column, so mouse columns compare directly; the letter search subtracts
      // the field's column again.
      s.saChoiceItems[s.iChoiceCount].iColumn = static_cast<int16_t>(s.iColumn + start);
      s.saChoiceItems[s.iChoiceCount].iLength = static_cast<int16_t>(i - start);
      ++s.iChoiceCount;
    }
  }
  // A number outside the list, such as 0, falls back to the first word. With no words it is left
  // as it was.
  if (s.iChoiceCount > 0 && (s.iCurrentChoice < 1 || s.iCurrentChoice > s.iChoiceCount)) {
    s.iCurrentChoice = 1;
  }
}

void ColourItem(int number, uint8_t attribute) {
  if (number < 1 || number > S().iChoiceCount) return;
  const ChoiceItem& item = S().saChoiceItems[number - 1];
  if (item.iLength > 0) FillRect(S().iRow, item.iColumn, 1, item.iLength, 0, attribute);
}

void MakeCurrent(int number) {
  if (number < 1 || number > S().iChoiceCount) return;
  // The old word loses its highlight before the new one gets it, so choosing the current word
  // again leaves it highlighted.
  ColourItem(S().iCurrentChoice, S().iChoiceNormalColour);
  S().iCurrentChoice = static_cast<uint8_t>(number);
  ColourItem(number, InputColour());
}

char UpperCase(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

int EndChoice(char* value, int key, uint16_t options) {
  // Written on each exit, Esc included. The high byte of options is the colour the chosen word
  // keeps after the edit.
  value[0] = static_cast<char>(S().iCurrentChoice);
  ColourItem(S().iCurrentChoice, static_cast<uint8_t>(options >> 8));
  return key;
}

int EditChoiceField(char* value, const int* exitKeys, int resume, uint16_t options) {
  FieldState& s = S();
  const char* text = value + 1;
  const int count = s.iChoiceCount;
  for (;;) {
    // A button still held from before a resumed call is waited out, so it is not read as a new
    // press.
    if (resume && MouseInUse()) WaitMouseRelease();
    int key = ReadKey(1);
    if (key == MousePseudoKey) {
      if (LastButtonWasRight()) {
        WaitMouseRelease();
        return EndChoice(value, KeyEsc, options);
      }
      // Returns without waiting for the release, unlike the other mouse paths here.
      if (OutsideField(Width())) return EndChoice(value, MousePseudoKey, options);
      const int column = gRunSettings.sMouse.iColumn;
      int pressed = 0;
      for (int k = 1; k <= count; ++k) {
        const ChoiceItem& item = s.saChoiceItems[k - 1];
        if (column >= item.iColumn && column < item.iColumn + item.iLength) pressed = k;
      }
      WaitMouseRelease();
      if (pressed == 0) continue;
      // A press on another word selects it; a press on the word already current confirms it like
      // Enter.
      if (pressed == s.iCurrentChoice) return EndChoice(value, KeyEnter, options);
      MakeCurrent(pressed);
      continue;
    }
    if (key == KeyEsc || (key & AltBit)) return EndChoice(value, key, options);
    if (InExitList(key, exitKeys)) return EndChoice(value, key, options);
    switch (key) {
      case KeyBackspace:
      case KeyDel:
      case KeyCtrlBackspace:
        Beep();
        break;
      case KeyLeft:
        // Wraps round: with three words, left from 1 goes to 3 and right from 3 goes to 1.
        if (count > 0) MakeCurrent(s.iCurrentChoice > 1 ? s.iCurrentChoice - 1 : count);
        break;
      case KeyRight:
        if (count > 0) MakeCurrent(s.iCurrentChoice < count ? s.iCurrentChoice + 1 : 1);
        break;
      case KeyCtrlHome:
        MakeCurrent(1);
        break;
      case KeyCtrlEnd:
        MakeCurrent(count);
        break;
      case KeyCtrlB:
      case KeyCtrlU:
        break;
      default:
        if (key > 0 && key < 256) {
          const char typed = UpperCase(static_cast<char>(key));
          // The current word is skipped, so in "Red Rose Blue" a typed r goes from Red to Rose,
          // and a second r goes back to Red.
          for (int k = 1; k <= count; ++k) {
            const int offset = s.saChoiceItems[k - 1].iColumn - s.iColumn;
            if (k != s.iCurrentChoice && UpperCase(text[offset]) == typed) {
              MakeCurrent(k);
              break;
            }
          }
        }
        break;
    }
  }
}

// The field begins where the screen cursor stands, so the caller has to position it before a fresh
// edit. The cursor of -1 lets a first move right find the first editable column.
void ResetState() {
  FieldState& s = S();
  int row = 0, column = 0;
  GetCursor(row, column);
  s.iRow = static_cast<int16_t>(row);
  s.iColumn = static_cast<int16_t>(column);
  s.iCursor = -1;
  s.iMarkStart = -1;
  s.iMarkEnd = -1;
  s.bMarkActive = false;
  s.bSignEntered = false;
  s.bPointEntered = false;
  s.bChoice = false;
  s.iChoiceCount = 0;
  s.sLayout = FieldLayout{};
}

// Accepting a text, numeric or password field; false when the value was
// refused (too many integer digits) and the edit goes on.
bool AcceptField(char* value, const char* format) {
  if (L().bFloatingFraction) FractionLength(NumberText(S().caBuffer));
  // Storing into a local buffer first leaves the caller's value untouched when the number is
  // refused.
  char stored[EditBufferSize];
  if (StoreValue(S().caBuffer, format, stored) == 0) {
    Beep();
    return false;
  }
  if (L().bFloatingFraction) BlankTrailingZeros(NumberText(stored));
  std::memcpy(value, stored, std::strlen(stored) + 1);
  if (L().bNumeric) {
    // A number is repainted from the stored form, which can differ from what was typed.
    PaintText(0, value, InputColour());
  } else if (!L().bPassword) {
    PaintBuffer();
  }
  return true;
}

int EndTextField(int key) {
  SetCursorShape(CursorHidden);
  return key;
}

}  // namespace

// Returns the key that ended the edit; a right click counts as Esc, and a left press outside the
// field gives MousePseudoKey. With resume set, the position, buffer and cursor of the earlier call
// are used and value is not loaded again.
int EditField(char* value, const char* format, const int* exitKeys, int resume, uint16_t options) {
  FieldState& s = gFieldState;
  if (IsChoiceFormat(format)) {
    if (!resume) {
      ResetState();
      s.bChoice = true;
      BuildChoiceItems(value);
    }
    s.iChoiceNormalColour = static_cast<uint8_t>(options & 0xFF);
    // The whole row is coloured first, as it would otherwise wipe out the highlight of the current
    // word.
    Colour(0, Width(), s.iChoiceNormalColour);
    ColourItem(s.iCurrentChoice, InputColour());
    return EditChoiceField(value, exitKeys, resume, options);
  }

  SetCursorShape(CursorNormal);
  if (resume) {
    SetCursorPosition(s.iRow, s.iColumn);
    PaintBuffer();
    PlaceCursor();
    if (L().bPassword) SetCursorShape(CursorHidden);
  } else {
    ResetState();
    // The layout has to be filled after the reset empties it and before the lines below, which
    // read its width, flags and editable columns.
    AnalyseFormat(format, s.sLayout);
    if (L().bPassword) SetCursorShape(CursorHidden);
    // Puts the cursor on the first editable column before LoadBuffer receives it by reference
    // along with the cursor option.
    MoveCursor(+1);
    if (L().bFloatingFraction) FractionLength(NumberText(value));
    LoadBuffer(value, format, (options & CursorAtEndOption) != 0, s.caBuffer, s.iCursor);
    if (L().bFloatingFraction) BlankTrailingZeros(NumberText(s.caBuffer));
    // a loaded number already has its point and sign
    if (L().bNumeric) RecomputeNumberFlags();
    PlaceCursor();
    PaintBuffer();
  }

  for (;;) {
    if (resume && MouseInUse()) WaitMouseRelease();
    const int key = ReadKey(1);

    if (key == MousePseudoKey) {
      if (LastButtonWasRight()) {
        WaitMouseRelease();
        return EndTextField(KeyEsc);
      }
      if (!s.bMarkActive && OutsideField(Width())) {
        if (AcceptField(value, format)) return EndTextField(MousePseudoKey);
        WaitMouseRelease();  // one bell for one refused press
        continue;
      }
      MouseInField();
      continue;
    }
    // Leaves without AcceptField, so the edited text is not stored. This comes before the exit
    // list, so listing such a key does not make it store.
    if (key == KeyEsc || (key & AltBit)) return EndTextField(key);
    if (InExitList(key, exitKeys)) {
      if (AcceptField(value, format)) return EndTextField(key);
      continue;
    }

    // Keys other than Del drop the mark and then do their usual work; the repaint removes the
    // mark's colour.
    if (s.bMarkActive && key != KeyDel) {
      ClearMark();
      PaintBuffer();
    }
    const bool password = L().bPassword;
    switch (key) {
      case KeyBackspace:
        // A password goes on to DeleteCharacter even at column 0, where the one-column case is
        // handled.
        if (s.iCursor == 0 && !password) {
          Beep();
        } else {
          DeleteCharacter(true);
        }
        break;
      case KeyDel:
        if (s.bMarkActive) {
          DeleteMarkedRange();
        } else if (s.iCursor >= 0 && s.iCursor < Width()) {
          DeleteCharacter(false);
        } else {
          Beep();
        }
        break;
      case KeyCtrlBackspace:
        ClearField(format);
        break;
      case KeyLeft:
        // A password has no cursor movement, so its text is changed by typing and deleting alone.
        if (s.iCursor == 0 || password) {
          Beep();
        } else {
          MoveCursor(-1);
          PlaceCursor();
        }
        break;
      case KeyRight:
        if (s.iCursor == Width() - 1 || password) {
          Beep();
        } else {
          MoveCursor(+1);
          PlaceCursor();
        }
        break;
      case KeyCtrlHome:
        if (password) {
          Beep();
        } else {
          CursorToFirstColumn();
          PlaceCursor();
        }
        break;
      case KeyCtrlEnd:
        if (password) {
          Beep();
        } else {
          CtrlEnd();
          PlaceCursor();
        }
        break;
      case KeyCtrlB:
      case KeyCtrlU:
        break;
      default:
        // Keys not handled above end here, and those that are not printable ring the bell.
        TypeCharacter(key);
        break;
    }
  }
}
