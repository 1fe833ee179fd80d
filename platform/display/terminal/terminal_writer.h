// Turns successive pictures of the 80 x 25 text screen into the bytes that
// bring a terminal from one to the next.
//
// Free of I/O: give it the new picture, send what it returns. Only cells that
// changed are sent (after Invalidate, all of them). The screen stands in the
// terminal's top-left corner; code page 437 goes out as UTF-8, or where the
// locale is not UTF-8 through the terminal's line-drawing set and plain
// ASCII (UseNarrowGlyphs), so no control byte from the screen ever reaches
// the terminal. The caller keeps the
// terminal's automatic margins off, and the writer never moves past the last
// column, so the bottom-right cell never scrolls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/terminal/terminal_glyphs.h"

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;

struct ScreenFrame {
  uint8_t aCharacters[ScreenRows][ScreenColumns] = {};
  uint8_t aAttributes[ScreenRows][ScreenColumns] = {};
  bool bMonochromeAdapter = false;  // mode 7: attributes mean underline, intense, reverse
  bool bCursorVisible = false;
  bool bCursorBlock = false;  // else an underline
  int iCursorRow = 0;
  int iCursorColumn = 0;
};

enum class ColourDepth : uint8_t {
  Monochrome,  // no colours: bold, underline, reverse only
  Eight,       // 8 colours; bright foregrounds shown bold
  Sixteen,     // 16 foreground colours
};

// How the cursor's shape is set: the DEC sequence most terminals know, the
// Linux console's own, or not at all.
enum class CursorShapeControl : uint8_t { Dec, LinuxConsole, None };

class TerminalWriter {
 public:
  TerminalWriter(ColourDepth depth, CursorShapeControl cursor) : eDepth(depth), eCursor(cursor) {}

  // The terminal's contents are unknown (start, resize, another program drew
  // on it): the next Render sends every cell and the cursor.
  void Invalidate() { bValid = false; }

  // Bytes that turn the previous picture into this one; empty when nothing
  // changed.
  std::string Render(const ScreenFrame& frame);

  // The select-graphic-rendition sequence for one attribute byte.
  std::string AttributeSequence(uint8_t attribute, bool monochromeAdapter) const;

  ColourDepth Depth() const { return eDepth; }

  // No UTF-8: characters go out as `glyphs` say, the line-drawing ones
  // between `on` and `off` (the terminal's smacs and rmacs). Each picture
  // ends with the set switched off.
  void UseNarrowGlyphs(const std::string& acscPairs, const std::string& on, const std::string& off);

 private:
  // Cells whose character cannot be seen in this attribute go out as blanks.
  bool Invisible(uint8_t attribute, bool monochromeAdapter) const;
  void MoveTo(std::string& out, int row, int column);
  void CellTo(std::string& out, uint8_t character, uint8_t attribute, bool monochromeAdapter);

  ColourDepth eDepth;
  CursorShapeControl eCursor;
  bool bValid = false;
  ScreenFrame previous;
  // What the terminal is known to be in; -1 unknown.
  int iRow = -1, iColumn = -1;
  int iAttribute = -1;
  int iCursorShown = -1;
  int iCursorBlock = -1;
  std::unique_ptr<TerminalGlyphs> pGlyphs;  // null: UTF-8
  std::string sLineDrawingOn, sLineDrawingOff;
  int iLineDrawing = -1;  // the set is switched on (1), off (0), unknown (-1)
};
