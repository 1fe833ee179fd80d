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
  // Mouse reports from the terminal; off when the machine has no mouse.
  bool bMouse = true;
};

// Opens the terminal, puts it in raw mode and installs the display as the
// active back end. Returns 0, or non-zero with one clear line in errorOut
// (2 for a terminal that cannot address its cursor). A stop (SIGTSTP) gives
// the terminal back as it was found and SIGCONT sets it up again with a
// full repaint.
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
// The child that runs on the terminal (0: none). It is stopped and continued
// with us; when it stops on its own, StopWithChild stops us as well, so the
// shell gets its terminal back.
void SetTerminalChild(int pid);
void StopWithChild();
// How many stops (SIGTSTP) we have taken so far.
unsigned TerminalStopCount();
