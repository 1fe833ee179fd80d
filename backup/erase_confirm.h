// Before a diskette is erased for a backup: one that holds more than a
// backup set (other files, any folder) is erased only when the operator
// says so, since the folder that plays the diskette may hold anything.
#pragma once

// drive is "A:" or "B:". True at once when the diskette is empty or holds
// only a set; otherwise a box says how many files and folders it holds and
// that they will be erased: Enter erases (true), Esc puts in another
// diskette (false).
bool ConfirmErase(const char* drive);
