#include "platform/display/headless/headless_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/display/display.h"
#include "platform/display/headless/scripted_operator.h"
#include "platform/core/process_exit.h"

const char* const HeadlessScriptRanOut = "headless: the key script ran out";

namespace {

// Plays the key script; once it is used up, the next wait ends the run.
class HeadlessPolicy final : public OperatorPolicy {
 public:
  std::string sRanOut;

  void RanOut(ScriptedOperator& op) override {
    if (sRanOut.empty()) {
      OperatorPolicy::RanOut(op);
      return;
    }
    std::fprintf(stderr, "%s\n", sRanOut.c_str());
    std::fflush(stderr);
    ProcessExit(HeadlessRanOutStatus);
  }
};

HeadlessPolicy gPolicy;
ScriptedOperator gHeadless(&gPolicy);

}  // namespace

void StartHeadlessDisplay(std::vector<KeyScriptStep> steps, const std::string& ranOutMessage) {
  gPolicy.sRanOut = ranOutMessage;
  gHeadless.aSteps = std::move(steps);
  gHeadless.iNext = 0;
  gHeadless.iWaits = 0;
  gHeadless.iBells = 0;
  SetDisplayBackEnd(&gHeadless);
}

// The whole file, read with plain calls: a file stream would bring the C++
// locales into every headless run, several hundred KB of code to map.
// False (errno set) when it cannot be read.
static bool ReadWholeFile(const char* path, std::string& text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      close(fd);
      errno = error;
      return n == 0;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

int StartHeadlessDisplayFromFile(const char* path, std::string& errorOut) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    errorOut = std::string("cannot read the key script ") + path + ": " + std::strerror(errno);
    return 1;
  }
  std::vector<KeyScriptStep> steps;
  std::string error;
  if (ParseKeyScript(text, steps, error) != 0) {
    errorOut = std::string(path) + ": " + error;
    return 1;
  }
  StartHeadlessDisplay(std::move(steps), HeadlessScriptRanOut);
  return 0;
}

int HeadlessBellCount() { return gHeadless.iBells; }

int HeadlessStepsLeft() { return static_cast<int>(gHeadless.StepsLeft()); }
