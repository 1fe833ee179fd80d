#include "platform/core/process_exit.h"

#include <cstdlib>

#include "platform/core/host_hooks.h"

namespace {
constexpr int MaxRoutines = 8;
void (*gRoutines[MaxRoutines])() = {};
int gRoutineCount = 0;
int gExitStatus = -1;
// The routines still to run while the process ends, or -1: a routine that
// ends the process itself goes on with the ones after it.
int gRoutinesLeft = -1;

void ExitNow(int status) { std::exit(status); }
ExitHook gExitHook = &ExitNow;
}  // namespace

int ProcessExitStatus() { return gExitStatus; }

void AtProcessExit(void (*routine)()) {
  for (int i = 0; i < gRoutineCount; ++i)
    if (gRoutines[i] == routine) return;
  if (gRoutineCount < MaxRoutines) gRoutines[gRoutineCount++] = routine;
}

void InstallExitHook(ExitHook hook) { gExitHook = hook != nullptr ? hook : &ExitNow; }

void ProcessExit(int status) {
  gExitStatus = status;
  if (gRoutinesLeft < 0) gRoutinesLeft = gRoutineCount;
  while (gRoutinesLeft > 0) gRoutines[--gRoutinesLeft]();
  gRoutinesLeft = -1;
  gExitStatus = -1;
  HostPresent();
  HostShutdown();
  gExitHook(status);
  std::exit(status);
}
