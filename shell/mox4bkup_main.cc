// The backup and restore module, started by the menu program.
#include "common/command_line.h"
#include "platform/core/process_exit.h"
#include "shell/program_entry.h"

namespace {

const char* const UsageText =
    "usage: mox4bkup BLOCK-ADDRESS\n"
    "The backup and restore module. It is not started by hand: the menu\n"
    "program starts it as its child, with the PC memory image named in the\n"
    "environment (MOX4_PC) and the decimal address of the parameter block as\n"
    "the last argument. To run a backup or a restore, start the menu program:\n"
    "\n"
    "    mox4menu --data DIR --drive A=DIR,size=1457664 backup\n"
    "    mox4menu --data DIR restore\n"
    "\n"
    "(mox4menu --help lists its options.) The module exits with 0 after every\n"
    "ordinary end, 1 after a fatal input/output error and 2 when its start is\n"
    "refused.\n"
    "  --help     this text\n"
    "  --version  the module's version, as its version screen shows it\n";

}  // namespace

int main(int argc, char** argv) {
  // The options are settled before RunProgram touches the PC image or the display, so the first
  // two outcomes can leave with a plain return: there is no display to put back yet.
  switch (HandleCommonOptions(argc, argv, "mox4bkup", UsageText, {})) {
    case CommonOptions::Done: return 0;
    case CommonOptions::Bad: return UsageErrorStatus;
    case CommonOptions::Run: break;
  }
  // A refused start comes back as 2 and an ordinary end as 0, and both go on to ProcessExit. A
  // fatal engine error does not return here, so code placed after this call does not run for it.
  int status = RunProgram(argc, argv);
  // Every end goes through the one exit path, which puts the display back.
  ProcessExit(status);
}
