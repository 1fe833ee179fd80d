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
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_inputs.h"
#include "tests/fuzz/restore_run.h"

namespace {

constexpr int MaxDisks = 4;

// The disks are views of the input, which stays through the run.
void SplitDisks(std::string_view input, std::vector<FuzzDisk>& disks) {
  disks.clear();
  const std::string_view separator = RestoreDiskSeparator;
  size_t at = 0;
  for (;;) {
    size_t next = static_cast<int>(disks.size()) < MaxDisks - 1 ? input.find(separator, at) : std::string_view::npos;
    disks.emplace_back();
    disks.back().sTail = input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (next == std::string_view::npos) break;
    at = next + separator.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RestoreCase run;
  SplitDisks(std::string_view(reinterpret_cast<const char*>(data), size), run.aDisks);
  std::string_view first = run.aDisks[0].sTail;
  run.bFixed = first.size() > 13 && first[13] == 'F';
  if (run.aExisting.empty()) run.aExisting.push_back({"MOX4OLD.DB", "old", true});
  RunRestoreCase(run);
  return 0;
}
