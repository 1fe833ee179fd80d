// Text dumps of the visible screen (page 0 of the current mode), for tests,
// headless runs and people.
#pragma once

#include <string>

// 25 lines of 80 characters, code page 437 shown as UTF-8, each line ending
// in '\n'. Trailing blanks are kept so columns line up.
std::string ScreenDumpText();

// The same screen as attributes: 25 lines of 80 two-digit hex attribute bytes
// separated by spaces.
std::string ScreenDumpAttributes();

// One row's characters as UTF-8 (no newline), and one cell.
std::string ScreenRowText(int row);
uint8_t ScreenCharAt(int row, int column);
uint8_t ScreenAttrAt(int row, int column);
