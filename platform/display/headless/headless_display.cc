#include "platform/display/headless/headless_display.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/display/display.h"
#include "platform/pc/input_queue.h"
#include "platform/core/monotonic_clock.h"
#include "platform/core/process_exit.h"

const char* const HeadlessScriptRanOut = "headless: the key script ran out";

namespace {

constexpr int EmptyPollsBeforeStep = 3;  // a drain of the keyboard is one or two
constexpr uint64_t RanOutAfterMs = 1000;
constexpr uint64_t WorkGapMs = 250;      // a longer gap between polls is work, not waiting

class HeadlessBackEnd final : public DisplayBackEnd {
 public:
  void Start(std::vector<KeyScriptStep> steps, const std::string& ranOutMessage) {
    vSteps = std::move(steps);
    iNext = 0;
    sRanOut = ranOutMessage;
    iEmptyPolls = 0;
    iWaitStartMs = 0;
    iLastPollMs = 0;
    iBells = 0;
  }

  void PollInput() override {
    uint64_t now = MonotonicMilliseconds();
    if (!InputEmpty()) {
      iEmptyPolls = 0;
      iWaitStartMs = 0;
      return;
    }
    if (iLastPollMs != 0 && now - iLastPollMs > WorkGapMs) {
      iEmptyPolls = 0;
      iWaitStartMs = 0;
    }
    iLastPollMs = now;
    if (iWaitStartMs == 0) iWaitStartMs = now;
    if (iNext < vSteps.size()) {
      if (++iEmptyPolls >= EmptyPollsBeforeStep) {
        for (const InputEvent& e : vSteps[iNext].vEvents) InputPush(e);
        ++iNext;
        iEmptyPolls = 0;
        iWaitStartMs = 0;
      }
      return;
    }
    if (pOperator != nullptr && ++iEmptyPolls >= EmptyPollsBeforeStep) {
      iEmptyPolls = 0;
      iWaitStartMs = 0;
      KeyScriptStep step;
      std::string whyNot;
      if (pOperator->Answer(step, whyNot)) {
        for (const InputEvent& e : step.vEvents) InputPush(e);
        return;
      }
      std::fprintf(stderr, "%s\n", whyNot.c_str());
      std::fflush(stderr);
      ProcessExit(HeadlessRanOutStatus);
    }
    if (pOperator == nullptr && !sRanOut.empty() && now - iWaitStartMs >= RanOutAfterMs) {
      std::fprintf(stderr, "%s\n", sRanOut.c_str());
      std::fflush(stderr);
      ProcessExit(HeadlessRanOutStatus);
    }
    usleep(1000);
  }

  void Busy() override {
    iEmptyPolls = 0;
    iWaitStartMs = 0;
  }
  void Present() override {}
  void Bell() override { ++iBells; }
  void Shutdown() override {}

  void SetOperator(HeadlessOperator* op) { pOperator = op; }
  int Bells() const { return iBells; }
  int StepsLeft() const { return static_cast<int>(vSteps.size() - iNext); }

 private:
  std::vector<KeyScriptStep> vSteps;
  size_t iNext = 0;
  std::string sRanOut;
  int iEmptyPolls = 0;
  uint64_t iWaitStartMs = 0;
  uint64_t iLastPollMs = 0;
  int iBells = 0;
  HeadlessOperator* pOperator = nullptr;
};

HeadlessBackEnd gHeadless;

}  // namespace

void StartHeadlessDisplay(std::vector<KeyScriptStep> steps, const std::string& ranOutMessage) {
  gHeadless.Start(std::move(steps), ranOutMessage);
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

void SetHeadlessOperator(HeadlessOperator* op) { gHeadless.SetOperator(op); }

int HeadlessBellCount() { return gHeadless.Bells(); }

int HeadlessStepsLeft() { return gHeadless.StepsLeft(); }
