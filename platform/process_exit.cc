/*
 * Runs the registered exit routines, the last registered first, then presents and shuts down the
 * display and ends the process with the given status.
 */
#include "platform/process_exit.h"

#include <cstdlib>

#include "platform/display.h"

namespace {
constexpr int MaxRoutines = 8;
void (*gRoutines[MaxRoutines])() = {};
int gRoutineCount = 0;
}  // namespace

void AtProcessExit(void (*routine)()) {
  if (gRoutineCount < MaxRoutines) gRoutines[gRoutineCount++] = routine;
}

void ProcessExit(int status) {
  while (gRoutineCount > 0) {
    void (*routine)() = gRoutines[--gRoutineCount];
    routine();
  }
  Display().Present();
  Display().Shutdown();
  std::exit(status);
}
