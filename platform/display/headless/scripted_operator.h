// The scripted operator: a display back end that plays the person at the
// keyboard. Whenever the program waits for input (platform/pc/input_queue.h
// says when), its policy picks the answer: the next step of a script (a
// key, a click, a mouse reading), or what the screen it reads asks for.
// It counts the bell and the waits, keeps the screen as it stood at each
// wait when asked, and stops a program that goes on waiting past its
// limit. The headless display, the tests' stand-ins and an operator built
// into a program are each a policy on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/pc/input_queue.h"

// One step of a script: what one key press, one click (press, then
// release) or one mouse reading puts into the input queue.
struct OperatorStep {
  std::vector<InputEvent> vEvents;
};

class ScriptedOperator;

// What the operator does at a wait. The defaults play the script.
class OperatorPolicy {
 public:
  virtual ~OperatorPolicy() = default;
  // The program waits: put the answer into the input queue. By default the
  // next step of the script, or RanOut when none is left.
  virtual void PickAnswer(ScriptedOperator& op);
  // The program waits and the script is used up. By default nothing
  // comes, and the processor is given away for a millisecond.
  virtual void RanOut(ScriptedOperator& op);
  // The program waited more often than the operator's limit: it hangs.
  // Must not return. By default the screen goes to standard error and the
  // run ends through ProcessExit with status 3.
  virtual void TooManyWaits(ScriptedOperator& op);
};

class ScriptedOperator : public DisplayBackEnd {
 public:
  // policy null: the script alone. maxWaits 0: no limit.
  explicit ScriptedOperator(OperatorPolicy* policy = nullptr, std::vector<OperatorStep> steps = {}, int maxWaits = 0);

  void Wait() final;
  void Bell() override { ++iBells; }

  static OperatorStep Key(uint16_t keyWord);
  // A press of the button (1 left, 2 right) and its release.
  static OperatorStep Click(int row, int column, uint16_t button = 1);
  // One reading of the mouse with these buttons held, and nothing after it
  // (a drag is a row of them).
  static OperatorStep Mouse(int row, int column, uint16_t buttons);

  // Puts a step's events into the input queue.
  static void Push(const OperatorStep& step);
  // Plays the next step of the script; false when it is used up.
  bool PlayNextStep();
  size_t StepsLeft() const { return iNext < aSteps.size() ? aSteps.size() - iNext : 0; }

  // Page 0 of the screen as it stands: 25 x 80 cells of (character,
  // attribute), the form the screens at the waits are kept in.
  static std::string ScreenCells();

  OperatorPolicy* pPolicy;
  std::vector<OperatorStep> aSteps;   // the script
  size_t iNext = 0;                   // the step the next wait plays
  int iMaxWaits;
  bool bKeepScreens = false;
  std::vector<std::string> aScreens;  // ScreenCells() at each wait, when kept
  int iWaits = 0;
  int iBells = 0;
};
