// The scripted operator for unit tests that drive waiting screens: it keeps
// a copy of the screen at every wait (what a person would see at that
// moment) and answers with the next step of its script of keys, clicks and
// single mouse readings. Bells are counted. When the script is used up it
// notes that and feeds iRanOutKey (Enter unless a test says otherwise), so
// a faulty wait ends instead of hanging the test. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/headless/scripted_operator.h"
#include "platform/pc/input_queue.h"

class ScriptedDisplay final : public ScriptedOperator, private OperatorPolicy {
 public:
  using Step = OperatorStep;

  explicit ScriptedDisplay(std::vector<Step> steps = {}) : ScriptedOperator(this, std::move(steps)) {
    bKeepScreens = true;
    SetDisplayBackEnd(this);
  }
  ~ScriptedDisplay() override { SetDisplayBackEnd(nullptr); }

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

 private:
  void RanOut(ScriptedOperator&) override {
    bRanOut = true;
    InputPushKey(iRanOutKey);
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
