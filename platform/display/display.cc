#include "platform/display/display.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/host_hooks.h"
#include "platform/display/headless/headless_display.h"
#include "platform/display/headless/unattended_backup.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"
#include "platform/display/terminal/terminal_display.h"

namespace {

// Shows nothing and reads nothing; waits sleep briefly so loops do not spin.
class NullBackEnd final : public DisplayBackEnd {
 public:
  void Wait() override { usleep(2000); }
};

NullBackEnd gNull;
DisplayBackEnd* gActive = &gNull;

}  // namespace

DisplayBackEnd& Display() { return *gActive; }

// The PC and DOS reach the active back end through the core's host hooks.
void SetDisplayBackEnd(DisplayBackEnd* backEnd) {
  gActive = backEnd != nullptr ? backEnd : &gNull;
  HostHooks hooks;
  hooks.pPollInput = [] { Display().PollInput(); };
  hooks.pWait = [] { Display().Wait(); };
  hooks.pBusy = [] { Display().Busy(); };
  hooks.pPresent = [] { Display().Present(); };
  hooks.pBell = [] { Display().Bell(); };
  hooks.pShutdown = [] { Display().Shutdown(); };
  InstallHostHooks(hooks);
}

namespace {

// Keeps the reason alive after the failing function has returned, since the caller gets only a
// pointer into it. The next failure overwrites the text, so the pointer is good until then.
std::string gStartError;

int Fail(const std::string& reason, const char** errorOut) {
  gStartError = reason;
  if (errorOut != nullptr) *errorOut = gStartError.c_str();
  return 1;
}

bool EnvironmentFlag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The operator of an unattended backup, when the menu program asks for one:
// it answers every wait itself, and its report goes to the descriptor the
// menu program handed down. False when none is asked for.
bool StartOperatorFromEnvironment() {
  const char* target = std::getenv(UnattendedTargetEnvName);
  if (target == nullptr || *target == 0) return false;
  const char* fd = std::getenv(UnattendedReportEnvName);
  int reportFd = -1;
  if (fd != nullptr && *fd != 0) {
    char* end = nullptr;
    long n = std::strtol(fd, &end, 10);
    if (*end == 0 && n >= 0 && n < 1024) reportFd = static_cast<int>(n);
  }
  StartUnattendedBackupOperator(target, reportFd);
  return true;
}

int StartHeadlessFromEnvironment(const char** errorOut) {
  if (StartOperatorFromEnvironment()) return 0;
  const char* keys = std::getenv("MOX4_KEYS");
  if (keys == nullptr || *keys == 0) {
    StartHeadlessDisplay({}, HeadlessScriptRanOut);
    return 0;
  }
  std::string error;
  if (StartHeadlessDisplayFromFile(keys, error) != 0) return Fail(error, errorOut);
  return 0;
}

// Whether interrupt 33h leads to a mouse driver (not null, not an IRET).
// Without a machine image (programs that only draw) there is one.
bool MachineHasMouse() {
  // The interrupt vectors, 256 of 4 bytes each, fill the first 400h bytes. Without that range
  // there is no vector to read, so this test comes first.
  if (!PcRangeValid(0, 0x400)) return true;
  uint16_t segment = 0, offset = 0;
  GetInterruptVector(0x33, segment, offset);
  if (segment == 0 && offset == 0) return false;
  return PeekByte(LinearAddress(segment, offset)) != 0xCF;
}

}  // namespace

int StartDisplayFromEnvironment(const char** errorOut) {
  if (errorOut != nullptr) *errorOut = nullptr;
  const char* kind = std::getenv("MOX4_DISPLAY");
  if (kind == nullptr || *kind == 0 || std::strcmp(kind, "terminal") == 0) {
    TerminalDisplayOptions options;
    options.bAlternateScreen = !EnvironmentFlag("MOX4_KEEP_SCREEN");
    options.bMouse = MachineHasMouse();
    std::string error;
    if (StartTerminalDisplay(options, error) != 0) return Fail(error, errorOut);
    return 0;
  }
  if (std::strcmp(kind, "headless") == 0) return StartHeadlessFromEnvironment(errorOut);
  if (std::strcmp(kind, "none") == 0) {
    StartHeadlessDisplay({}, "display none: the program waits for input, and none can come");
    return 0;
  }
  return Fail(std::string("MOX4_DISPLAY=") + kind + " is not a display (terminal, headless or none)", errorOut);
}

int StartMenuDisplay(bool headless, bool mouse, const char** errorOut) {
  if (errorOut != nullptr) *errorOut = nullptr;
  if (headless) {
    // The menu program reads no keys of its own when headless; the script
    // belongs to the module.
    StartHeadlessDisplay({}, "");
    return 0;
  }
  std::string error;
  TerminalDisplayOptions options;
  options.bMouse = mouse;
  if (StartTerminalDisplay(options, error) != 0) return Fail(error, errorOut);
  return 0;
}

void SuspendDisplayForChild() { SuspendTerminalForChild(); }

void ResumeDisplayAfterChild() { ResumeTerminalAfterChild(); }

void SetDisplayChild(int pid) { SetTerminalChild(pid); }

void StopDisplayWithChild() { StopWithChild(); }

unsigned DisplayStopCount() { return TerminalStopCount(); }

void WaitForAnyKey() {
  if (!TerminalDisplayActive()) return;
  Display().Present();
  bool pressed = false;
  for (;;) {
    InputEvent e;
    while (InputFront(e)) {
      InputPopFront();
      if (e.eKind == InputEvent::Key) return;
      if (e.iButtons != 0) pressed = true;
      else if (pressed) return;  // a click: pressed, then released
    }
    Display().Wait();
  }
}

void StopMenuDisplay() {
  // The order matters: the last picture goes out while the device is still up, and Shutdown must
  // reach the old back end before the null one takes its place.
  Display().Present();
  Display().Shutdown();
  SetDisplayBackEnd(nullptr);
}

bool DisplayIsMonochrome() { return TerminalIsMonochrome(); }
