// The display on a real terminal (/dev/tty): shows video memory page 0 with
// the BIOS cursor, feeds the input queue from the keyboard and the mouse, and
// puts the terminal back on every way out (normal end, ProcessExit, and the
// signals INT, QUIT, TERM, HUP, PIPE, ABRT, SEGV, BUS, FPE and ILL).
#pragma once

#include <string>

struct TerminalDisplayOptions {
  // Use the terminal's alternate screen and clear it; on exit leave it, so
  // the terminal shows what it showed before. Off for a program that runs
  // under another one on the same screen: it paints over what is there and
  // leaves its picture when it ends.
  bool bAlternateScreen = true;
};

// Opens the terminal, puts it in raw mode and installs the display as the
// active back end. Returns 0, or non-zero with one clear line in errorOut.
int StartTerminalDisplay(const TerminalDisplayOptions& options, std::string& errorOut);

// True while the terminal display is the active back end.
bool TerminalDisplayActive();

// The terminal shows no colours (NO_COLOR, or a terminal type without them).
bool TerminalIsMonochrome();

// For a program that runs another on the same terminal: before the child,
// present and hand the terminal over in its ordinary modes with the picture
// kept; after it, take it back and repaint everything from video memory.
void SuspendTerminalForChild();
void ResumeTerminalAfterChild();
