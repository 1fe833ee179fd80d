// The one way out of the process: runs the routines registered for the end,
// puts the display back, then ends the process through the exit hook.
#pragma once

[[noreturn]] void ProcessExit(int status);

// Register a routine that runs before the display is put back (for example to
// remove a temporary file). At most a handful; run in reverse order. A
// routine registered already is not added again, so a program registers its
// clean-up at the start of every run.
void AtProcessExit(void (*routine)());

// The status the process is ending with, while the routines run; -1
// otherwise.
int ProcessExitStatus();

// How the process ends once the routines ran and the display is back. By
// default std::exit(status). A harness that runs the program many times in
// one process (the fuzz targets) installs its own, which unwinds back to the
// harness instead of returning; the routines then stay registered for the
// next run. A hook that returns is followed by std::exit(status). Null puts
// the default back.
using ExitHook = void (*)(int status);
void InstallExitHook(ExitHook hook);
