// The DOS fault-rule text (MOX4_DOS_FAULTS) on any input: it is taken
// whole or refused whole with a one-line reason, and a refused text leaves
// no rule behind, so that calls afterwards all go through.
#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

// A few of every call the rules can name; false when one of them fails.
bool CallsGoThrough() {
  for (int i = 0; i < 3; ++i) {
    int handle = -1;
    uint32_t n = 0;
    if (DosCreate("F:\\RULES.TMP", 0, &handle) != DosOk) return false;
    bool ok = DosWrite(handle, "abcd", 4, &n) == DosOk && n == 4;
    uint32_t at = 0;
    ok = DosSeek(handle, 0, DosSeekStart, &at) == DosOk && ok;
    char back[4];
    ok = DosRead(handle, back, 4, &n) == DosOk && n == 4 && ok;
    ok = DosCommit(handle) == DosOk && ok;
    ok = DosClose(handle) == DosOk && ok;
    ok = DosOpen("F:\\RULES.TMP", DosAccessRead, &handle) == DosOk && ok;
    if (ok) ok = DosClose(handle) == DosOk;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string dir = FuzzDirectory("rules");
  DriveMapping f;
  f.cLetter = 'F';
  f.sHostDir = dir;
  SetDriveTable({f});
  DosCloseAll();
  DosClearFaults();
  std::string error;
  bool taken = DosSetFaults(text, error);
  if (!taken) {
    if (error.empty() || error.find('\n') != std::string::npos) FuzzFault("a refusal without one line", error);
    if (!CallsGoThrough()) FuzzFault("a refused rule text left a rule behind", text);
  } else if (text.find("kill") == std::string::npos && text.find("pause") == std::string::npos) {
    // Whatever the rules make of the calls (a rule that ends or stops the
    // process does what it says, and is not tried here).
    CallsGoThrough();
  }
  DosClearFaults();
  DosCloseAll();
  if (!CallsGoThrough()) FuzzFault("a rule outlived DosClearFaults", text);
  return 0;
}
