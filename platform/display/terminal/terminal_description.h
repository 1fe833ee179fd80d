// What the display needs to know about the terminal it draws on: how many
// colours it shows, how its cursor shape is set, and the key sequences of
// terminals that are not xterm-like (from the terminal description database,
// used only as a source of key sequences).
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
  std::vector<std::pair<std::string, uint16_t>> vKeys;
};

// From the terminal type (TERM), NO_COLOR (set and not empty: no colours),
// COLORTERM (set: 16 colours at least) and the terminal's database entry.
// An unknown type is taken as an xterm-like terminal with 8 colours.
TerminalDescription DescribeTerminal(const char* term, const char* noColor, const char* colorTerm);
