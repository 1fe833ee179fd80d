// A display back end for unit tests that drive waiting screens: whenever the
// program looks for input and none is queued, it keeps a copy of the
// screen as it stands (what a person would see at that moment) and feeds the
// next step of a script of keys, clicks and single mouse readings. Bells are
// counted. When the script is used up it notes that and feeds iRanOutKey
// (Enter unless a test says otherwise), so a faulty wait ends instead of
// hanging the test. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/pc/input_queue.h"
#include "platform/display/screen_dump.h"

class ScriptedDisplay final : public DisplayBackEnd {
 public:
  struct Step {
    bool bClick = false;
    uint16_t iKeyWord = 0;  // scan code high byte, character low byte
    int iRow = 0;
    int iColumn = 0;
    int iButtons = -1;      // 0 or more: one mouse reading (for drags), no release added
  };
  static Step Key(uint16_t keyWord) { return Step{false, keyWord, 0, 0}; }
  static Step Click(int row, int column) { return Step{true, 0, row, column}; }
  static Step Mouse(int row, int column, int buttons) { return Step{false, 0, row, column, buttons}; }

  ScriptedDisplay() { SetDisplayBackEnd(this); }
  explicit ScriptedDisplay(std::vector<Step> steps) : aSteps(std::move(steps)) { SetDisplayBackEnd(this); }
  ~ScriptedDisplay() override { SetDisplayBackEnd(nullptr); }

  void PollInput() override {
    if (!InputEmpty()) return;
    std::string cells(25 * 80 * 2, '\0');
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        cells[(r * 80 + c) * 2] = static_cast<char>(ScreenCharAt(r, c));
        cells[(r * 80 + c) * 2 + 1] = static_cast<char>(ScreenAttrAt(r, c));
      }
    aScreens.push_back(cells);
    if (iNext < aSteps.size()) {
      const Step& s = aSteps[iNext++];
      if (s.iButtons >= 0) {
        InputPushMouse(s.iRow, s.iColumn, static_cast<uint16_t>(s.iButtons));
      } else if (s.bClick) {
        InputPushMouse(s.iRow, s.iColumn, 1);
        InputPushMouse(s.iRow, s.iColumn, 0);
      } else {
        InputPushKey(s.iKeyWord);
      }
      return;
    }
    bRanOut = true;
    InputPushKey(iRanOutKey);
  }
  void Busy() override {}
  void Present() override {}
  void Bell() override { ++iBells; }
  void Shutdown() override {}

  // Snapshot n: the characters of a row (code page 437 bytes), one cell's
  // character and attribute.
  std::string RowIn(size_t n, int row) const {
    std::string text;
    for (int c = 0; c < 80; ++c) text.push_back(static_cast<char>(CharIn(n, row, c)));
    return text;
  }
  uint8_t CharIn(size_t n, int row, int column) const {
    return static_cast<uint8_t>(aScreens.at(n)[(row * 80 + column) * 2]);
  }
  uint8_t AttrIn(size_t n, int row, int column) const {
    return static_cast<uint8_t>(aScreens.at(n)[(row * 80 + column) * 2 + 1]);
  }

  std::vector<Step> aSteps;
  size_t iNext = 0;
  std::vector<std::string> aScreens;  // 25 x 80 cells of (character, attribute)
  int iBells = 0;
  bool bRanOut = false;
  uint16_t iRanOutKey = 0x1C0D;

  // True when some snapshot shows the text (code page 437 bytes) on any row.
  bool Showed(const std::string& text) const {
    for (size_t n = 0; n < aScreens.size(); ++n) {
      for (int r = 0; r < 25; ++r) {
        if (RowIn(n, r).find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
};

// Key words of the keys the tests use.
constexpr uint16_t WordEnter = 0x1C0D;
constexpr uint16_t WordTab = 0x0F09;
constexpr uint16_t WordShiftTab = 0x0F00;
constexpr uint16_t WordLeft = 0x4B00;
constexpr uint16_t WordRight = 0x4D00;
constexpr uint16_t WordUp = 0x4800;
constexpr uint16_t WordDown = 0x5000;
constexpr uint16_t WordEsc = 0x011B;
constexpr uint16_t WordPgUp = 0x4900;
constexpr uint16_t WordPgDn = 0x5100;
inline uint16_t WordOf(char c) { return static_cast<uint16_t>(static_cast<uint8_t>(c)); }
