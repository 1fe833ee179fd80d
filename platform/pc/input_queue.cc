/*
 * Keeps keys and mouse events in one process-wide queue in arrival order, and decides whether a
 * look that found it empty polls the host or waits. Pushing or clearing restarts the count of
 * empty looks; taking an event does not.
 */
#include "platform/pc/input_queue.h"

#include <deque>

#include "platform/core/host_hooks.h"

namespace {
std::deque<InputEvent>& Queue() {
  static std::deque<InputEvent> queue;
  return queue;
}

// Looks in a row that found the queue empty since input last came or the
// last wait.
int gEmptyLooks = 0;
constexpr int EmptyLooksOfAWait = 2;
}  // namespace

void InputPush(const InputEvent& event) {
  Queue().push_back(event);
  gEmptyLooks = 0;
}

void InputPushKey(uint16_t keyWord) {
  InputEvent e;
  e.eKind = InputEvent::Key;
  e.iKeyWord = keyWord;
  InputPush(e);
}

void InputPushMouse(int row, int column, uint16_t buttons) {
  InputEvent e;
  e.eKind = InputEvent::Mouse;
  e.iRow = static_cast<int16_t>(row);
  e.iColumn = static_cast<int16_t>(column);
  e.iButtons = buttons;
  InputPush(e);
}

bool InputFront(InputEvent& event) {
  if (Queue().empty()) return false;
  event = Queue().front();
  return true;
}

void InputPopFront() {
  if (!Queue().empty()) Queue().pop_front();
}

bool InputEmpty() { return Queue().empty(); }

void InputClear() {
  Queue().clear();
  gEmptyLooks = 0;
}

void InputFoundEmpty(bool blocking) {
  // From a count of 0, the first non-blocking look makes it 1 and polls, the second makes it 2 and
  // waits.
  if (blocking || ++gEmptyLooks >= EmptyLooksOfAWait) {
    gEmptyLooks = 0;
    HostWait();
  } else {
    HostPollInput();
  }
}

bool InputTakeFirstMouse(InputEvent& event) {
  auto& queue = Queue();
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->eKind == InputEvent::Mouse) {
      event = *it;
      // Erasing invalidates the iterator, so the event is copied out first and the loop ends here.
      queue.erase(it);
      return true;
    }
  }
  return false;
}
