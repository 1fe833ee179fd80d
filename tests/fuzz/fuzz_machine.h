// What the fuzz targets share: a fresh PC machine with its screen for every
// input, a temporary tree on the host, a display back end that plays keys
// taken from the input and then a closing key, and fatal ends caught
// instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"

// Thrown by ProcessExit in the fuzz programs: the run ended through the
// program's one exit path with this status.
struct FuzzExit {
  int iStatus = 0;
};

// Reports a broken promise of the code under test and aborts, so that the
// fuzzer keeps the input.
[[noreturn]] void FuzzFault(const char* what, const std::string& detail = "");

// A private PC image, an empty input queue, a fresh mouse driver, the test
// colour table and the video state, as the unit tests of the screen set up.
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

// Makes a host directory and its parents.
void MakeHostDirectory(const std::string& path);

// Writes bytes to a host file (folders made as needed).
void WriteHostFile(const std::string& path, const std::string& bytes);
// The file's bytes (at most `limit` of them).
std::string ReadHostFile(const std::string& path, size_t limit = SIZE_MAX);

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

 private:
  const uint8_t* pData;
  size_t iSize;
  size_t iAt = 0;
};

// The operator: every wait for input gets the next scripted key word (or a
// mouse click when its high byte is 0xFF: row and column from the low byte),
// then the closing keys in turn. A program that goes on waiting long after
// the script has run out is reported as a hang.
class FuzzDisplay final : public DisplayBackEnd {
 public:
  explicit FuzzDisplay(std::vector<uint16_t> keys, std::vector<uint16_t> closing = {0x011B, 0x011B, 0x011B, 0x1C0D},
                       int maxWaits = 400);
  ~FuzzDisplay() override;
  void PollInput() override;
  void Busy() override {}
  void Present() override {}
  void Bell() override {}
  void Shutdown() override {}
  int Waits() const { return iWaits; }

 private:
  std::vector<uint16_t> aKeys;
  std::vector<uint16_t> aClosing;
  size_t iNext = 0;
  int iWaits = 0;
  int iMaxWaits;
  bool bArmed = false;
};

// The whole PC image outside the video page in use and the BIOS data area,
// to show that drawing wrote nowhere else.
std::string ImageOutsideScreen();

// Page 0 of the screen as it stands (characters and attributes), and a
// pattern painted on it so that anything left behind or lost shows.
std::string ScreenPage();
void PaintScreenPattern();
