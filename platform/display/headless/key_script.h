// Key scripts: keyboard and mouse input for a run without a terminal.
//
// Whitespace-separated tokens, named as tmux's send-keys names keys:
//   Enter Escape Tab BTab BSpace Space DC IC Up Down Left Right Home End
//   PPage (PageUp, PgUp) NPage (PageDown, PgDn) F1 ... F12,
//   a single character (a, 7, %), and any of those after the modifiers
//   C- (Ctrl), S- (Shift), M- (Alt): S-F1, C-Left, C-Home, C-b, M-q;
//   "a text"        typed character by character (\" and \\ inside);
//   click:ROW,COL   a left click (press, then release) on a screen cell;
//   click:ROW,COL,right   the same with the right button.
#pragma once

#include <string>
#include <vector>

#include "platform/display/headless/scripted_operator.h"

// One step of the script: what one key press or one click puts into the
// input queue (a click is a press and a release).
using KeyScriptStep = OperatorStep;

// Returns 0 and the steps, or 1 with one line naming the bad token and its
// line number in errorOut.
int ParseKeyScript(const std::string& text, std::vector<KeyScriptStep>& steps, std::string& errorOut);
