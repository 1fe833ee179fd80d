#include "platform/display/headless/headless_display.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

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

int StartHeadlessDisplayFromFile(const char* path, std::string& errorOut) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errorOut = std::string("cannot read the key script ") + path + ": " + std::strerror(errno);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<KeyScriptStep> steps;
  std::string error;
  if (ParseKeyScript(text.str(), steps, error) != 0) {
    errorOut = std::string(path) + ": " + error;
    return 1;
  }
  StartHeadlessDisplay(std::move(steps), HeadlessScriptRanOut);
  return 0;
}

int HeadlessBellCount() { return gHeadless.iBells; }

int HeadlessStepsLeft() { return static_cast<int>(gHeadless.StepsLeft()); }
