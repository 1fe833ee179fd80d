/*
 * Forwards each call to a function pointer in one process-wide set of hooks, so callers need no
 * check for a missing one.
 */
#include "platform/core/host_hooks.h"

#include <unistd.h>

namespace {
HostHooks gHooks;
}  // namespace

// The struct is copied, so the caller's own need not outlive the call.
void InstallHostHooks(const HostHooks& hooks) { gHooks = hooks; }

void HostPollInput() {
  if (gHooks.pPollInput != nullptr) {
    gHooks.pPollInput();
  } else {
    usleep(2000);
  }
}

void HostWait() {
  if (gHooks.pWait != nullptr) {
    gHooks.pWait();
  } else {
    usleep(2000);
  }
}

void HostBusy() {
  if (gHooks.pBusy != nullptr) gHooks.pBusy();
}

void HostPresent() {
  if (gHooks.pPresent != nullptr) gHooks.pPresent();
}

void HostBell() {
  if (gHooks.pBell != nullptr) gHooks.pBell();
}

void HostShutdown() {
  if (gHooks.pShutdown != nullptr) gHooks.pShutdown();
}
