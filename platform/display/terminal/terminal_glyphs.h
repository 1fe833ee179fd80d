// What a code page 437 character is sent as on a terminal whose locale is not
// UTF-8: frames, shades and arrows in the terminal's own line-drawing set
// where it has them, everything else as the nearest plain ASCII character
// (accents dropped, '?' when nothing is near). No control byte ever results.
#pragma once

#include <cstdint>
#include <string>

struct TerminalGlyph {
  char cByte = '?';
  bool bLineDrawing = false;  // send with the line-drawing set switched on
};

class TerminalGlyphs {
 public:
  // acscPairs: the terminal's acsc capability (pairs of the VT100 name of a
  // line-drawing character and the byte the terminal takes for it); empty
  // for plain ASCII alone.
  explicit TerminalGlyphs(const std::string& acscPairs);

  const TerminalGlyph& For(uint8_t character) const { return aGlyphs[character]; }

 private:
  TerminalGlyph aGlyphs[256];
};
