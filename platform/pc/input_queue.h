// One ordered stream of keyboard and mouse input, filled by the display back
// end and drained by the BIOS keyboard service and the mouse driver.
//
// A key event waits at the front until the keyboard service takes it; a mouse
// event (new position and button state) is applied by the mouse driver when it
// reaches the front. Keeping one queue keeps keys and clicks in the order the
// person made them.
#pragma once

#include <cstdint>

struct InputEvent {
  enum Kind : uint8_t { Key, Mouse } eKind = Key;
  uint16_t iKeyWord = 0;   // Key: scan code high byte, character low byte
  int16_t iRow = 0;        // Mouse: text cell
  int16_t iColumn = 0;
  uint16_t iButtons = 0;   // Mouse: 1 left, 2 right, 3 both, 0 none
};

void InputPush(const InputEvent& event);
void InputPushKey(uint16_t keyWord);
void InputPushMouse(int row, int column, uint16_t buttons);

// The front event, if any.
bool InputFront(InputEvent& event);
void InputPopFront();
// Removes and returns the first mouse event, wherever it stands in the queue.
bool InputTakeFirstMouse(InputEvent& event);
bool InputEmpty();
void InputClear();

// The one rule for when the program waits for input. The keyboard service
// and the mouse driver call this when a look at the queue finds it empty;
// blocking is true for a read that does not return without a key. A
// blocking read that finds nothing is a wait; so is a look that finds
// nothing when the look before found nothing too, with nothing put into
// the queue in between (a program empties the keyboard with one such look
// before it waits). A wait goes to the host's wait hook and starts the
// count afresh; any other empty look goes to its poll.
void InputFoundEmpty(bool blocking);
