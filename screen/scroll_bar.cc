/*
 * Scrolling state lives in the Window: position, maximum, page, bar rows and the thumb as a track
 * cell counted from 1, with 0 for none. SetVerticalScrollBar fills it and draws the bar. After
 * that ScrollByKey moves the position and derives the thumb from it, while a drag in
 * ScrollBarClick goes the other way, from the thumb to a position. Clicks on the arrows or the
 * track leave the position alone and come back as key codes that ScrollByKey understands.
 */
#include "screen/scroll_bar.h"

#include <string>

#include "screen/mouse.h"
#include "screen/text_region.h"

namespace {

constexpr uint8_t UpArrow = 24;
constexpr uint8_t DownArrow = 25;
constexpr uint8_t TrackCell = 177;
constexpr uint8_t ThumbCell = 219;
constexpr uint8_t BarAttribute = 14;

// Cells between the arrows: arrows on rows 3 and 13 give 9, adjacent arrows give 0.
int Track(const Window& w) { return w.iVerticalBarBottom - w.iVerticalBarTop - 1; }

void PutThumb(const Window& w, int thumb, uint8_t character) {
  PutCell(w.iVerticalBarTop + thumb, w.iRight, character, 0);
}

}  // namespace

int SetVerticalScrollBar(Window& window, int barTopOffset, int barBottomOffset, int32_t initialPosition,
                         int32_t total, int selectionList) {
  bool framed = window.iFrameStyle != FrameBlank;
  if (window.bRegionSet) {
    window.iVerticalPage = static_cast<int16_t>(window.iRegionBottom - window.iRegionTop + 1);
  } else {
    window.iVerticalPage = static_cast<int16_t>(DefaultTextRows(window));
  }
  if (selectionList) {
    window.lVerticalMaximum = total - 1;
    window.iVerticalBarMode = ScrollBarSelectionList;
  } else {
    window.lVerticalMaximum = total - window.iVerticalPage;
    // With a page of 11 rows, 30 lines give 19; 5 lines would give -6 and get 4 instead.
    if (window.lVerticalMaximum < 0) window.lVerticalMaximum = total - 1;
    window.iVerticalBarMode = ScrollBarTextView;
  }
  int32_t position = initialPosition < window.lVerticalMaximum ? initialPosition : window.lVerticalMaximum;
  // The lower limit comes last: an empty list has maximum -1, and the position must still be 0.
  window.lVerticalPosition = position < 0 ? 0 : position;
  window.iVerticalBarTop =
      static_cast<uint8_t>(barTopOffset == -1 ? window.iTop + (framed ? 1 : 0) : window.iTop + barTopOffset);
  window.iVerticalBarBottom = static_cast<uint8_t>(
      barBottomOffset == -1 ? window.iBottom - (framed ? 1 : 0) - window.iShadow : window.iTop + barBottomOffset);
  if (initialPosition == 0) {
    // The first track cell; a bar without track cells has no thumb.
    window.iVerticalThumb = Track(window) >= 1 ? 1 : 0;
    DrawScrollBar(window);
  } else {
    // With no thumb recorded, the bar is drawn bare and key 0 then places the thumb without
    // erasing an old one.
    window.iVerticalThumb = 0;
    DrawScrollBar(window);
    ScrollByKey(window, 0);
  }
  return 1;
}

int DrawScrollBar(Window& window) {
  if (window.iVerticalBarMode == ScrollBarNone) return 0;
  int track = Track(window);
  std::string bar(1, static_cast<char>(UpArrow));
  if (track > 0) bar.append(static_cast<size_t>(track), static_cast<char>(TrackCell));
  bar.push_back(static_cast<char>(DownArrow));
  PutString(window.iVerticalBarTop, window.iRight, 1, bar.c_str(), BarAttribute);
  if (window.iVerticalThumb != 0) PutThumb(window, window.iVerticalThumb, ThumbCell);
  return 1;
}

void ScrollByKey(Window& window, int key) {
  if (window.iVerticalBarMode == ScrollBarNone) return;
  int32_t step;
  switch (key) {
    case KeyUp: case KeyDown: case KeyLeft: case KeyRight: step = 1; break;
    case KeyCtrlLeft: case KeyCtrlRight: step = 10; break;
    // Keys that don't scroll also get a page step here, but the second switch returns before it is
    // used.
    default: step = window.iVerticalPage; break;
  }
  int32_t position = window.lVerticalPosition;
  switch (key) {
    case 0: break;
    case KeyHome: case KeyCtrlHome: position = 0; break;
    case KeyEnd: case KeyCtrlEnd: position = window.lVerticalMaximum; break;
    case KeyUp: case KeyPgUp: case KeyLeft: case KeyCtrlLeft: position -= step; break;
    case KeyDown: case KeyPgDn: case KeyRight: case KeyCtrlRight: position += step; break;
    default: return;
  }
  if (position > window.lVerticalMaximum) position = window.lVerticalMaximum;
  if (position < 0) position = 0;
  window.lVerticalPosition = position;
  int thumb = ThumbFromPosition(Track(window), window.iVerticalBarMode, position, window.lVerticalMaximum);
  if (thumb != window.iVerticalThumb) {
    // Thumb 0 would address the row of the up arrow, which must not be overwritten with a track
    // cell.
    if (window.iVerticalThumb != 0) PutThumb(window, window.iVerticalThumb, TrackCell);
    window.iVerticalThumb = static_cast<uint8_t>(thumb);
    if (thumb != 0) PutThumb(window, thumb, ThumbCell);
  }
}

int ThumbFromPosition(int track, int mode, int32_t position, int32_t maximum) {
  if (track < 1) return 0;  // no track cell: no thumb
  // With a position in range, answering both ends first leaves 0 < position < maximum, so the
  // divisions below have a maximum of at least 2.
  if (position == maximum) return track;
  if (position == 0) return 1;
  int t;
  if (mode == ScrollBarSelectionList) {
    // The step through float decides the cell: 7 of 10 on ten cells gives 7, where plain double
    // arithmetic gives 8.
    float quotient = static_cast<float>(static_cast<double>(position) / maximum);
    t = static_cast<int>(track * static_cast<double>(quotient) + 1);
  } else {
    if (position == maximum - 1) {
      t = track - 1;
    } else {
      float perCell = static_cast<float>(static_cast<double>(maximum) / track);
      t = static_cast<int>(position / static_cast<double>(perCell) + 1);
    }
  }
  // The end cells are kept for the exact ends: 99 of 100 on nine cells works out as 9 and becomes
  // 8.
  if (t == 1) t = 2;
  if (t == track) t = track - 1;
  // Keep the thumb on the track (a one-cell track has no room to reserve).
  if (t > track) t = track;
  if (t < 1) t = 1;
  return t;
}

int32_t PositionFromThumb(Window& window) {
  int track = Track(window);
  int thumb = window.iVerticalThumb;
  int32_t position;
  if (thumb == track) {
    position = window.lVerticalMaximum;
  } else if (thumb < 3) {
    position = thumb - 1;
  } else {
    float ratio = static_cast<float>(static_cast<double>(window.lVerticalMaximum) / (track > 0 ? track : 1));
    // Cell 6 of 9 with maximum 99: 5 x 11 = 55.
    position = static_cast<int32_t>((thumb - 1) * static_cast<double>(ratio));
  }
  window.lVerticalPosition = position;
  return position;
}

int ScrollBarClick(Window& window, int32_t& position) {
  if (LastButtonWasRight()) return KeyEsc;
  int row = 0, column = 0;
  MouseReadNow(row, column);
  int barTop = window.iVerticalBarTop, barBottom = window.iVerticalBarBottom;
  if (column != window.iRight || row < barTop || row > barBottom) return 0;
  if (row == barTop) return KeyUp;
  if (row == barBottom) return KeyDown;
  int thumbRow = barTop + window.iVerticalThumb;
  if (row < thumbRow) {
    // Waiting here makes one click one page; the arrows return with the button still down.
    WaitMouseRelease();
    return KeyPgUp;
  }
  if (row > thumbRow) {
    WaitMouseRelease();
    return KeyPgDn;
  }
  // Drag the thumb along the track until the button is released.
  int current = row;
  int lastRow = row, lastColumn = column;
  // Held on the bar's column, the pointer can't slip off sideways during the drag.
  LimitMouseColumns(window.iRight, window.iRight);
  while (MouseReadNow(lastRow, lastColumn) != 0) {
    if (lastRow > barTop && lastRow < barBottom && lastRow != current) {
      PutCell(current, window.iRight, TrackCell, 0);
      PutCell(lastRow, window.iRight, ThumbCell, 0);
      current = lastRow;
    }
  }
  LimitMouseColumns(0, 79);
  if (lastRow == row) return 0;
  // current is the last track row drawn, so a release on an arrow row still gives a track cell.
  // The thumb must be stored before PositionFromThumb reads it.
  window.iVerticalThumb = static_cast<uint8_t>(current - barTop);
  position = PositionFromThumb(window);
  if (window.iVerticalThumb == 1) return KeyCtrlHome;
  if (barTop + window.iVerticalThumb == barBottom - 1) return KeyCtrlEnd;
  return window.iVerticalThumb;
}
