// A menu program and its child on one terminal, as the display start-up
// offers them: the menu draws, hands the terminal to the child, takes it
// back and waits for a key.
//
//   display_handover           the menu: runs itself as the child
//   display_handover child     the child: draws a line, waits for q
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/bios.h"
#include "platform/pc/cpu.h"
#include "platform/display/display.h"
#include "platform/pc/pc_memory.h"
#include "platform/core/process_exit.h"

// Both roles run from one binary and draw by poking character cells into a shared PC image. The
// parent creates that image, then passes its name to the child through the environment, so the
// child attaches to the same screen memory before starting its own display. The parent suspends
// its display before spawning and resumes it only after the wait, and the child's exit status ends
// up on the bottom row.
extern char** environ;

namespace {

// Each cell is two bytes, character then attribute. Text is cut at column 80, but the row is not
// checked, so callers must keep it within 0 to 24.
void Put(int row, int column, const char* text, uint8_t attribute) {
  for (int i = 0; text[i] != 0 && column + i < 80; ++i) {
    PokeByte(BiosCellAddress(0, row, column + i), static_cast<uint8_t>(text[i]));
    PokeByte(BiosCellAddress(0, row, column + i) + 1, attribute);
  }
}

// AH = 0 asks the BIOS keyboard service to wait for a key; the result has the scan code in the
// high byte and ASCII in the low.
uint16_t WaitKey() {
  CpuRegs regs;
  regs.ax = 0;
  Interrupt(0x16, regs);
  return regs.ax;
}

int Child() {
  std::string error;
  if (AttachSharedPcImage(std::getenv(PcImageEnvName), error) != 0) {
    std::fprintf(stderr, "handover child: %s\n", error.c_str());
    return 2;
  }
  const char* displayError = nullptr;
  if (StartDisplayFromEnvironment(&displayError) != 0) {
    std::fprintf(stderr, "handover child: %s\n", displayError);
    return 2;
  }
  Put(5, 10, "child running", 0x1E);
  while ((WaitKey() & 0xFF) != 'q') {
  }
  Put(6, 10, "child left this", 0x1E);
  ProcessExit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "child") == 0) return Child();
  std::string name, error;
  if (CreateSharedPcImage(name, error) != 0) {
    std::fprintf(stderr, "handover: %s\n", error.c_str());
    return 2;
  }
  InitialisePcMachine(PcMachineSetup{});
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) Put(r, c, "\xB1", 0x13);
  }
  Put(0, 0, "menu background", 0x70);
  const char* displayError = nullptr;
  if (StartMenuDisplay(false, true, &displayError) != 0) {
    std::fprintf(stderr, "handover: %s\n", displayError);
    UnlinkSharedPcImage(name);
    return 2;
  }
  Display().Present();
  SuspendDisplayForChild();
  setenv(PcImageEnvName, name.c_str(), 1);
  setenv("MOX4_KEEP_SCREEN", "1", 1);
  setenv("MOX4_DISPLAY", "terminal", 1);
  char childArgument[] = "child";
  char* childArgv[] = {argv[0], childArgument, nullptr};
  pid_t pid = 0;
  int status = -1;
  // The /proc path starts this same binary whatever argv[0] holds.
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgv, environ) == 0) {
    int wstatus = 0;
    // An exit with 2 gives 2, death by signal 9 gives 137, and -1 remains if spawning or waiting
    // failed.
    if (waitpid(pid, &wstatus, 0) == pid) status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  ResumeDisplayAfterChild();
  char line[64];
  std::snprintf(line, sizeof line, "back in menu, status %d", status);
  Put(24, 0, line, 0x70);
  WaitForAnyKey();
  StopMenuDisplay();
  UnlinkSharedPcImage(name);
  std::printf("menu done\n");
  return 0;
}
