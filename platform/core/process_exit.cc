#include "platform/core/process_exit.h"

#include <cstdlib>

#include "platform/core/host_hooks.h"

namespace {
constexpr int MaxRoutines = 8;
void (*gRoutines[MaxRoutines])() = {};
int gRoutineCount = 0;
int gExitStatus = -1;
}  // namespace

int ProcessExitStatus() { return gExitStatus; }

void AtProcessExit(void (*routine)()) {
  if (gRoutineCount < MaxRoutines) gRoutines[gRoutineCount++] = routine;
}

void ProcessExit(int status) {
  gExitStatus = status;
  while (gRoutineCount > 0) {
    void (*routine)() = gRoutines[--gRoutineCount];
    routine();
  }
  HostPresent();
  HostShutdown();
  std::exit(status);
}
