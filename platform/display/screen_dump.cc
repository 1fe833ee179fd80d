/*
 * Reads the screen cell by cell from PC memory, where each cell is a character byte followed by
 * its attribute byte, and builds text from it. Rows count from 0 to 24 and columns from 0 to 79;
 * the callers must keep to that, as nothing here checks it.
 */
#include "platform/display/screen_dump.h"

#include <cstdio>

#include "platform/pc/bios.h"
#include "platform/display/cp437.h"
#include "platform/pc/pc_memory.h"

uint8_t ScreenCharAt(int row, int column) { return PeekByte(BiosCellAddress(0, row, column)); }

uint8_t ScreenAttrAt(int row, int column) { return PeekByte(BiosCellAddress(0, row, column) + 1); }

std::string ScreenRowText(int row) {
  std::string out;
  out.reserve(80);
  char utf8[4];
  // The cells of a row lie one after the other.
  uint32_t cell = BiosCellAddress(0, row, 0);
  for (int column = 0; column < 80; ++column, cell += 2) {
    // The length comes from the return value; one character can take several bytes.
    int n = Cp437ToUtf8(PeekByte(cell), utf8);
    out.append(utf8, static_cast<size_t>(n));
  }
  return out;
}

std::string ScreenDumpText() {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    out += ScreenRowText(row);
    out += '\n';
  }
  return out;
}

std::string ScreenDumpAttributes() {
  std::string out;
  char hex[4];
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      std::snprintf(hex, sizeof hex, "%02X", ScreenAttrAt(row, column));
      if (column > 0) out += ' ';
      out += hex;
    }
    out += '\n';
  }
  return out;
}
