// Small text helpers shared by the whole program. All work in place on
// NUL-terminated texts.
#pragma once

// choice 1: remove leading spaces; 4: trailing; 5: both. A text that is empty
// or holds only spaces is left unchanged.
void TrimSpaces(char* text, int choice);

// mode 1: remove leading blanks; 2: trailing; 3: both (an empty or all-blank
// text becomes empty). mode 4: remove the blanks between words: the words
// close up to the left, the removed blanks go to the end, leading blanks stay.
void TrimBlanks(char* text, int mode);

// True when the text is empty or holds only spaces.
bool IsBlank(const char* text);

// Centre the text in a buffer of width bytes: (width - n) / 2 leading spaces,
// trailing spaces up to width - 1 characters, then the terminator.
void CentreText(char* buffer, int width);

// n copies of the character, then a terminator.
void PadText(char* buffer, int n, char character);
