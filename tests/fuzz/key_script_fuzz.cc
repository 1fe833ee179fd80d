// The headless key script parser on any text: a script either parses into
// steps that each put something into the queue, with every click on the
// screen, or fails with one line that names the bad token.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/headless/key_script.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<KeyScriptStep> steps;
  std::string error;
  if (ParseKeyScript(text, steps, error) == 0) {
    if (!error.empty()) FuzzFault("a script that parses also has an error", error);
    for (const KeyScriptStep& step : steps) {
      if (step.vEvents.empty()) FuzzFault("a step that puts nothing into the queue");
      for (const InputEvent& e : step.vEvents) {
        if (e.eKind == InputEvent::Mouse && (e.iRow < 0 || e.iRow >= 25 || e.iColumn < 0 || e.iColumn >= 80)) {
          FuzzFault("a click off the screen", text);
        }
      }
    }
  } else {
    size_t lineBreak = error.find('\n');
    if (error.empty() || (lineBreak != std::string::npos && lineBreak + 1 != error.size())) {
      FuzzFault("a failed script without one error line", error);
    }
  }
  return 0;
}
