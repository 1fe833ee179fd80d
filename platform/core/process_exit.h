// The one way out of the process: puts the display back, then exits.
#pragma once

[[noreturn]] void ProcessExit(int status);

// Register a routine that runs before the display is put back (for example to
// remove a temporary file). At most a handful; run in reverse order.
void AtProcessExit(void (*routine)());

// The status the process is ending with, while the routines run; -1 before.
int ProcessExitStatus();
