// What the display needs to know about the terminal it draws on: how many
// colours it shows, how its cursor shape is set, which of the modes the
// display uses it has (cursor addressing, the alternate screen, mouse
// reports, its own line-drawing characters), and the key sequences of
// terminals that are not xterm-like. All of it from the terminal description
// database; a type the database does not know is taken as xterm-like.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/terminal/terminal_writer.h"

struct TerminalDescription {
  ColourDepth eDepth = ColourDepth::Eight;
  CursorShapeControl eCursor = CursorShapeControl::Dec;
  bool bBackspaceIsCtrlH = false;
  // Key sequences of the type's entry, tried before the built-in forms.
  std::vector<std::pair<std::string, uint16_t>> vKeys;
  bool bCursorAddressing = true;                  // cup
  std::string sEnterAlternate = "\x1b[?1049h";    // smcup; empty: none
  std::string sLeaveAlternate = "\x1b[?1049l";    // rmcup
  bool bMouse = true;                             // kmous: xterm-style mouse reports
  bool bBracketedPaste = true;
  // The line-drawing set: acsc pairs (the VT100 name of a character, then
  // what the terminal takes for it) and the bytes that switch it on and off
  // (smacs, rmacs); empty when the terminal has none.
  std::string sLineDrawingPairs = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  std::string sLineDrawingOn = "\x1b(0";
  std::string sLineDrawingOff = "\x1b(B";
};

// From the terminal type (TERM), NO_COLOR (set and not empty: no colours),
// COLORTERM (set: 16 colours at least) and the terminal's database entry.
// An unknown type is taken as an xterm-like terminal with 8 colours.
TerminalDescription DescribeTerminal(const char* term, const char* noColor, const char* colorTerm);
