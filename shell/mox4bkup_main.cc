// The backup and restore module, started by the menu program.
#include "platform/core/process_exit.h"
#include "shell/program_entry.h"

int main(int argc, char** argv) {
  int status = RunProgram(argc, argv);
  // Every end goes through the one exit path, which puts the display back.
  ProcessExit(status);
}
