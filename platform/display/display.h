// The display back end: shows the PC's video memory and feeds the input
// queue. The program never calls it directly; the BIOS, DOS and mouse layers
// reach it through the core's host hooks (platform/core/host_hooks.h), which
// SetDisplayBackEnd installs.
#pragma once

#include <cstdint>

class DisplayBackEnd {
 public:
  virtual ~DisplayBackEnd() = default;
  // Called when the program looks for input and none is queued, but is not
  // waiting yet: present the screen if it changed, read pending input into
  // the input queue, and return at once.
  virtual void PollInput() {}
  // Called when the program waits for input (platform/pc/input_queue.h
  // says when): present, then put input into the queue or give the
  // processor away for a few milliseconds. By default a poll.
  virtual void Wait() { PollInput(); }
  // Called during long work: present at most about ten times a second.
  virtual void Busy() {}
  // Present any changed cells now.
  virtual void Present() {}
  virtual void Bell() {}
  // Put the device back (terminal modes, cursor). Safe to call twice.
  virtual void Shutdown() {}
};

// The active back end; a back end that shows nothing and reads nothing when
// none was installed.
DisplayBackEnd& Display();
void SetDisplayBackEnd(DisplayBackEnd* backEnd);

// The module: start the back end the environment names.
//   MOX4_DISPLAY=terminal (the default when unset and /dev/tty opens),
//                headless (keys from the script file MOX4_KEYS), or none.
//   MOX4_KEEP_SCREEN=1 (set by the menu program): on exit leave the
//                terminal's alternate screen and the picture as they are.
// The terminal reports the mouse only when the machine has a mouse driver.
// Returns 0, or non-zero with a one-line reason in errorOut.
int StartDisplayFromEnvironment(const char** errorOut);

// The menu program, which runs the module as a child on the same terminal.
// headless: keys from MOX4_KEYS as for the module; mouse: whether the
// terminal reports the mouse. Returns 0, or non-zero with a one-line reason
// in errorOut.
int StartMenuDisplay(bool headless, bool mouse, const char** errorOut);
// Before the child runs: stop reading input, leave raw mode, keep the screen
// as it is.
void SuspendDisplayForChild();
// After the child ended: raw mode again, full repaint from video memory.
void ResumeDisplayAfterChild();
// The child's process id once it runs (0 after it ended): stopping us stops
// it too. When it stops on its own, StopDisplayWithChild stops us as well.
void SetDisplayChild(int pid);
void StopDisplayWithChild();
// How many times we were stopped so far.
unsigned DisplayStopCount();
// Present, then wait for one key or click (headless: returns at once).
void WaitForAnyKey();
// Put the terminal back completely.
void StopMenuDisplay();

// True when the display shows no colours (NO_COLOR, or a terminal without
// them): the menu program then sets the machine up in mode 7, so the program
// sees a monochrome adapter. Valid after the display started.
bool DisplayIsMonochrome();
