// The display without a terminal: video memory as always, input from a key
// script (platform/display/headless/key_script.h), and text dumps of the screen
// (platform/display/screen_dump.h) for tests and automation.
//
// A script step goes into the input queue only while the program waits: the
// queue has been found empty on a few polls in a row, so a program that
// empties the keyboard before it waits does not swallow the script. When the
// script is used up and the program keeps waiting (about a second of empty
// polls), the run ends: the reason on standard error, then ProcessExit(3).
#pragma once

#include <string>
#include <vector>

#include "platform/display/headless/key_script.h"

constexpr int HeadlessRanOutStatus = 3;

// Installs the headless display with these steps. ranOutMessage is what is
// written to standard error when the script runs out; empty means waiting
// never ends the run (the menu program waits that way).
void StartHeadlessDisplay(std::vector<KeyScriptStep> steps, const std::string& ranOutMessage);

// Reads and parses a key script file, then starts with it. Returns 0, or 1
// with one clear line in errorOut.
int StartHeadlessDisplayFromFile(const char* path, std::string& errorOut);

// An operator that answers the program's waits once the script is used up,
// from what the screen shows. Answer fills the step to give (one or more
// keys) and returns true, or returns false with a one-line reason when it
// has no answer left: the run then ends as a script that ran out does.
class HeadlessOperator {
 public:
  virtual ~HeadlessOperator() = default;
  virtual bool Answer(KeyScriptStep& step, std::string& whyNot) = 0;
};

// Installs the operator for the running headless display (null: none).
void SetHeadlessOperator(HeadlessOperator* op);

// The message for a run out of key script.
extern const char* const HeadlessScriptRanOut;

// Times the bell rang since the headless display started.
int HeadlessBellCount();

// Script steps not yet delivered.
int HeadlessStepsLeft();
