// The set walk behind mox4set (list, verify, compare, extract) on any
// volume files: it reads sets from anywhere, so it never fails on them, and
// its verdict agrees with the restore's on the same disks. A set it finds
// sound is one the restore takes whole without a word (as read straight
// from the format, by the reader the restore targets judge the restore
// with); a set the restore takes whole it reads to its end, refusing no
// disk and cutting no entry short.
//
// Input: as restore_stream's, the volume files of disks 1, 2, ... (at most
// four) joined by "KOP4DISK".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backup/set_walk.h"
#include "backup/volume_header.h"
#include "tests/fuzz/fuzz_inputs.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/restore_run.h"

namespace {

constexpr int MaxDisks = 4;
// The restore the verdicts are compared with writes into C:\DATA, whose
// target paths leave a name 47 characters; the walk allows what some data
// directory can take.
constexpr size_t RestoreNameMax = 55 - 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static std::vector<FuzzDisk> disks;
  static std::vector<std::string> paths;
  disks.clear();
  paths.clear();
  const std::string root = FuzzDirectory("walk");
  const std::string_view separator = RestoreDiskSeparator;
  for (size_t at = 0;;) {
    size_t next = static_cast<int>(disks.size()) < MaxDisks - 1 ? input.find(separator, at) : std::string_view::npos;
    disks.emplace_back();
    disks.back().sTail = input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    paths.push_back(root + "/disk" + std::to_string(disks.size()));
    WriteHostFile(paths.back() + "/" + VolumeFileName, std::string(disks.back().sTail));
    if (next == std::string_view::npos) break;
    at = next + separator.size();
  }
  SetFindings found = VerifySet(paths);
  const bool sound = SetReadsSound(disks);
  bool longNames = false;
  for (const SetEntry& e : found.aEntries) longNames |= std::string_view(e.sHeader.caName).size() > RestoreNameMax;
  if (found.bSound && !sound && !longNames) FuzzFault("the set walk finds sound a set the restore does not take whole");
  if (sound) {
    if (!found.bComplete) FuzzFault("the set walk stops short of the end of a set the restore takes whole");
    for (const SetEntry& e : found.aEntries) {
      if (e.eVerdict == EntryCutShort || e.eVerdict == EntryChecksumError) {
        FuzzFault("the set walk finds an entry damaged that the restore takes whole", e.sHeader.caName);
      }
    }
  }
  return 0;
}
