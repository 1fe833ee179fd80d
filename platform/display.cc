#include "platform/display.h"

#include <unistd.h>

namespace {

// Shows nothing and reads nothing; waits sleep briefly so loops do not spin.
class NullBackEnd final : public DisplayBackEnd {
 public:
  void PollInput() override { usleep(2000); }
  void Busy() override {}
  void Present() override {}
  void Bell() override {}
  void Shutdown() override {}
};

NullBackEnd gNull;
DisplayBackEnd* gActive = &gNull;

}  // namespace

DisplayBackEnd& Display() { return *gActive; }

void SetDisplayBackEnd(DisplayBackEnd* backEnd) { gActive = backEnd != nullptr ? backEnd : &gNull; }

// Until a terminal or headless back end is chosen the null back end serves.
int StartDisplayFromEnvironment(const char** errorOut) {
  if (errorOut != nullptr) *errorOut = nullptr;
  return 0;
}

int StartMenuDisplay(bool headless, const char** errorOut) {
  if (errorOut != nullptr) *errorOut = nullptr;
  return 0;
}
void SuspendDisplayForChild() {}
void ResumeDisplayAfterChild() {}
void WaitForAnyKey() {}
void StopMenuDisplay() {}
