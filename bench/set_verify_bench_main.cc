// mox4set verify against cksum over the same set file, in one run with the
// two taking turns, the file in the page cache.
//
//   set_verify_bench [--bytes N] [--runs N] [--dir DIR]
//
// The set (1 GB by default, in 40 files of random bytes, one directory
// disk) is written under /tmp (or DIR) and removed at the end. Each round
// times `mox4set verify DIR` (every header and checksum read) and `cksum`
// of the volume file; the report gives the median of the per-round ratios
// (below 1 is faster than cksum).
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
    char name[16];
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

double Run(const std::string& command) {
  auto t = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t bytes = 1000000000;
  int runs = 5;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--bytes" && i + 1 < argc) {
      bytes = std::atoll(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: set_verify_bench [--bytes N] [--runs N] [--dir DIR]\n");
      return 2;
    }
  }
  if (bytes < 40 || runs < 1 || std::system("cksum --version > /dev/null 2>&1") != 0) {
    std::fprintf(stderr, "set_verify_bench: needs cksum, at least 40 bytes and one run\n");
    return 2;
  }
  fs::path root;
  if (dir.empty()) {
    char pattern[] = "/tmp/mox4-set-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    root = pattern;
  } else {
    root = dir;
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
  std::printf("  median seconds: mox4set verify %.3f, cksum %.3f\n", Median(ours), Median(peer));
  std::printf("  verify / cksum : %.2f   (goal <= 1.2)\n", Median(ratio));
  if (dir.empty()) fs::remove_all(root);
  return 0;
}
