#include "platform/display/terminal/terminal_glyphs.h"

#include "platform/display/cp437.h"

namespace {

// A character of the VT100 line-drawing set and the ASCII stand-in used
// where the terminal lacks it.
struct LineGlyph {
  char32_t cUnicode;
  char cVt100;
  char cAscii;
};

constexpr LineGlyph LineGlyphs[] = {
    // Lines: single and double alike (the set has single lines only).
    {U'─', 'q', '-'}, {U'═', 'q', '='}, {U'│', 'x', '|'}, {U'║', 'x', '|'},
    {U'┌', 'l', '+'}, {U'╔', 'l', '+'}, {U'╒', 'l', '+'}, {U'╓', 'l', '+'},
    {U'┐', 'k', '+'}, {U'╗', 'k', '+'}, {U'╕', 'k', '+'}, {U'╖', 'k', '+'},
    {U'└', 'm', '+'}, {U'╚', 'm', '+'}, {U'╘', 'm', '+'}, {U'╙', 'm', '+'},
    {U'┘', 'j', '+'}, {U'╝', 'j', '+'}, {U'╛', 'j', '+'}, {U'╜', 'j', '+'},
    {U'├', 't', '+'}, {U'╠', 't', '+'}, {U'╞', 't', '+'}, {U'╟', 't', '+'},
    {U'┤', 'u', '+'}, {U'╣', 'u', '+'}, {U'╡', 'u', '+'}, {U'╢', 'u', '+'},
    {U'┬', 'w', '+'}, {U'╦', 'w', '+'}, {U'╤', 'w', '+'}, {U'╥', 'w', '+'},
    {U'┴', 'v', '+'}, {U'╩', 'v', '+'}, {U'╧', 'v', '+'}, {U'╨', 'v', '+'},
    {U'┼', 'n', '+'}, {U'╬', 'n', '+'}, {U'╪', 'n', '+'}, {U'╫', 'n', '+'},
    // Shades and blocks.
    {U'░', 'a', ':'}, {U'▒', 'a', '%'}, {U'▓', 'a', '#'}, {U'█', '0', '#'},
    {U'▄', '0', '#'}, {U'▌', '0', '#'}, {U'▐', '0', '#'}, {U'▀', '0', '#'}, {U'■', '0', '#'},
    // Arrows and triangles.
    {U'↑', '-', '^'}, {U'▲', '-', '^'}, {U'↓', '.', 'v'}, {U'▼', '.', 'v'},
    {U'→', '+', '>'}, {U'►', '+', '>'}, {U'←', ',', '<'}, {U'◄', ',', '<'},
    // A few signs the set has.
    {U'°', 'f', 'o'}, {U'±', 'g', '+'}, {U'≤', 'y', '<'}, {U'≥', 'z', '>'}, {U'π', '{', 'n'},
    {U'£', '}', 'L'}, {U'·', '~', '.'}, {U'∙', '~', '.'}, {U'♦', '`', '*'},
};

// Plain stand-ins for the letters and signs of 80h to A8h: the letter
// without its accent.
constexpr char LatinStandIns[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?";
static_assert(sizeof LatinStandIns - 1 == 0xA8 - 0x80 + 1);

// The remaining pictures of the control positions that have a near ASCII
// character.
char ControlStandIn(uint8_t c) {
  switch (c) {
    case 0x00: return ' ';
    case 0x07: case 0x08: case 0x09: case 0x0A: return 'o';
    case 0x0F: return '*';
    case 0x12: case 0x17: return '|';
    case 0x13: return '!';
    case 0x14: return 'P';
    case 0x15: return 'S';
    case 0x16: return '_';
    case 0x1C: return 'L';
    case 0x1D: return '-';
    default: return '?';
  }
}

}  // namespace

TerminalGlyphs::TerminalGlyphs(const std::string& acscPairs) {
  for (int c = 0; c < 256; ++c) {
    TerminalGlyph& g = aGlyphs[c];
    if (c >= 0x20 && c < 0x7F) {
      g.cByte = static_cast<char>(c);
      continue;
    }
    g.cByte = c == 0xFF ? ' ' : c >= 0x80 && c <= 0xA8 ? LatinStandIns[c - 0x80] : c < 0x20 ? ControlStandIn(c) : '?';
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
    for (const LineGlyph& l : LineGlyphs) {
      if (l.cUnicode != u) continue;
      g.cByte = l.cAscii;
      for (size_t i = 0; i + 1 < acscPairs.size(); i += 2) {
        unsigned char shown = static_cast<unsigned char>(acscPairs[i + 1]);
        if (acscPairs[i] == l.cVt100 && shown >= 0x20 && shown < 0x7F) {
          g.cByte = static_cast<char>(shown);
          g.bLineDrawing = true;
          break;
        }
      }
      break;
    }
  }
}
