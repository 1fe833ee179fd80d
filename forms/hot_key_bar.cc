/*
 * Builds a table of function-key entries from five built-in ones plus the lines of a resource, and
 * paints it as a one-row bar of key names and captions. Bars stack: painting fills the slot at the
 * current depth, closing takes the most recent one away. Painting, dimming and undimming share one
 * layout walk, so the names land on the same columns as long as the same table is passed. The
 * stack is file-wide state, and dimming acts on its top bar.
 */
#include "forms/hot_key_bar.h"

#include <cstring>

#include "common/text_helpers.h"
#include "platform/core/allocator.h"
#include "screen/key_codes.h"
#include "screen/resource_file.h"
#include "screen/windows.h"

namespace {

constexpr int BarScheme = 1;
constexpr int BarRight = 78;
constexpr int MaxDepth = HotKeyBarSlots - 1;
constexpr int LineFields = 5;
constexpr int LineSize = 256;

// Slots below iDepth hold the open bars, so iDepth is also the index of the next slot to paint. It
// stops at MaxDepth; a bar in that last slot is recorded by the flag alone.
struct HotKeyBarState {
  Window saSlots[HotKeyBarSlots];
  int iDepth = 0;
  bool bLastSlotInUse = false;  // a bar painted while the depth was already 10
};
HotKeyBarState gBars;

// Copy at most size - 1 characters and terminate.
void CopyText(char* to, const char* from, size_t size) {
  size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

void SetEntry(HotKeyEntry& entry, int16_t key, const char* label, int16_t placement, HotKeyAction action) {
  entry = HotKeyEntry{};
  entry.iKey = key;
  entry.iPlacement = placement;
  entry.iEnabled = 1;
  CopyText(entry.caLabel, label, HotKeyLabelSize);
  entry.pAction = action;
}

// Parse one resource line "NAME, digit, placement, enabled, label" into entry.
void ParseLine(const char* text, HotKeyEntry& entry) {
  entry = HotKeyEntry{};
  entry.iKey = 0;
  char line[LineSize];
  CopyText(line, text, LineSize);
  char* field = line;
  for (int f = 1; f <= LineFields && field; ++f) {
    char* comma = std::strchr(field, ',');
    if (comma) *comma = 0;
    TrimBlanks(field, 3);
    switch (f) {
      case 1: entry.iKey = HotKeyCode(field); break;
      case 2: break;  // not used
      case 3: entry.iPlacement = static_cast<int16_t>(field[0] ? field[0] - '0' : 0); break;
      case 4: entry.iEnabled = static_cast<int16_t>(field[0] ? field[0] - '0' : 0); break;
      case 5:
        CopyText(entry.caLabel, field, HotKeyLabelSize);
        break;
    }
    field = comma ? comma + 1 : nullptr;
  }
}

// Calls draw(keyName, keyColumn, caption, captionColumn, entry) for every
// bar entry, with the columns the bar uses.
template <typename Draw>
void WalkBar(const HotKeyTable* table, Draw draw) {
  int column = 1;
  for (int i = 0; i < HotKeyTableSize && table->saEntries[i].iKey != HotKeyEndOfTable; ++i) {
    const HotKeyEntry& entry = table->saEntries[i];
    if (entry.iPlacement != HotKeyOnBar) continue;
    char label[HotKeyLabelSize];
    // strtok_r writes into its text, so the const table's label is copied first.
    std::memcpy(label, entry.caLabel, HotKeyLabelSize);
    label[HotKeyLabelSize - 1] = 0;
    char* save = nullptr;
    char* name = strtok_r(label, " ", &save);
    if (!name) continue;
    int nameColumn = column;
    column += static_cast<int>(std::strlen(name)) + 1;
    char* caption = strtok_r(nullptr, " ", &save);
    int captionColumn = column;
    if (caption) column += static_cast<int>(std::strlen(caption)) + 1;
    draw(name, nameColumn, caption, captionColumn, entry);
  }
}

Window* CurrentBar() {
  // The flag is tested first because iDepth - 1 would give the bar beneath.
  if (gBars.bLastSlotInUse) return &gBars.saSlots[MaxDepth];
  return gBars.iDepth > 0 ? &gBars.saSlots[gBars.iDepth - 1] : nullptr;
}

}  // namespace

// "F1" gives 1083, "F10" 1092 and "SF1" 1108; other names give 0.
int16_t HotKeyCode(const char* name) {
  int base = 1082;
  const char* p = name;
  if (p[0] == 'S') {
    base = 1107;
    ++p;
  }
  if (p[0] != 'F') return 0;
  ++p;
  if (*p < '0' || *p > '9') return 0;
  int number = 0;
  for (; *p; ++p) {
    // Testing number inside the loop keeps a long digit string from overflowing it.
    if (*p < '0' || *p > '9' || number > 10) return 0;
    number = number * 10 + (*p - '0');
  }
  if (number < 1 || number > 10) return 0;
  return static_cast<int16_t>(base + number);
}

int16_t CalculatorHook() { return 0; }
int16_t DateHook() { return 0; }

int LoadHotKeys(int resource, HotKeyTable* table) {
  for (HotKeyEntry& e : table->saEntries) e = HotKeyEntry{};
  uint8_t* buffer = nullptr;
  uint16_t length = 0;
  if (LoadResource(resource, &buffer, &length) != 0) return 1;

  HotKeyEntry* entries = table->saEntries;
  SetEntry(entries[0], KeyF1, "F1 Help", HotKeyOnBar, nullptr);
  SetEntry(entries[1], KeyF2, "F2 Options", HotKeyOnBar, nullptr);
  // The literal is split because "F1" would otherwise be read as more hex digits of \x18.
  SetEntry(entries[2], KeyShiftF1, "\x18" "F1 Help Index ", HotKeyOffBar, nullptr);
  SetEntry(entries[3], KeyShiftF2, "\x18" "F2 Calculator ", HotKeyOffBar, CalculatorHook);
  SetEntry(entries[4], KeyF4, " F4 Date ", HotKeyOffBar, DateHook);
  int count = 5;

  const uint8_t* end = buffer + length;
  ResourceItem item;
  for (const uint8_t* p = NextResourceItem(buffer + 1, end, item); p; p = NextResourceItem(p, end, item)) {
    if (count >= HotKeyTableSize - 1) break;  // room for the terminator
    // Labels are copied into the entry, so the buffer can be freed after the loop.
    ParseLine(item.pText, entries[count++]);
  }
  entries[count] = HotKeyEntry{};
  FarFree(buffer);
  return 0;
}

// Updates every entry with this key. A null action also disables it, and setting an action later
// leaves iEnabled as it is.
void SetHotKeyAction(HotKeyTable* table, int key, HotKeyAction action) {
  for (int i = 0; i < HotKeyTableSize && table->saEntries[i].iKey != HotKeyEndOfTable; ++i) {
    HotKeyEntry& entry = table->saEntries[i];
    if (entry.iKey != key) continue;
    entry.pAction = action;
    if (!action) entry.iEnabled = 0;
  }
}

void PaintHotKeyBar(const HotKeyTable* table) {
  Window& bar = gBars.saSlots[gBars.iDepth];
  if (gBars.iDepth == MaxDepth) gBars.bLastSlotInUse = true;
  // With every slot in use the last one is painted again; its old buffer is
  // let go first (its image stays on the screen under the new bar).
  if (bar.pBuffer) ReleaseWindow(bar);
  bar = Window{};
  CreateWindow(bar, BarScheme, 0, 0, 0, BarRight, FrameBlank, 0, 0, nullptr);
  WalkBar(table, [&](const char* name, int nameColumn, const char* caption, int captionColumn,
                     const HotKeyEntry& entry) {
    // Only enabled names get the frame attribute; a disabled name looks like a dimmed one.
    PrintInWindow(bar, name, 0, nameColumn, entry.iEnabled == 1 ? bar.iFrameAttribute : bar.iBodyAttribute);
    if (caption) PrintInWindow(bar, caption, 0, captionColumn, bar.iBodyAttribute);
  });
  ShowWindow(bar);
  if (gBars.iDepth < MaxDepth) ++gBars.iDepth;
}

void CloseHotKeyBar() {
  // The bar in the last slot did not raise the depth; it is the most recent
  // one and closes first.
  if (gBars.bLastSlotInUse) {
    gBars.bLastSlotInUse = false;
    CloseWindow(gBars.saSlots[MaxDepth]);
    return;
  }
  if (gBars.iDepth <= 0) return;
  --gBars.iDepth;
  CloseWindow(gBars.saSlots[gBars.iDepth]);
}

void DimHotKeyBar(const HotKeyTable* table) {
  Window* bar = CurrentBar();
  if (!bar || !table) return;
  WalkBar(table, [&](const char* name, int nameColumn, const char*, int, const HotKeyEntry&) {
    PrintInWindow(*bar, name, 0, nameColumn, bar->iBodyAttribute);
  });
}

void UndimHotKeyBar(const HotKeyTable* table) {
  Window* bar = CurrentBar();
  if (!bar || !table) return;
  WalkBar(table, [&](const char* name, int nameColumn, const char*, int, const HotKeyEntry& entry) {
    if (entry.iEnabled == 1) PrintInWindow(*bar, name, 0, nameColumn, bar->iFrameAttribute);
  });
}

// A bar in the last slot is not counted.
int HotKeyBarDepth() { return gBars.iDepth; }
