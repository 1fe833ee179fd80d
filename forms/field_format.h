// The format language of input fields: one short format string describes a
// field's layout (its mask, width and kind). This piece turns a format into
// a FieldLayout, loads a stored value into the edit buffer and turns the edit
// buffer back into the stored text. Values are text on both sides.
//
// A format is either a conversion format ("%-40sC", "%11.2f", "Qty %5ud")
// or a picture ("nn/nn/nn"). Only the first MaxFormatLength characters of a
// format are read; a mask is cut at MaxFieldWidth columns.
#pragma once

#include <cstdint>

constexpr int EditBufferSize = 80;    // width characters + NUL
constexpr int MaxFieldWidth = EditBufferSize - 1;
constexpr int MaxFormatLength = 33;

// A field's layout, filled by AnalyseFormat.
struct FieldLayout {
  char caMask[EditBufferSize] = {};  // one character per column
  uint8_t iWidth = 0;                // length of the mask
  bool bNumeric = false;
  bool bSignAllowed = true;          // cleared for unsigned ('u') formats
  uint8_t iIntDigits = 0;            // digits allowed before the point
  uint8_t iDecimals = 0;             // digits after the point, 0 when none
  bool bPassword = false;            // typed characters are hidden
  bool bMarkable = true;             // the mouse may mark a range
  bool bFloatingFraction = false;    // the format contains "fF"
  uint8_t iPrefixLength = 0;         // leading literal columns (the prefix)
};

// The editable mask letters: c p C P n a.
bool IsPositionLetter(char character);

// A column the cursor may rest on: a position letter, or in a numeric field
// also '-', '+' and '.'. The prefix's columns are literals whatever their
// letters; columns outside the mask are not editable.
bool IsEditableColumn(const FieldLayout& layout, int column);

// True when the format describes a choice field (it contains an 'm').
bool IsChoiceFormat(const char* format);

// Fill the layout from the format (all fields reset first).
void AnalyseFormat(const char* format, FieldLayout& layout);

// Fill the edit buffer (EditBufferSize bytes) from the stored value: exactly
// the field's width characters and a NUL. With cursorAtEnd set, cursor is
// set one column past the rightmost editable column that is not blank, and
// left as it was when there is none.
void LoadBuffer(const char* value, const char* format, bool cursorAtEnd,
                char* buffer, int16_t& cursor);

// Write the stored text for the edit buffer into output, which holds the
// field's width + 1 bytes. Returns 1 when stored, 0 when refused (a numeric
// buffer with more integer digits than the field allows).
int StoreValue(const char* buffer, const char* format, char* output);

// The numeric layout used in both directions. destination holds
// EditBufferSize bytes. justification: +1 right, -1 left, 0 from the format.
// A text that begins with the format's prefix (a stored value, an edit
// buffer) is read after it: the prefix is a label, not part of the number.
// With suppressZeroFraction an all-zero fraction shows as one blank.
// pointCharacter 0 means '.'.
void FormatNumber(char* destination, const char* format, const char* text,
                  char pointCharacter, int justification,
                  bool suppressZeroFraction);

// Floating-fraction formats ("fF") show and store only as many decimals as
// the value has. FractionLength measures the text after the first '.'
// (blanks trimmed at both ends), keeps it as the pending count and returns
// it; BlankTrailingZeros blanks every '0' after the first pending-count
// characters past the first '.', then resets the pending count to 0.
int FractionLength(const char* text);
void BlankTrailingZeros(char* text);
