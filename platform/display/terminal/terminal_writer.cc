#include "platform/display/terminal/terminal_writer.h"

#include <cstdio>

#include "platform/display/cp437.h"

namespace {

// The PC's colour numbers (blue 1, green 2, red 4) in ANSI order (red 1,
// green 2, blue 4).
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Rough brightness of the eight PC colours, to choose reverse video for a
// colour attribute on a terminal without colours.
constexpr int Brightness[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// Cells of unchanged screen worth resending to avoid moving the cursor.
constexpr int JoinGap = 4;

void Append(std::string& out, const char* format, int a, int b) {
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, format, a, b);
  if (n > 0) out.append(buffer, static_cast<size_t>(n));
}

// The monochrome adapter's rules: 70h-style reverse video, 01h-style
// underline, 00h/08h/80h/88h invisible, bit 3 intense, bit 7 blink.
bool MonochromeInvisible(uint8_t a) { return (a & 0x77) == 0; }

}  // namespace

std::string TerminalWriter::AttributeSequence(uint8_t a, bool monochromeAdapter) const {
  int foreground = a & 0x0F;
  int background = (a >> 4) & 0x07;
  bool blink = (a & 0x80) != 0;
  std::string s = "\x1b[0";
  if (monochromeAdapter || eDepth == ColourDepth::Monochrome) {
    bool reverse, underline = false, intense = false, invisible = false;
    if (monochromeAdapter) {
      reverse = background == 7 && (foreground & 7) != 7;
      underline = !reverse && (foreground & 7) == 1 && background == 0;
      invisible = MonochromeInvisible(a);
      intense = (foreground & 8) != 0 && !invisible;
    } else {
      reverse = Brightness[background] > Brightness[foreground & 7];
      invisible = Invisible(a, false);
      intense = foreground > 8 && !reverse;
    }
    if (invisible) return s + "m";
    if (eDepth == ColourDepth::Monochrome) {
      if (intense) s += ";1";
      if (underline) s += ";4";
      if (blink) s += ";5";
      if (reverse) s += ";7";
      return s + "m";
    }
    // A mode-7 screen on a colour terminal: grey on black, as the
    // monochrome monitor shows it.
    if (reverse) {
      s += ";30;47";
    } else {
      if (underline) s += ";4";
      s += eDepth == ColourDepth::Sixteen ? (intense ? ";97" : ";37") : (intense ? ";1;37" : ";37");
      s += ";40";
    }
    if (blink) s += ";5";
    return s + "m";
  }
  char buffer[48];
  if (eDepth == ColourDepth::Sixteen) {
    int fg = foreground < 8 ? 30 + AnsiColour[foreground] : 90 + AnsiColour[foreground - 8];
    std::snprintf(buffer, sizeof buffer, ";%d;%d", fg, 40 + AnsiColour[background]);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s;%d;%d", foreground >= 8 ? ";1" : "", 30 + AnsiColour[foreground & 7],
                  40 + AnsiColour[background]);
  }
  s += buffer;
  if (blink) s += ";5";
  return s + "m";
}

bool TerminalWriter::Invisible(uint8_t a, bool monochromeAdapter) const {
  if (monochromeAdapter) return MonochromeInvisible(a);
  return eDepth == ColourDepth::Monochrome && (a & 0x0F) == ((a >> 4) & 0x07);
}

void TerminalWriter::MoveTo(std::string& out, int row, int column) {
  if (row == iRow && column == iColumn) return;
  if (row == 0 && column == 0) {
    out += "\x1b[H";
  } else {
    Append(out, "\x1b[%d;%dH", row + 1, column + 1);
  }
  iRow = row;
  iColumn = column;
}

void TerminalWriter::CellTo(std::string& out, uint8_t character, uint8_t attribute, bool monochromeAdapter) {
  if (attribute != iAttribute) {
    out += AttributeSequence(attribute, monochromeAdapter);
    iAttribute = attribute;
  }
  if (Invisible(attribute, monochromeAdapter)) character = ' ';
  if (pGlyphs != nullptr) {
    const TerminalGlyph& g = pGlyphs->For(character);
    int lineDrawing = g.bLineDrawing ? 1 : 0;
    if (lineDrawing != iLineDrawing) {
      out += g.bLineDrawing ? sLineDrawingOn : sLineDrawingOff;
      iLineDrawing = lineDrawing;
    }
    out += g.cByte;
  } else {
    char utf8[4];
    int n = Cp437ToUtf8(character, utf8);
    out.append(utf8, static_cast<size_t>(n));
  }
  // After the last column the terminal's cursor position is not to be
  // trusted (some wait to wrap, some stay): move explicitly next time.
  if (++iColumn >= ScreenColumns) iColumn = -1;
}

void TerminalWriter::UseNarrowGlyphs(const std::string& acscPairs, const std::string& on, const std::string& off) {
  pGlyphs = std::make_unique<TerminalGlyphs>(on.empty() || off.empty() ? std::string() : acscPairs);
  sLineDrawingOn = on;
  sLineDrawingOff = off;
  iLineDrawing = -1;
  bValid = false;
}

std::string TerminalWriter::Render(const ScreenFrame& frame) {
  std::string out;
  bool all = !bValid || frame.bMonochromeAdapter != previous.bMonochromeAdapter;
  if (all) {
    iLineDrawing = -1;
    iRow = iColumn = -1;
    iAttribute = -1;
    iCursorShown = -1;
    iCursorBlock = -1;
  }
  auto changed = [&](int r, int c) {
    return all || frame.aCharacters[r][c] != previous.aCharacters[r][c] ||
           frame.aAttributes[r][c] != previous.aAttributes[r][c];
  };
  bool hidden = false;
  for (int r = 0; r < ScreenRows; ++r) {
    int c = 0;
    while (c < ScreenColumns) {
      if (!changed(r, c)) {
        ++c;
        continue;
      }
      // A run of changed cells, taking in short unchanged gaps.
      int end = c + 1;
      for (int k = end; k < ScreenColumns; ++k) {
        if (changed(r, k)) {
          end = k + 1;
        } else if (k - end >= JoinGap) {
          break;
        }
      }
      if (!hidden && iCursorShown != 0) {
        out += "\x1b[?25l";
        iCursorShown = 0;
      }
      hidden = true;
      MoveTo(out, r, c);
      for (int k = c; k < end; ++k) {
        CellTo(out, frame.aCharacters[r][k], frame.aAttributes[r][k], frame.bMonochromeAdapter);
      }
      c = end;
    }
  }
  // Whatever comes next (a notice, another program) finds the ordinary set.
  if (iLineDrawing == 1) {
    out += sLineDrawingOff;
    iLineDrawing = 0;
  }
  bool show = frame.bCursorVisible && frame.iCursorRow >= 0 && frame.iCursorRow < ScreenRows &&
              frame.iCursorColumn >= 0 && frame.iCursorColumn < ScreenColumns;
  if (show) {
    MoveTo(out, frame.iCursorRow, frame.iCursorColumn);
    int block = frame.bCursorBlock ? 1 : 0;
    if (block != iCursorBlock) {
      if (eCursor == CursorShapeControl::Dec) out += block ? "\x1b[1 q" : "\x1b[3 q";
      if (eCursor == CursorShapeControl::LinuxConsole) out += block ? "\x1b[?6c" : "\x1b[?2c";
      iCursorBlock = block;
    }
    if (iCursorShown != 1) {
      out += "\x1b[?25h";
      iCursorShown = 1;
    }
  } else if (iCursorShown != 0) {
    out += "\x1b[?25l";
    iCursorShown = 0;
  }
  previous = frame;
  bValid = true;
  return out;
}
