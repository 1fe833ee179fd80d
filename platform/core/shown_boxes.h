// Boxes the program puts up, told to whoever listens: an operator that is no
// person (the headless back end's) has to know what a box says and which
// message it is, which the screen alone does not tell.
#pragma once

// Message number of a box that has none (the engines' own error boxes).
constexpr int UnnumberedBox = 0;

// A box is on the screen: its message number (or UnnumberedBox), its text
// as one line, and whether the program now waits for it to be answered.
using ShownBoxListener = void (*)(int number, const char* text, bool waits);

// Replaces the listener; null: nobody listens.
void SetShownBoxListener(ShownBoxListener listener);

// Called by the boxes as they go up.
void NoteShownBox(int number, const char* text, bool waits);
