// A scrolling list of titles in a framed window of at most 10 rows: the
// caller builds the list and supplies a painter for one entry on one row;
// the user moves a highlight with the keys or the mouse and chooses an entry
// or leaves.
#pragma once

#include <cstdint>

#include "screen/windows.h"

struct PickEntry {
  PickEntry* pPrevious = nullptr;
  PickEntry* pNext = nullptr;
  char* pTitle = nullptr;  // owned by the entry (FarAlloc)
};

struct PickList {
  PickEntry* pFirst = nullptr;
  PickEntry* pLast = nullptr;
  PickEntry* pCurrent = nullptr;
  PickEntry* pTop = nullptr;
  uint16_t iCount = 0;
};

constexpr int PickListStay = 29000;
constexpr int PickListChosen = 29003;
constexpr int PickListLeft = 29004;
constexpr int PickListMaxRows = 10;

// Draws one entry on one window row in the given attribute.
using PickPainter = void (*)(Window& window, PickEntry* entry, uint8_t attribute, int row);

// Both end the program with exit status 1 when memory cannot be had.
PickList* NewPickList();
PickEntry* NewPickEntry();

void AppendPickEntry(PickList* list, PickEntry* entry);

// Frees every entry's title and every entry; the list is empty afterwards.
void FreePickEntries(PickList* list);

// Position of the entry in the list, the first being 1 (0 when not found).
int PickEntryPosition(const PickList* list, const PickEntry* entry);

// Creates and shows the list's window; a list longer than the window gets a
// text region and, with a mouse, a selection-list scroll bar.
void OpenPickListWindow(Window& window, int top, int left, int width, int shadow, PickList* list,
                        const char* title);

// Shows the list from the entry at topPosition (1-based) with `current`
// highlighted at currentRow, and runs it until an entry is chosen
// (PickListChosen) or the user leaves (PickListLeft). currentRow is updated
// so that a later run resumes where this one stopped.
int RunPickList(Window& window, PickList* list, PickPainter painter, uint8_t highlight, int topPosition,
                PickEntry* current, int& currentRow);
