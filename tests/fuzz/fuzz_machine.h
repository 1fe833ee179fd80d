// What the fuzz targets share: a fresh PC machine with its screen for every
// input, a temporary tree on the host, a display back end that plays keys
// taken from the input and then a closing key, and fatal ends caught
// instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/display/headless/scripted_operator.h"

// Thrown by ProcessExit in the fuzz programs: the run ended through the
// program's one exit path with this status.
struct FuzzExit {
  int iStatus = 0;
};

// Reports a broken promise of the code under test and aborts, so that the
// fuzzer keeps the input.
[[noreturn]] void FuzzFault(const char* what, const std::string& detail = "");

// The test machine of screen/screen_machine_test_support.h on the one
// private image of the process, cleared.
void StartFuzzMachine();

// The host let the harness down (a full disk, no temporary directory): says
// so and ends the process with FuzzHostFailureStatus, without the fuzzer's
// crash report, since the input is not at fault.
constexpr int FuzzHostFailureStatus = 75;
[[noreturn]] void FuzzHostFailure(const std::string& what);

// A host directory of this process (on /dev/shm when that is there), made
// on first use and removed when the process ends; `name` is a
// sub-directory, made empty on every call.
std::string FuzzDirectory(const std::string& name);

// Calls visit for every entry under dir (a directory before what it
// holds) with its path from dir and whether it is a directory; links are
// not followed. A visit that returns false for a directory leaves out
// what it holds. A run's tree is walked with a few calls per directory and
// one path buffer, where the library's iterators cost several times that.
struct HostEntry {
  std::string sPath;  // from dir: "c/DATA/MOX4A.DB"
  bool bDirectory = false;
};
void ForEachHostEntry(const std::string& dir, bool (*visit)(void* context, const HostEntry& entry), void* context);
template <typename Visit>
void ForEachHostEntry(const std::string& dir, Visit&& visit) {
  using Callable = std::remove_reference_t<Visit>;
  ForEachHostEntry(
      dir,
      [](void* context, const HostEntry& entry) {
        Callable& call = *static_cast<Callable*>(context);
        if constexpr (std::is_void_v<std::invoke_result_t<Callable&, const HostEntry&>>) {
          call(entry);
          return true;
        } else {
          return static_cast<bool>(call(entry));
        }
      },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

// Makes a host directory and its parents.
void MakeHostDirectory(const std::string& path);

// Writes bytes to a host file (folders made as needed).
void WriteHostFile(const std::string& path, const std::string& bytes);
// The file's bytes (at most `limit` of them).
std::string ReadHostFile(const std::string& path, size_t limit = SIZE_MAX);
// Whether the host file holds exactly these bytes, read in blocks and
// compared in place.
bool HostFileHolds(const char* path, std::string_view bytes);

// Takes bytes from the front of the input.
class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : pData(data), iSize(size) {}
  bool Empty() const { return iAt >= iSize; }
  uint8_t Byte() { return iAt < iSize ? pData[iAt++] : 0; }
  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  std::string Take(size_t n) {
    size_t k = n < iSize - iAt ? n : iSize - iAt;
    std::string out(reinterpret_cast<const char*>(pData + iAt), k);
    iAt += k;
    return out;
  }
  std::string Rest() { return Take(iSize - iAt); }
  // As Take, without a copy: the bytes stay in the input.
  std::string_view View(size_t n) {
    size_t k = n < iSize - iAt ? n : iSize - iAt;
    std::string_view out(reinterpret_cast<const char*>(pData + iAt), k);
    iAt += k;
    return out;
  }

 private:
  const uint8_t* pData;
  size_t iSize;
  size_t iAt = 0;
};

// A policy on the scripted operator that answers every wait of the
// program for input: Answer() puts into the queue what the wait gets. A
// program that goes on waiting more than maxWaits times is reported as a
// hang (what names the run). MOX4_FUZZ_TRACE=1 shows every screen that
// waits, to follow a run.
class FuzzOperator : private OperatorPolicy {
 public:
  FuzzOperator(const char* what, int maxWaits);
  ~FuzzOperator() override;
  int Waits() const { return oOperator.iWaits; }

 protected:
  virtual void Answer() = 0;

 private:
  void PickAnswer(ScriptedOperator& op) final;
  void TooManyWaits(ScriptedOperator& op) final;
  const char* pWhat;
  ScriptedOperator oOperator;
};

// DOS fault rules from the input: a count (modulo 4), then for each rule
// the call (open, create, read, write, seek, close, commit, or a full
// drive), N and the action (fail with its own code or another; a short
// write; the room the drive has left).
std::string DescribedFaultRules(FuzzBytes& in, char fullDrive);

// The scripted operator: every wait gets the next key word (or a mouse
// click when its high byte is 0xFF: row and column from the low byte),
// then the closing keys in turn.
class FuzzDisplay final : public FuzzOperator {
 public:
  explicit FuzzDisplay(std::vector<uint16_t> keys, std::vector<uint16_t> closing = {0x011B, 0x011B, 0x011B, 0x1C0D},
                       int maxWaits = 400);

 private:
  void Answer() override;
  std::vector<uint16_t> aKeys;
  std::vector<uint16_t> aClosing;
  size_t iNext = 0;
};

// Whether the text stands on page 0 of the screen; with number, the number
// written right after it there (0 when none). Read straight from video
// memory: a screen dump at every wait costs more than a whole run.
bool ScreenHolds(const char* text, int* number = nullptr);

// Keeps the whole PC image, and tells whether what lies outside the video
// page in use and the BIOS data area is still as kept: drawing writes
// nowhere else. The copy is made into one buffer for the whole process.
void KeepImageOutsideScreen();
bool ImageOutsideScreenKept();

// Page 0 of the screen as it stands (characters and attributes), and a
// pattern painted on it so that anything left behind or lost shows.
std::string ScreenPage();
void PaintScreenPattern();
