// The display without a terminal: video memory as always, input from a key
// script (platform/display/headless/key_script.h), and text dumps of the screen
// (platform/display/screen_dump.h) for tests and automation.
//
// It is the scripted operator (platform/display/headless/scripted_operator.h)
// playing the script: a step goes into the input queue only when the
// program waits, so a program that empties the keyboard before it waits
// does not swallow the script. When the script is used up and the program
// waits again, the run ends: the reason on standard error, then
// ProcessExit(3).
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

// The message for a run out of key script.
extern const char* const HeadlessScriptRanOut;

// Times the bell rang since the headless display started.
int HeadlessBellCount();

// Script steps not yet delivered.
int HeadlessStepsLeft();
