// The restore run on any volume files: a set read from damaged disks
// (truncated, other versions, wrong disk numbers, any lengths and names)
// keeps the promises of restore_run.h.
//
// Input: the volume files of disks 1, 2, ... (at most four) joined by
// "KOP4DISK". The disks are read from drive A:; a disk 1 with 'F' in its
// first reserved byte is read from a directory on a fixed drive instead.
// The data directory holds a read-only file beforehand.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_inputs.h"
#include "tests/fuzz/restore_run.h"

namespace {

constexpr int MaxDisks = 4;

std::vector<FuzzDisk> SplitDisks(const std::string& input) {
  std::vector<FuzzDisk> disks;
  size_t at = 0;
  std::string separator = RestoreDiskSeparator;
  while (static_cast<int>(disks.size()) < MaxDisks - 1) {
    size_t next = input.find(separator, at);
    if (next == std::string::npos) break;
    disks.push_back({FuzzDisk::Volume, input.substr(at, next - at)});
    at = next + separator.size();
  }
  disks.push_back({FuzzDisk::Volume, input.substr(at)});
  return disks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RestoreCase run;
  run.aDisks = SplitDisks(std::string(reinterpret_cast<const char*>(data), size));
  const std::string& first = run.aDisks[0].sVolume;
  run.bFixed = first.size() > 13 && first[13] == 'F';
  run.aExisting.push_back({"MOX4OLD.DB", "old", true});
  RunRestoreCase(run);
  return 0;
}
