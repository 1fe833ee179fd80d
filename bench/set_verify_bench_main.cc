// mox4set verify against cksum over the same set file, in one run with the
// two taking turns, the file in the page cache.
//
//   set_verify_bench [--bytes N] [--runs N] [--dir DIR]
//
// The set (1 GB by default, in 40 files of random bytes, one directory
// disk) is written into a folder of its own under /tmp (or DIR) and removed
// at the end. Each round
// times `mox4set verify DIR` (every header and checksum read) and `cksum`
// of the volume file; the report gives the median of the per-round ratios
// (below 1 is faster than cksum).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backup/entry_header.h"
#include "backup/set_checksum.h"
#include "backup/volume_header.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A sound one-disk set of `files` files of random bytes, `total` bytes of
// data in all, written with the set format's own writers.
void WriteSet(const fs::path& dir, int files, int64_t total) {
  fs::create_directories(dir);
  std::ofstream out(dir / VolumeFileName, std::ios::binary | std::ios::trunc);
  VolumeHeader volume = MakeProvisionalHeader(1, 1700000000, 'Y');
  volume.lFirstEntry = files > 0 ? VolumeHeaderSize : 0;
  uint8_t header[VolumeHeaderSize > EntryHeaderSize ? VolumeHeaderSize : EntryHeaderSize];
  WriteVolumeHeader(volume, header);
  out.write(reinterpret_cast<const char*>(header), VolumeHeaderSize);
  std::mt19937_64 rng(7);
  std::vector<uint64_t> block(1 << 17);
  for (int i = 0; i < files; ++i) {
    int64_t size = total / files;
    char name[32];
    std::snprintf(name, sizeof name, "MOX4V%03d.DB", i);
    EntryHeader entry;
    SetEntryName(&entry, name);
    entry.iAttrib = AttribArchive;
    entry.sStatus = MakeFileStatus(2, ModeFromAttributes(ModeRegular, entry.iAttrib, name),
                                   static_cast<int32_t>(size), 1700000000);
    entry.lStoredLen = static_cast<int32_t>(size);
    WriteEntryHeader(entry, header);
    out.write(reinterpret_cast<const char*>(header), EntryHeaderSize);
    uint16_t sum = 0;
    for (int64_t left = size; left > 0;) {
      for (uint64_t& v : block) v = rng();
      int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size() * 8));
      sum = AddToChecksum(sum, reinterpret_cast<const uint8_t*>(block.data()), static_cast<size_t>(n));
      out.write(reinterpret_cast<const char*>(block.data()), n);
      left -= n;
    }
    char stored[2] = {static_cast<char>(sum), static_cast<char>(sum >> 8)};
    out.write(stored, 2);
  }
}

// Seconds a shell command takes; a failing one ends the benchmark.
double Run(const std::string& command) {
  auto start = Clock::now();
  int status = std::system(command.c_str());
  std::chrono::duration<double> took = Clock::now() - start;
  if (status != 0) {
    std::fprintf(stderr, "set_verify_bench: %s failed\n", command.c_str());
    std::exit(1);
  }
  return took.count();
}

// The middle value (the upper of the two middle ones for an even count).
double Middle(std::vector<double> values) {
  auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t bytes = 1000000000;
  int runs = 5;
  fs::path root = fs::temp_directory_path() / ("mox4-set-bench-" + std::to_string(getpid()));
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i], value = argv[i + 1];
    if (option == "--bytes") bytes = std::atoll(value.c_str());
    else if (option == "--runs") runs = std::atoi(value.c_str());
    else if (option == "--dir") root = fs::path(value) / ("mox4-set-bench-" + std::to_string(getpid()));
    else bytes = 0;
  }
  bool haveCksum = std::system("cksum --version > /dev/null 2>&1") == 0;
  if (argc % 2 == 0 || bytes < 40 || runs < 1 || !haveCksum) {
    std::fprintf(stderr, "usage: set_verify_bench [--bytes N] [--runs N] [--dir DIR] (needs cksum)\n");
    return 2;
  }
  fs::path set = root / "SET";
  WriteSet(set, 40, bytes);
  std::string volume = "'" + (set / VolumeFileName).string() + "'";
  std::string verify = "'" + std::string(MOX4_BINARY_DIR) + "/mox4set' verify '" + set.string() + "' > /dev/null";
  std::string cksum = "cksum " + volume + " > /dev/null";
  Run("cat " + volume + " > /dev/null");  // into the page cache

  std::vector<double> ours, peer, ratio;
  for (int round = 0; round <= runs; ++round) {
    double o = Run(verify);
    double p = Run(cksum);
    if (round == 0) continue;  // warm-up
    ours.push_back(o);
    peer.push_back(p);
    ratio.push_back(o / p);
  }
  std::printf("set of %.2f GB in 40 files, %d rounds\n", bytes / 1e9, runs);
  std::printf("  median seconds: mox4set verify %.3f, cksum %.3f\n", Middle(ours), Middle(peer));
  std::printf("  verify / cksum : %.2f   (goal <= 1.2)\n", Middle(ratio));
  fs::remove_all(root);
  return 0;
}
