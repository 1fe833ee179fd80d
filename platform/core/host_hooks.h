// The few calls the machine makes up to the host's screen and keyboard.
//
// The PC and DOS sit below the display, so they never call it directly: the
// display installs these hooks when a back end becomes active. Until then the
// machine behaves as one with no screen at all.
#pragma once

struct HostHooks {
  // Look for input now, presenting the screen first if it changed; returns
  // at once.
  void (*pPollInput)() = nullptr;
  // The program waits for input: it found the queue empty and will look
  // again until something comes (platform/pc/input_queue.h decides when).
  // Present, then give the program its input or give the processor away
  // for a few milliseconds.
  void (*pWait)() = nullptr;
  // Long work in progress: present at most about ten times a second.
  void (*pBusy)() = nullptr;
  // Present any changed cells now.
  void (*pPresent)() = nullptr;
  void (*pBell)() = nullptr;
  // Put the device back (terminal modes, cursor). Safe to call twice.
  void (*pShutdown)() = nullptr;
};

// Replaces the hooks; a hook left null behaves as with no screen.
void InstallHostHooks(const HostHooks& hooks);

// Each call goes to the installed hook. Without one, HostPollInput and
// HostWait sleep for 2 ms (so that waiting loops do not spin) and the
// others do nothing.
void HostPollInput();
void HostWait();
void HostBusy();
void HostPresent();
void HostBell();
void HostShutdown();
