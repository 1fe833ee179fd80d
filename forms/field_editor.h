// The field editor: edits one input field in place on the text screen, in
// overwrite mode, and returns the key that ended the edit. The field is
// described by its format string (forms/field_format.h): text fields with a
// mask of position letters, numeric fields, password fields and choice
// fields (a row of words of which one is chosen).
//
// All state lives in the one FieldState below, which outlives the call so
// that a caller can handle an exit key and resume the same field. The editor
// is not reentrant; no other field may be edited between a call and its
// resumption.
#pragma once

#include <cstdint>

#include "forms/field_format.h"

constexpr int MaxChoiceItems = 20;

// One word of a choice field: its screen column and length.
struct ChoiceItem {
  int16_t iColumn = 0;
  int16_t iLength = 0;
};

struct FieldState {
  int16_t iRow = 0, iColumn = 0;   // screen position of the first column
  int16_t iCursor = -1;            // column index; -1 before the first column
  int16_t iMarkStart = -1, iMarkEnd = -1;
  bool bMarkActive = false;
  bool bSignEntered = false, bPointEntered = false;
  bool bChoice = false;
  uint8_t iChoiceCount = 0, iCurrentChoice = 0;
  uint8_t iChoiceNormalColour = 0;
  FieldLayout sLayout;
  char caBuffer[EditBufferSize] = {};          // the edit buffer
  ChoiceItem saChoiceItems[MaxChoiceItems];     // a choice field's items
};

// The one instance, shared by every field of the program.
extern FieldState gFieldState;

// Options word: text and numeric fields
constexpr uint16_t CursorAtEndOption = 0x8000;  // cursor after the last character
// Choice fields: low byte = colour of the items that are not current, high
// byte = colour of the chosen item when the edit ends.

// Edit one field at the cursor position (entered afresh) and return the
// KeyCode that ended the edit.
//   value:    text and numeric fields: the stored text, width + 1 bytes; on
//             acceptance the new stored text is written back. Choice fields:
//             byte 0 is the current item (from 1), then the words separated
//             by blanks, exactly as shown; byte 0 is written on every end.
//   format:   the field's format string, unchanged.
//   exitKeys: KeyCodes ended by 0 that accept the field and end the edit;
//             null or empty for none. Enter (13) and F10 (1092) always do.
//   resume:   0 enters afresh; otherwise continues with the FieldState left
//             by the previous call for the same field.
//   options:  see above.
// Esc, a right click and any Alt key end the edit without storing; a click
// outside the field accepts it and returns 32000.
int EditField(char* value, const char* format, const int* exitKeys, int resume,
              uint16_t options);
