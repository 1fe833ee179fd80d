/*
 * Answers a program's waits for input from a script or as a policy decides. Wait counts,
 * optionally records the screen, checks the limit and then asks the policy, which gets the
 * operator itself and can call PlayNextStep on it. The default policy has no state, so operators
 * built without one can share a single object.
 */
#include "platform/display/headless/scripted_operator.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/core/process_exit.h"
#include "platform/display/screen_dump.h"

namespace {
OperatorPolicy gScriptOnly;
}  // namespace

void OperatorPolicy::PickAnswer(ScriptedOperator& op) {
  if (!op.PlayNextStep()) RanOut(op);
}

void OperatorPolicy::RanOut(ScriptedOperator&) { usleep(1000); }

void OperatorPolicy::TooManyWaits(ScriptedOperator& op) {
  std::fprintf(stderr, "the program keeps waiting for input (%d waits)\n%s", op.iWaits, ScreenDumpText().c_str());
  std::fflush(stderr);
  ProcessExit(3);
}

ScriptedOperator::ScriptedOperator(OperatorPolicy* policy, std::vector<OperatorStep> steps, int maxWaits)
    : pPolicy(policy), aSteps(std::move(steps)), iMaxWaits(maxWaits) {}

void ScriptedOperator::Wait() {
  ++iWaits;
  // Recorded before the limit check and the answer, so it shows what the program was waiting on.
  if (bKeepScreens) aScreens.push_back(ScreenCells());
  OperatorPolicy& policy = pPolicy != nullptr ? *pPolicy : gScriptOnly;
  // The current wait is already counted: with a limit of 5, the sixth wait is the first to trip
  // it.
  if (iMaxWaits > 0 && iWaits > iMaxWaits) policy.TooManyWaits(*this);
  policy.PickAnswer(*this);
}

OperatorStep ScriptedOperator::Key(uint16_t keyWord) {
  OperatorStep step;
  InputEvent e;
  e.eKind = InputEvent::Key;
  e.iKeyWord = keyWord;
  step.vEvents.push_back(e);
  return step;
}

OperatorStep ScriptedOperator::Click(int row, int column, uint16_t button) {
  OperatorStep step = Mouse(row, column, button);
  // Copying the press keeps the release on the same cell.
  InputEvent release = step.vEvents[0];
  release.iButtons = 0;
  step.vEvents.push_back(release);
  return step;
}

OperatorStep ScriptedOperator::Mouse(int row, int column, uint16_t buttons) {
  OperatorStep step;
  InputEvent e;
  e.eKind = InputEvent::Mouse;
  e.iRow = static_cast<int16_t>(row);
  e.iColumn = static_cast<int16_t>(column);
  e.iButtons = buttons;
  step.vEvents.push_back(e);
  return step;
}

void ScriptedOperator::Push(const OperatorStep& step) {
  for (const InputEvent& e : step.vEvents) InputPush(e);
}

bool ScriptedOperator::PlayNextStep() {
  if (iNext >= aSteps.size()) return false;
  Push(aSteps[iNext++]);
  return true;
}

std::string ScriptedOperator::ScreenCells() {
  std::string cells(25 * 80 * 2, '\0');
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      // Row 1, column 2 lands at bytes 164 and 165 of 4000.
      cells[(r * 80 + c) * 2] = static_cast<char>(ScreenCharAt(r, c));
      cells[(r * 80 + c) * 2 + 1] = static_cast<char>(ScreenAttrAt(r, c));
    }
  }
  return cells;
}
