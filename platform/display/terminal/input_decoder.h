// Turns the bytes a terminal sends into PC key words and mouse events.
//
// Incremental and free of I/O: feed whatever arrived, take the events that
// are complete. A sequence cut off between two reads waits for the rest; a
// lone Esc (or a sequence that never completes) is settled once no byte has
// come for EscTimeoutMs. Understood: xterm-style CSI and SS3 keys with their
// modifier parameters, the rxvt and Linux-console forms, Alt as an Esc
// prefix, SGR (1006), urxvt (1015) and X10 mouse reports, bracketed paste
// (the text is typed as characters, never taken as commands) and UTF-8 text
// (as code page 437). Anything else that looks like a sequence is swallowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/input_queue.h"

class InputDecoder {
 public:
  static constexpr int EscTimeoutMs = 40;

  // Extra key sequences (from the terminal's description). A whole sequence
  // that is one of them means what they say, before the built-in forms (the
  // Linux console's Shift-F1 is ESC [ 25 ~, rxvt's Shift-F3); a sequence
  // that the built-in forms do not know is also tried against their starts.
  void SetExtraKeys(std::vector<std::pair<std::string, uint16_t>> keys);
  // Whether byte 08h is the terminal's Backspace (else it is Ctrl-Backspace,
  // and 7Fh is Backspace).
  void SetBackspaceIsCtrlH(bool on) { bBackspaceIsCtrlH = on; }
  // Mouse reports are for this many rows and columns from the top left; a
  // press outside is ignored, a release or drag outside is kept at the edge.
  void SetMouseArea(int rows, int columns) {
    iMouseRows = rows;
    iMouseColumns = columns;
  }

  // Bytes that arrived at nowMs (any monotonic millisecond clock).
  void Feed(const char* bytes, size_t length, uint64_t nowMs, std::vector<InputEvent>& out);
  // No bytes arrived: settles pending bytes once the timeout has passed.
  void Tick(uint64_t nowMs, std::vector<InputEvent>& out);
  // Milliseconds until Tick would settle pending bytes; -1 when none wait.
  int MillisecondsUntilTimeout(uint64_t nowMs) const;
  // Forget pending bytes, paste and mouse-button state.
  void Reset();

 private:
  void Decode(bool settle, std::vector<InputEvent>& out);
  // Each returns the bytes consumed at position at, or 0 when more are needed.
  size_t DecodeEscape(size_t at, bool settle, std::vector<InputEvent>& out);
  size_t DecodeCsi(size_t at, bool settle, std::vector<InputEvent>& out);
  size_t DecodeSs3(size_t at, bool settle, std::vector<InputEvent>& out);
  size_t DecodeText(size_t at, bool settle, bool pasted, std::vector<InputEvent>& out);
  size_t DecodePasted(size_t at, bool settle, std::vector<InputEvent>& out);
  size_t MatchExtraKey(size_t at, std::vector<InputEvent>& out) const;
  uint16_t ExactExtraKey(size_t at, size_t length) const;
  void MouseReport(int code, int column, int row, bool sgrRelease, std::vector<InputEvent>& out);
  void Key(uint16_t word, std::vector<InputEvent>& out) const;

  std::string sPending;
  uint64_t iLastByteMs = 0;
  bool bInPaste = false;
  bool bPasteLineBreak = false;
  bool bBackspaceIsCtrlH = false;
  uint16_t iMouseButtons = 0;
  int iMouseRows = 25;
  int iMouseColumns = 80;
  std::vector<std::pair<std::string, uint16_t>> vExtraKeys;
};
