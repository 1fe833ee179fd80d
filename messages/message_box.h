// Numbered message boxes: message n of the screen-resource file shown in a
// framed window until the user dismisses it, and the record-manager status
// messages.
//
// A message resource's items are (row, column, kind, text) inside the box.
// Kinds: 0 plain text in the normal colour, 1 the default button in the
// selected colour, 2 a button with its hot letter (its second character,
// upper case) in the highlight colour, any other value text in attribute 15.
// All buttons stand on the message's last row.
#pragma once

#include <cstdint>

struct HotKeyTable;

// Types of ShowMessageBox.
constexpr int MessageBoxShowOnly = 1;  // show and return 0 at once; CloseMessageBox removes it
constexpr int MessageBoxDimBar = 2;    // wait, with the table's hot-key bar dimmed meanwhile
constexpr int MessageBoxWait = 3;      // wait

// Row or column 255: centre the box on the screen.
constexpr uint8_t MessageBoxCentred = 255;

// Results before any waiting.
constexpr int MessageBoxUnreadable = 2;  // the resource could not be read; nothing shown
constexpr int MessageBoxTooLarge = 1;    // explicit placement would not fit; nothing shown
constexpr int MessageBoxNoWindow = 2;    // no memory for the box's window; nothing shown, no wait

constexpr int MessageBoxMaxButtons = 10;
constexpr int MessageBoxMaxButtonText = 27;
constexpr int MessageBoxStackSlots = 5;

// Message n, centred, colour scheme 5, no shadow; type 3 without a table,
// type 2 with one. Returns what ShowMessageBox returns.
int ShowMessage(int number, const HotKeyTable* table = nullptr);

// Message n with texts in the places that its items mark "%1" and "%2" (a
// file's name, a disk number); the box is as wide as the texts make it.
int ShowMessageWith(int number, const char* first, const char* second = nullptr);

// The same shown without waiting (type 1): 0 when it is up, to be taken
// away with CloseMessageBox; otherwise nothing was shown.
int ShowMessageNoticeWith(int number, const char* first, const char* second = nullptr);

// The message of a record-manager status (see StatusMessageNumber).
int ShowStatusMessage(int status, const HotKeyTable* table = nullptr);

// Status s is message s + 316 for s <= 32 and s + 315 above, so 32 and 33
// share 348; the record-file layer's -1 (no free slot) is 315 and -2 (no
// memory) is 314.
int StatusMessageNumber(int status);

// Build and show message `number` in the window of the next stack slot.
// Row and column give the top-left corner, or 255 in either to centre it;
// scheme is the ColourScheme 0..7, shadow 0 or 1. Returns 2 (unreadable), 1
// (explicit placement does not fit), 0 for type 1, or after waiting the
// 0-based index of the chosen button (0 when there are none or one).
// A waiting box whose window cannot be had returns 2 at once, unseen.
int ShowMessageBox(int type, uint8_t row, uint8_t column, int scheme, int shadow, int number,
                   const HotKeyTable* table);

// Remove the most recent box (a type-1 box; waiting boxes remove themselves).
void CloseMessageBox();

// How many boxes are up (0..4).
int MessageBoxDepth();
