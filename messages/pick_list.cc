/*
 * Builds a doubly linked chain of entries, opens a window for it and lets the user move through
 * it. Entries must be appended before the window is opened, because its height comes from the
 * entry count. RunPickList reads one key or mouse event at a time and hands it to a step function,
 * whose answer says whether to go on. The steps share a PickRun and keep one rule: the current
 * entry lies iCurrentRow - 1 entries after the top one.
 */
#include "messages/pick_list.h"

#include <new>

#include "platform/core/allocator.h"
#include "platform/core/process_exit.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/scroll_bar.h"
#include "screen/text_region.h"
#include "screen/video.h"
#include "settings/run_settings.h"

namespace {

// What one run works with; the list itself keeps top and current.
struct PickRun {
  Window* pWindow;
  PickList* pList;
  PickPainter pPainter;
  uint8_t iHighlight;
  int iRows;        // E: visible rows
  int iCurrentRow;  // window row of the current entry, 1..E
};

// Three entries give 3 rows and 25 give 10, so the rows never outnumber the entries and the last
// page is always full.
int VisibleRows(const PickList* list) { return list->iCount < PickListMaxRows ? list->iCount : PickListMaxRows; }

// Stops at the first entry when fewer steps are possible and hands back a null entry as it is.
// Nine steps from entry 25 lead to 16, the top of the last page of ten.
PickEntry* StepBack(PickEntry* entry, int steps) {
  while (entry != nullptr && steps-- > 0 && entry->pPrevious != nullptr) entry = entry->pPrevious;
  return entry;
}

// The top entry for a page that ends with the last entry.
PickEntry* LastPageTop(const PickRun& run) { return StepBack(run.pList->pLast, run.iRows - 1); }

void PaintEntry(PickRun& run, PickEntry* entry, uint8_t attribute, int row) {
  if (entry != nullptr) run.pPainter(*run.pWindow, entry, attribute, row);
}

void PaintAllRows(PickRun& run) {
  PickEntry* entry = run.pList->pTop;
  for (int row = 1; row <= run.iRows && entry != nullptr; ++row, entry = entry->pNext) {
    PaintEntry(run, entry, run.pWindow->iBodyAttribute, row);
  }
}

void PaintCurrent(PickRun& run) { PaintEntry(run, run.pList->pCurrent, run.iHighlight, run.iCurrentRow); }

// Entries from `from` forward to `to`, 0 when `to` does not follow.
int Distance(const PickEntry* from, const PickEntry* to) {
  int n = 0;
  for (const PickEntry* e = from; e != nullptr; e = e->pNext, ++n) {
    if (e == to) return n;
  }
  // This is the same answer as for from == to, so a caller cannot tell the two cases apart.
  return 0;
}

void MoveDown(PickRun& run) {
  PickList* list = run.pList;
  PickEntry* current = list->pCurrent;
  if (run.iCurrentRow < run.iRows) {
    if (current->pNext == nullptr) return;
    PaintEntry(run, current, run.pWindow->iBodyAttribute, run.iCurrentRow);
    ++run.iCurrentRow;
    list->pCurrent = current->pNext;
    PaintCurrent(run);
  } else if (current->pNext != nullptr) {
    // On the bottom row the window moves instead of the highlight. Repainting all rows in the body
    // attribute also wipes the old highlight, so the old entry needs no repaint of its own.
    list->pTop = list->pTop->pNext;
    PaintAllRows(run);
    list->pCurrent = current->pNext;
    run.iCurrentRow = run.iRows;
    PaintCurrent(run);
  }
}

void MoveUp(PickRun& run) {
  PickList* list = run.pList;
  PickEntry* current = list->pCurrent;
  if (run.iCurrentRow > 1) {
    if (current->pPrevious == nullptr) return;
    PaintEntry(run, current, run.pWindow->iBodyAttribute, run.iCurrentRow);
    --run.iCurrentRow;
    list->pCurrent = current->pPrevious;
    PaintCurrent(run);
  } else if (current->pPrevious != nullptr) {
    list->pTop = list->pTop->pPrevious;
    PaintAllRows(run);
    list->pCurrent = current->pPrevious;
    run.iCurrentRow = 1;
    PaintCurrent(run);
  }
}

// Moves top and current forward by up to a page each, then settles the row by how far the top got.
// With 25 entries and 10 rows, top 11 and current 14 first become 21 and 24.
void MovePageDown(PickRun& run) {
  PickList* list = run.pList;
  int topMoves = 0;
  while (topMoves < run.iRows && list->pTop->pNext != nullptr) {
    list->pTop = list->pTop->pNext;
    ++topMoves;
  }
  for (int moves = 0; moves < run.iRows && list->pCurrent->pNext != nullptr; ++moves) {
    list->pCurrent = list->pCurrent->pNext;
  }
  // The top ran into the end of the list. From top 16 only nine of ten moves are possible, so the
  // highlight goes to entry 25 on row 10.
  if (topMoves < run.iRows) {
    list->pTop = LastPageTop(run);
    list->pCurrent = list->pLast;
    run.iCurrentRow = run.iRows;
  } else if (Distance(list->pTop, list->pLast) < run.iRows) {
    // Less than a full page is left below the top, so it is pulled back: 21 becomes 16, and
    // current entry 24 then sits on row 1 + 8 = 9.
    list->pTop = LastPageTop(run);
    int row = 1 + Distance(list->pTop, list->pCurrent);
    run.iCurrentRow = row > run.iRows ? run.iRows : row;
  }
  PaintAllRows(run);
  PaintCurrent(run);
}

void MovePageUp(PickRun& run) {
  PickList* list = run.pList;
  if (list->pCurrent == list->pFirst) return;
  int currentMoves = 0;
  while (currentMoves < run.iRows && list->pCurrent->pPrevious != nullptr) {
    list->pCurrent = list->pCurrent->pPrevious;
    ++currentMoves;
  }
  int topMoves = 0;
  while (topMoves < run.iRows && list->pTop->pPrevious != nullptr) {
    list->pTop = list->pTop->pPrevious;
    ++topMoves;
  }
  // Neither pointer could go back a full page, so the top is now the first entry and the highlight
  // joins it there.
  if (currentMoves < run.iRows && topMoves < run.iRows) {
    list->pCurrent = list->pTop;
    run.iCurrentRow = 1;
  } else if (topMoves < run.iRows) {
    // Only the top hit the start, so the row is worked out anew: top 6 and current 14 become 1 and
    // 4, on row 4. When both move a full page, the row stays as it was.
    run.iCurrentRow = 1 + Distance(list->pTop, list->pCurrent);
  }
  PaintAllRows(run);
  PaintCurrent(run);
}

// Answers PickListStay in every case.
int KeyStep(PickRun& run, int key) {
  PickList* list = run.pList;
  switch (key) {
    case KeyDown:
      MoveDown(run);
      MouseRepeatPace(1, 5);
      break;
    case KeyUp:
      MoveUp(run);
      MouseRepeatPace(2, 5);
      break;
    case KeyPgDn:
      MovePageDown(run);
      break;
    case KeyPgUp:
      MovePageUp(run);
      break;
    case KeyHome:
    case KeyCtrlHome:
      list->pTop = list->pFirst;
      list->pCurrent = list->pFirst;
      PaintAllRows(run);
      // The row has to be set before PaintCurrent, which paints at iCurrentRow.
      run.iCurrentRow = 1;
      PaintCurrent(run);
      break;
    case KeyEnd:
    case KeyCtrlEnd:
      list->pTop = LastPageTop(run);
      PaintAllRows(run);
      list->pCurrent = list->pLast;
      run.iCurrentRow = run.iRows;
      PaintCurrent(run);
      break;
    default:
      Beep();
      break;
  }
  ScrollByKey(*run.pWindow, key);
  return PickListStay;
}

int EntryStep(PickRun& run, int row) {
  // A click on the highlighted row chooses it, while a click elsewhere only brings the highlight
  // there. Choosing another entry by mouse therefore takes two clicks.
  if (row == run.iCurrentRow) return PickListChosen;
  WaitMouseRelease();
  PickList* list = run.pList;
  PaintEntry(run, list->pCurrent, run.pWindow->iBodyAttribute, run.iCurrentRow);
  while (run.iCurrentRow < row && list->pCurrent->pNext != nullptr) {
    list->pCurrent = list->pCurrent->pNext;
    ++run.iCurrentRow;
  }
  while (run.iCurrentRow > row && list->pCurrent->pPrevious != nullptr) {
    list->pCurrent = list->pCurrent->pPrevious;
    --run.iCurrentRow;
  }
  PaintCurrent(run);
  return PickListStay;
}

int ScrollBarStep(PickRun& run) {
  int32_t position = 0;
  int c = ScrollBarClick(*run.pWindow, position);
  // An answer above 300 is handled as a key code and so takes the same path as the keyboard.
  if (c > 300) return KeyStep(run, c);
  if (c <= 0) return c;
  PickList* list = run.pList;
  // The position counts from 0, entries from 1. With 25 entries and 10 rows the top is capped at
  // 16, so position 20 shows entries 16 to 25.
  int top = static_cast<int>(position) + 1;
  int highest = list->iCount - run.iRows + 1;
  if (top > highest) top = highest;
  PickEntry* entry = list->pFirst;
  for (int i = 1; i < top && entry->pNext != nullptr; ++i) entry = entry->pNext;
  list->pTop = entry;
  list->pCurrent = entry;
  PaintAllRows(run);
  run.iCurrentRow = 1;
  PaintCurrent(run);
  return PickListStay;
}

int MouseStep(PickRun& run) {
  int row = gRunSettings.sMouse.iRow;
  int column = gRunSettings.sMouse.iColumn;
  ScreenToWindow(*run.pWindow, row, column);
  if (row >= 1 && row <= run.iRows && column <= run.pWindow->iRight - run.pWindow->iLeft - 1) {
    return EntryStep(run, row);
  }
  if (run.pList->iCount > run.iRows) return ScrollBarStep(run);
  return PickListStay;
}

}  // namespace

PickList* NewPickList() {
  void* memory = FarAlloc(sizeof(PickList));
  if (memory == nullptr) ProcessExit(1);
  return new (memory) PickList();
}

PickEntry* NewPickEntry() {
  void* memory = FarAlloc(sizeof(PickEntry));
  if (memory == nullptr) ProcessExit(1);
  return new (memory) PickEntry();
}

// Overwrites both links of the entry, so it must not be in a list already. pTop and pCurrent are
// left as they were.
void AppendPickEntry(PickList* list, PickEntry* entry) {
  entry->pNext = nullptr;
  entry->pPrevious = list->pLast;
  if (list->pLast != nullptr) {
    list->pLast->pNext = entry;
  } else {
    list->pFirst = entry;
  }
  list->pLast = entry;
  ++list->iCount;
}

// The PickList itself is reset but not freed; that remains for the caller to do.
void FreePickEntries(PickList* list) {
  PickEntry* entry = list->pFirst;
  while (entry != nullptr) {
    // The link has to be read before the entry that holds it is freed.
    PickEntry* next = entry->pNext;
    FarFree(entry->pTitle);
    FarFree(entry);
    entry = next;
  }
  *list = PickList();
}

int PickEntryPosition(const PickList* list, const PickEntry* entry) {
  int position = 1;
  for (const PickEntry* e = list->pFirst; e != nullptr; e = e->pNext, ++position) {
    if (e == entry) return position;
  }
  return 0;
}

void OpenPickListWindow(Window& window, int top, int left, int width, int shadow, PickList* list,
                        const char* title) {
  int rows = VisibleRows(list);
  CreateWindow(window, 4, top, left, top + rows + shadow + 1, left + width + shadow + 1, FrameSingle, shadow, ' ',
               title);
  ShowWindow(window);
  if (list->iCount > rows) {
    SetTextRegion(window, 1, 1, -2, -2);
    if (MouseInUse()) SetVerticalScrollBar(window, -1, -1, 0, list->iCount, 1);
  }
}

int RunPickList(Window& window, PickList* list, PickPainter painter, uint8_t highlight, int topPosition,
                PickEntry* current, int& currentRow) {
  // currentRow is copied here and written back only after the loop, so an empty list leaves it
  // unchanged.
  PickRun run{&window, list, painter, highlight, VisibleRows(list), currentRow};
  if (list->pFirst == nullptr) return PickListLeft;

  PickEntry* top = list->pFirst;
  for (int i = 1; i < topPosition && top->pNext != nullptr; ++i) top = top->pNext;
  // At least iRows - 1 entries must follow the top to fill the window. With 25 entries and 10
  // rows, position 20 is pulled back to 16.
  list->pTop = Distance(top, list->pLast) >= run.iRows - 1 ? top : LastPageTop(run);
  list->pCurrent = current != nullptr ? current : list->pTop;
  // Only the range of the row is enforced here; the caller must pass a row that fits `current` and
  // the top.
  if (run.iCurrentRow < 1) run.iCurrentRow = 1;
  if (run.iCurrentRow > run.iRows) run.iCurrentRow = run.iRows;

  PaintAllRows(run);
  PaintCurrent(run);

  int result = PickListStay;
  while (result == PickListStay) {
    int key = ReadKey(1);
    // Button value 2 acts as Esc wherever the pointer is, because it is tested before MouseStep
    // looks at the position.
    if (key == MousePseudoKey && gRunSettings.sMouse.iButtons == 2) {
      WaitMouseRelease();
      key = KeyEsc;
    }
    if (key == MousePseudoKey) {
      int answer = MouseStep(run);
      if (answer == PickListStay) continue;
      if (answer == PickListChosen) {
        result = PickListChosen;
        break;
      }
    }
    if (key == KeyEsc) {
      result = PickListLeft;
    } else if (key == KeyEnter) {
      result = PickListChosen;
    } else {
      result = KeyStep(run, key);
    }
  }
  currentRow = run.iCurrentRow;
  return result;
}
