/*
 * Keeps each window as a block of character and attribute cells and swaps it with the screen.
 * While a window is hidden, pBuffer holds its image; while it is shown, pBuffer holds the screen
 * cells it covers. Printing and clearing therefore test bShown to choose between the buffer and
 * the screen. CreateWindow comes first and allocates the buffer, ShowWindow and HideWindow
 * exchange the contents, and CloseWindow restores the screen and frees the buffer.
 */
#include "screen/windows.h"

#include <cstring>

#include "platform/core/allocator.h"
#include "settings/run_settings.h"

namespace {

constexpr uint8_t ShadowAttribute = 8;

// Code page 437 characters. A 0 leaves the cell's character alone and sets only its attribute.
struct FrameCharacters {
  uint8_t cTopLeft, cHorizontal, cTopRight, cVertical, cBottomLeft, cBottomRight;
};
// Indexed by the frame style, which DrawFrame checks against FrameMixed before drawing.
constexpr FrameCharacters FrameStyles[] = {
    {0, 0, 0, 0, 0, 0},
    {218, 196, 191, 179, 192, 217},
    {201, 205, 187, 186, 200, 188},
    {213, 209, 184, 179, 212, 190},
};

int Height(const Window& w) { return w.iBottom - w.iTop + 1; }
int Width(const Window& w) { return w.iRight - w.iLeft + 1; }
// Two bytes per cell, so 25 rows of 80 give 4000. The spare row and column that CreateWindow
// allocates for a shadow are not counted.
size_t CellBytes(const Window& w) { return static_cast<size_t>(Height(w)) * static_cast<size_t>(Width(w)) * 2; }

// Schemes 0 to 3 use table pairs, so scheme 1 takes entries 2 and 3. Schemes 4 to 6 use one entry,
// 8 to 10, for both. Scheme 7 has its own body but shares its frame entry with scheme 2. Other
// numbers give 15, bright white on black.
void SchemeAttributes(int scheme, uint8_t& body, uint8_t& frame) {
  const uint8_t* table = gRunSettings.caColourTable;
  switch (scheme) {
    case 0: case 1: case 2: case 3:
      body = table[scheme * 2];
      frame = table[scheme * 2 + 1];
      break;
    case 4: case 5: case 6:
      body = frame = table[scheme + 4];
      break;
    case 7:
      body = table[11];
      frame = table[5];
      break;
    default:
      body = frame = 15;
      break;
  }
}

// Straight runs of cells, `stride` bytes apart: character and attribute,
// or the attribute alone. Out of line, so that the fuzz builds' coverage
// ignore list keeps them.
[[gnu::noinline]] void FillCells(uint8_t* cell, size_t stride, int count, uint8_t character, uint8_t attribute) {
  for (int i = 0; i < count; ++i, cell += stride) {
    cell[0] = character;
    cell[1] = attribute;
  }
}
[[gnu::noinline]] void FillAttributes(uint8_t* cell, size_t stride, int count, uint8_t attribute) {
  for (int i = 0; i < count; ++i, cell += stride) cell[1] = attribute;
}

// Sets `count` cells from (row, column) on, `step` cells apart, as
// PutWindowCell does one by one; the caller keeps every one inside the image.
void PaintCells(Window& w, uint8_t character, int row, int column, int count, int step, uint8_t attribute) {
  // In a window 35 cells wide, row 2 column 1 is cell 71, at byte 142. A step equal to the width
  // walks down a column.
  size_t index = static_cast<size_t>(row) * static_cast<size_t>(Width(w)) + static_cast<size_t>(column);
  uint8_t* cell = w.pBuffer + index * 2;
  size_t stride = static_cast<size_t>(step) * 2;
  if (character != 0) {
    FillCells(cell, stride, count, character, attribute);
  } else {
    FillAttributes(cell, stride, count, attribute);
  }
}

// The corners are inclusive. They go through PutWindowCell, which drops cells outside the image,
// so they may be drawn before the bounds are known to hold.
void DrawOutline(Window& w, int style, uint8_t attribute, int r0, int c0, int r1, int c1) {
  const FrameCharacters& f = FrameStyles[style];
  PutWindowCell(w, f.cTopLeft, r0, c0, attribute);
  PutWindowCell(w, f.cTopRight, r0, c1, attribute);
  PutWindowCell(w, f.cBottomLeft, r1, c0, attribute);
  PutWindowCell(w, f.cBottomRight, r1, c1, attribute);
  // PaintCells checks no bounds, so the fast path needs the whole outline inside. A shadowed
  // window of one row fails here because its r1 is -1.
  if (r0 >= 0 && c0 >= 0 && r0 <= r1 && c0 <= c1 && r1 < Height(w) && c1 < Width(w)) {
    // Inside the image, the edges are runs of cells; a vertical edge and a
    // horizontal one never share a cell, so the order of the runs is free.
    if (r1 - r0 > 1) {
      PaintCells(w, f.cVertical, r0 + 1, c0, r1 - r0 - 1, Width(w), attribute);
      PaintCells(w, f.cVertical, r0 + 1, c1, r1 - r0 - 1, Width(w), attribute);
    }
    if (c1 - c0 > 1) {
      PaintCells(w, f.cHorizontal, r0, c0 + 1, c1 - c0 - 1, 1, attribute);
      PaintCells(w, f.cHorizontal, r1, c0 + 1, c1 - c0 - 1, 1, attribute);
    }
    return;
  }
  // A window of one row or column with a shadow: the frame runs off its
  // image, cell by cell as PutWindowCell takes them.
  for (int r = r0 + 1; r < r1; ++r) {
    PutWindowCell(w, f.cVertical, r, c0, attribute);
    PutWindowCell(w, f.cVertical, r, c1, attribute);
  }
  for (int c = c0 + 1; c < c1; ++c) {
    PutWindowCell(w, f.cHorizontal, r0, c, attribute);
    PutWindowCell(w, f.cHorizontal, r1, c, attribute);
  }
}

void DrawFrame(Window& w) {
  // The frame belongs in the image; in a shown window pBuffer holds the covered screen cells.
  if (w.bShown || w.iFrameStyle > FrameMixed) return;
  // These are the last row and column indexes, one less than the height and width.
  int h = w.iBottom - w.iTop;
  int width = w.iRight - w.iLeft;
  if (w.iShadow) {
    // The shadow goes first, round the full rectangle. The frame, one column to the right and one
    // row shorter, then covers its top and right edges and leaves the left column and bottom row
    // dark.
    DrawOutline(w, FrameBlank, ShadowAttribute, 0, 0, h, width);
    DrawOutline(w, w.iFrameStyle, w.iFrameAttribute, 0, 1, h - 1, width);
  } else {
    DrawOutline(w, w.iFrameStyle, w.iFrameAttribute, 0, 0, h, width);
  }
}

// Cells of a text: pairs when the attribute is 0, else one per character.
size_t TextCells(const char* text, uint8_t attribute) {
  size_t length = strlen(text);
  // An odd byte at the end has no attribute and is not counted. An attribute of 0 within the pairs
  // ends the text, as strlen stops there.
  return attribute == 0 ? length / 2 : length;
}

}  // namespace

// The shadow lies within these edges, so saving or restoring this rectangle covers it too.
ScreenRect WindowRect(const Window& window) {
  ScreenRect rect;
  rect.iTop = window.iTop;
  rect.iLeft = window.iLeft;
  rect.iBottom = window.iBottom;
  rect.iRight = window.iRight;
  return rect;
}

int CreateWindow(Window& window, int colourScheme, int top, int left, int bottom, int right, int frameStyle,
                 int shadow, uint8_t fillCharacter, const char* title) {
  // Set before the range check, so that a window refused here can still go to CloseWindow. An
  // earlier buffer is forgotten, not freed: close a window before creating it again.
  window.pBuffer = nullptr;
  window.bShown = 0;
  // The edges are stored in single bytes, hence the limit of 255.
  if (top < 0 || left < 0 || bottom < top || right < left || bottom > 255 || right > 255) return 1;
  window.iTop = static_cast<uint8_t>(top);
  window.iLeft = static_cast<uint8_t>(left);
  window.iBottom = static_cast<uint8_t>(bottom);
  window.iRight = static_cast<uint8_t>(right);
  window.iShadow = shadow != 0 ? 1 : 0;
  window.iFrameStyle = static_cast<uint8_t>(frameStyle);
  window.cFill = fillCharacter;
  window.pTitle = title;
  window.iTitleAttribute = gRunSettings.caColourTable[14];
  SchemeAttributes(colourScheme, window.iBodyAttribute, window.iFrameAttribute);
  if (left == 0 || bottom == 24) window.iShadow = 0;
  int s = window.iShadow;
  size_t bytes = static_cast<size_t>(Height(window) + s) * static_cast<size_t>(Width(window) + s) * 2;
  window.pBuffer = static_cast<uint8_t*>(FarAlloc(bytes));
  if (window.pBuffer == nullptr) return 1;
  window.bRegionSet = 0;
  window.bHorizontalBar = 0;
  window.iVerticalBarMode = 0;
  // Needs the size, shadow, fill and attributes set above, and bShown at 0 so that the image is
  // filled rather than the screen.
  ClearWindow(window);
  if (title != nullptr) {
    int length = static_cast<int>(strlen(title));
    int span = Width(window) + s;
    // PrintInWindow adds the shadow column again, so it is taken off here. Width 20 with a shadow
    // and a title of 5 give (21 - 5) / 2 - 1 = 7, printed at image column 8. A title as long as
    // the span or longer is left out.
    if (length < span) PrintInWindow(window, title, 0, (span - length) / 2 - s, window.iTitleAttribute);
  }
  return 0;
}

// Returns 1 with the screen untouched when there is no buffer, the window is already shown or
// memory runs out.
int ShowWindow(Window& window) {
  if (window.pBuffer == nullptr || window.bShown) return 1;
  uint8_t* under = static_cast<uint8_t*>(FarAlloc(CellBytes(window)));
  if (under == nullptr) return 1;
  int row, column;
  GetCursor(row, column);
  // HideWindow puts the cursor back here.
  window.iCursorRow = static_cast<uint8_t>(row);
  window.iCursorColumn = static_cast<uint8_t>(column);
  ScreenRect rect = WindowRect(window);
  SaveRect(under, rect);
  int h = Height(window), w = Width(window);
  if (window.iShadow) {
    // The shadow lets the screen show through, darkened except at the two
    // outer corners.
    for (int r = 0; r <= h - 2; ++r) memcpy(window.pBuffer + r * w * 2, under + r * w * 2, 2);
    memcpy(window.pBuffer + (h - 1) * w * 2, under + (h - 1) * w * 2, static_cast<size_t>(w) * 2);
    // Character 0 changes attributes only. With 5 rows and 10 columns, rows 1 to 3 of column 0 and
    // columns 0 to 8 of row 4 are darkened.
    if (h > 2) PaintCells(window, 0, 1, 0, h - 2, w, ShadowAttribute);
    if (w > 1) PaintCells(window, 0, h - 1, 0, w - 1, 1, ShadowAttribute);
  }
  RestoreRect(window.pBuffer, rect);
  // Only after the image is on the screen may the covered cells take its place in the buffer.
  memcpy(window.pBuffer, under, CellBytes(window));
  FarFree(under);
  window.bShown = 1;
  // Must follow bShown = 1, because PlaceCursorInWindow refuses a hidden window.
  PlaceCursorInWindow(window, 1, 1);
  return 0;
}

int HideWindow(Window& window) {
  if (window.pBuffer == nullptr || !window.bShown) return 1;
  uint8_t* image = static_cast<uint8_t*>(FarAlloc(CellBytes(window)));
  if (image == nullptr) return 1;
  ScreenRect rect = WindowRect(window);
  // Reads the window back from the screen first, so text printed while it was shown is there at
  // the next ShowWindow.
  SaveRect(image, rect);
  RestoreRect(window.pBuffer, rect);
  memcpy(window.pBuffer, image, CellBytes(window));
  SetCursorPosition(window.iCursorRow, window.iCursorColumn);
  FarFree(image);
  window.bShown = 0;
  return 0;
}

void CloseWindow(Window& window) {
  if (window.pBuffer == nullptr) return;
  if (window.bShown) HideWindow(window);
  ReleaseWindow(window);
}

// Frees the buffer without restoring the screen; CloseWindow hides the window first for that
// reason.
void ReleaseWindow(Window& window) {
  FarFree(window.pBuffer);
  window.pBuffer = nullptr;
  window.bShown = 0;
}

void ClearWindow(Window& window) {
  if (window.pBuffer == nullptr) return;
  if (window.bShown) {
    int top = window.iTop + 1;
    int left = window.iLeft + window.iShadow + 1;
    int bottom = window.iBottom - window.iShadow - 1;
    int right = window.iRight - 1;
    // A window of one or two rows or columns has nothing inside its frame.
    if (top > bottom || left > right) return;
    ScreenRect inside;
    inside.iTop = static_cast<uint8_t>(top);
    inside.iLeft = static_cast<uint8_t>(left);
    inside.iBottom = static_cast<uint8_t>(bottom);
    inside.iRight = static_cast<uint8_t>(right);
    // Zero lines blanks the rectangle. This gives spaces, not cFill, and leaves frame and title
    // standing.
    ScrollRect(0, window.iBodyAttribute, inside, 1);
    return;
  }
  // Overwrites the title as well, and DrawFrame does not bring it back; CreateWindow prints it
  // after this call.
  FillCells(window.pBuffer, 2, Height(window) * Width(window), window.cFill, window.iBodyAttribute);
  DrawFrame(window);
}

int PrintInWindow(Window& window, const char* text, int row, int column, uint8_t attribute) {
  // Callers count columns from the frame's left edge, so a shadow on the left moves the text one
  // cell right.
  int shifted = column + window.iShadow;
  if (window.pBuffer == nullptr || text == nullptr || row < 0 || shifted < 0) return 1;
  size_t cells = TextCells(text, attribute);
  if (window.bShown) {
    int screenRow = window.iTop + row;
    int screenColumn = window.iLeft + shifted;
    if (screenRow > window.iBottom || screenColumn > window.iRight) return 1;
    // The right frame column is never written; the caller's text is left
    // as it is and only the part that fits is shown.
    size_t room = static_cast<size_t>(window.iRight - screenColumn);
    if (cells > room) cells = room;
    // At most 255 cells fit in a row, so pairs need 510 bytes and a terminator.
    char cut[2 * 256 + 2];
    size_t bytes = attribute == 0 ? cells * 2 : cells;
    memcpy(cut, text, bytes);
    cut[bytes] = 0;
    if (bytes > 0) PutTextAt(screenRow, screenColumn, cut, attribute);
    return 0;
  }
  size_t total = CellBytes(window) / 2;
  size_t start = static_cast<size_t>(row) * static_cast<size_t>(Width(window)) + static_cast<size_t>(shifted);
  if (start >= total) return 1;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  // In the hidden image only the end of the buffer stops the text; a long one runs on into the
  // next row.
  for (size_t i = 0; i < cells && start + i < total; ++i) {
    uint8_t* cell = window.pBuffer + (start + i) * 2;
    if (attribute == 0) {
      cell[0] = p[i * 2];
      cell[1] = p[i * 2 + 1];
    } else {
      cell[0] = p[i];
      cell[1] = attribute;
    }
  }
  return 0;
}

// Writes to pBuffer whatever bShown says, so it draws the image only while the window is hidden.
// The limit is the cell index, not the column: a column past the width lands in the next row.
void PutWindowCell(Window& window, uint8_t character, int row, int column, uint8_t attribute) {
  if (window.pBuffer == nullptr || row < 0 || column < 0) return;
  size_t index = static_cast<size_t>(row) * static_cast<size_t>(Width(window)) + static_cast<size_t>(column);
  if (index >= CellBytes(window) / 2) return;
  uint8_t* cell = window.pBuffer + index * 2;
  if (character != 0) cell[0] = character;
  cell[1] = attribute;
}

// Returns 1 and leaves the cursor where it was when the window is hidden or the place lies outside
// it.
int PlaceCursorInWindow(Window& window, int row, int column) {
  if (!window.bShown || row < 0 || column < 0) return 1;
  int r = window.iTop + row;
  int c = window.iLeft + window.iShadow + column;
  if (r > window.iBottom - window.iShadow || c > window.iRight - window.iShadow) return 1;
  SetCursorPosition(r, c);
  return 0;
}

// Converts in place: for a window at row 20, column 1, screen cell (22, 5) becomes (2, 4). A cell
// outside gives (0, 0), the same as the top left corner. The shadow column is counted here, unlike
// in PrintInWindow.
void ScreenToWindow(const Window& window, int& row, int& column) {
  int r = row - window.iTop;
  int c = column - window.iLeft;
  if (r >= 0 && r <= window.iBottom - window.iTop && c >= 0 && c <= window.iRight - window.iLeft) {
    row = r;
    column = c;
  } else {
    row = 0;
    column = 0;
  }
}
