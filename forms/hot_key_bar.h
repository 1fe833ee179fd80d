// The hot-key bar: a screen's function keys, five defaults every screen has
// followed by the lines of one hot-key resource, and the bar of those keys on
// screen row 0.
//
// A hot-key resource item's text holds five comma-separated fields: key name
// (F1..F10, SF1..SF10), an unused digit, placement (1 on the bar, 2 not on
// it), enabled (1 active), label (key name, a blank, the caption).
#pragma once

#include <cstdint>

using HotKeyAction = int16_t (*)();

constexpr int HotKeyLabelSize = 20;   // 19 characters and the terminator
constexpr int HotKeyTableSize = 20;   // entries, the terminator included
constexpr int HotKeyBarSlots = 11;

constexpr int16_t HotKeyEndOfTable = -1;
constexpr int16_t HotKeyOnBar = 1;
constexpr int16_t HotKeyOffBar = 2;

struct HotKeyEntry {
  int16_t iKey = HotKeyEndOfTable;  // KeyCode; -1 ends the table
  int16_t iPlacement = 0;           // 1 on the bar, 2 not
  int16_t iEnabled = 0;             // 1 active, anything else inactive
  char caLabel[HotKeyLabelSize] = {};
  HotKeyAction pAction = nullptr;
};

struct HotKeyTable {
  HotKeyEntry saEntries[HotKeyTableSize];
};

// The five defaults, then the resource's lines, then the terminator. Returns
// 0, or 1 when the resource cannot be read (the table then holds only the
// terminator).
int LoadHotKeys(int resource, HotKeyTable* table);

// Give the entry with `key` a new action; a null action also makes it
// inactive. A key not in the table changes nothing.
void SetHotKeyAction(HotKeyTable* table, int key, HotKeyAction action);

// Create and show the bar of the table in the slot of the current depth.
void PaintHotKeyBar(const HotKeyTable* table);
// Close the most recent bar.
void CloseHotKeyBar();
// Key names of the most recent bar in the body colour while a pop-up stands
// in front, and the enabled ones back in the frame colour after.
void DimHotKeyBar(const HotKeyTable* table);
void UndimHotKeyBar(const HotKeyTable* table);

// How many bars are up (0..10).
int HotKeyBarDepth();

// KeyCode of a key name: F1..F10 give 1083..1092, SF1..SF10 1108..1117,
// anything else 0.
int16_t HotKeyCode(const char* name);

// The default entries' hooks: the calculator does nothing and returns 0; the
// date hook likewise.
int16_t CalculatorHook();
int16_t DateHook();
