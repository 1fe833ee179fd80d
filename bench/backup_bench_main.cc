// Backup and restore speed against GNU tar and cat, on the same files in
// the page cache, in one run with the programs taking turns.
//
//   backup_bench [--large] [--runs N] [--dir DIR]
//
// The standard set is about 40 MB in 45 files; --large adds a set of about
// 1 GB in 40 files. Each round times, in turn:
//   our backup into a directory (its flush to the medium included),
//   tar -cf of the same files followed by sync of the archive,
//   cat of the files into one file followed by sync of it,
//   our restore into an empty directory (each file flushed),
//   tar -xf into an empty directory followed by sync of the files.
// Each step starts after a sync, so that none pays for another's clean-up.
// The report gives the medians of the per-round ratios; below 1 is faster
// than the peer. The checksum's throughput is measured on its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/engine_state.h"
#include "backup/restore_engine.h"
#include "backup/set_checksum.h"
#include "platform/core/allocator.h"
#include "platform/dos/drives.h"
#include "platform/pc/pc_memory.h"
#include "screen/video.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct DataSet {
  const char* name;
  int files;
  int64_t totalBytes;
  int runs;
};

void MakeFiles(const fs::path& dir, const DataSet& set) {
  fs::create_directories(dir);
  std::mt19937_64 rng(42);
  // Sizes around the mean, from a few KB to twice the mean.
  std::vector<double> weights(set.files);
  double sum = 0;
  for (double& w : weights) {
    w = 0.05 + std::uniform_real_distribution<double>(0, 1.95)(rng);
    sum += w;
  }
  std::vector<uint64_t> block(1 << 20);
  for (int i = 0; i < set.files; ++i) {
    int64_t size = static_cast<int64_t>(set.totalBytes * weights[i] / sum);
    char name[32];
    std::snprintf(name, sizeof name, "MOX4B%03d.DB", i);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    for (int64_t left = size; left > 0;) {
      for (uint64_t& v : block) v = rng();
      int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size() * 8));
      out.write(reinterpret_cast<const char*>(block.data()), n);
      left -= n;
    }
  }
}

void Empty(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

double RunShell(const std::string& command) {
  auto t = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return Seconds(t);
}

double RunOurs(char mode, const char* drive, const char* directory) {
  uint8_t* buffer = static_cast<uint8_t*>(FarAlloc(TransferBufferSize));
  auto t = Clock::now();
  StartEngineRun(mode, drive, buffer);
  if (mode == 'b')
    RunBackup(directory);
  else
    RunRestore(directory);
  double s = Seconds(t);
  FarFree(buffer);
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

void Bench(const fs::path& root, const DataSet& set) {
  fs::path data = root / "DATA";
  std::printf("\n%s: %d files, %.1f MB, %d rounds\n", set.name, set.files, set.totalBytes / 1e6, set.runs);
  Empty(root);
  MakeFiles(data, set);
  fs::create_directories(root / "OUT");
  // Files into the page cache.
  RunShell("cat " + Quote(data) + "/* > /dev/null");

  std::vector<double> backupVsTar, backupVsCat, restoreVsTar, restoreVsCat;
  std::vector<double> ours_b, tar_c, cat_c, ours_r, tar_x;
  for (int round = 0; round <= set.runs; ++round) {
    fs::remove(root / "OUT" / VolumeFileName);
    fs::remove(root / "out.tar");
    fs::remove(root / "out.cat");
    Empty(root / "REST");
    Empty(root / "UNTAR");

    // Every step starts from a settled disk, so that no step pays for the
    // clean-up of another.
    auto settle = [] { RunShell("sync"); };
    settle();
    double ob = RunOurs('b', "C:\\OUT\\", "C:\\DATA");
    settle();
    double tc = RunShell("tar -cf " + Quote(root / "out.tar") + " -C " + Quote(data) + " . && sync " +
                         Quote(root / "out.tar"));
    settle();
    double cc = RunShell("cat " + Quote(data) + "/* > " + Quote(root / "out.cat") + " && sync " +
                         Quote(root / "out.cat"));
    settle();
    double orr = RunOurs('r', "C:\\OUT\\", "C:\\REST");
    settle();
    double tx = RunShell("tar -xf " + Quote(root / "out.tar") + " -C " + Quote(root / "UNTAR") + " && sync " +
                         Quote(root / "UNTAR") + "/*");
    if (round == 0) continue;  // warm-up
    ours_b.push_back(ob);
    tar_c.push_back(tc);
    cat_c.push_back(cc);
    ours_r.push_back(orr);
    tar_x.push_back(tx);
    backupVsTar.push_back(ob / tc);
    backupVsCat.push_back(ob / cc);
    restoreVsTar.push_back(orr / tx);
    restoreVsCat.push_back(orr / cc);
  }
  // The restored files must be the originals.
  if (std::system(("cmp -s " + Quote(data / "MOX4B000.DB") + " " + Quote(root / "REST" / "MOX4B000.DB")).c_str()) !=
      0) {
    std::fprintf(stderr, "restored files differ\n");
    std::exit(1);
  }
  std::printf("  median seconds: backup %.3f, tar -cf+sync %.3f, cat+sync %.3f, restore %.3f, tar -xf+sync %.3f\n",
              Median(ours_b), Median(tar_c), Median(cat_c), Median(ours_r), Median(tar_x));
  std::printf("  backup  / tar -cf : %.2f   (goal <= 0.9)\n", Median(backupVsTar));
  std::printf("  backup  / cat     : %.2f   (goal <= 1.3)\n", Median(backupVsCat));
  std::printf("  restore / tar -xf : %.2f   (goal <= 0.9)\n", Median(restoreVsTar));
  std::printf("  restore / cat     : %.2f   (goal <= 1.3)\n", Median(restoreVsCat));
}

void BenchChecksum() {
  std::vector<uint8_t> data(64 << 20);
  std::mt19937 rng(1);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  uint16_t sum = 0;
  const int repeats = 16;
  auto t = Clock::now();
  for (int i = 0; i < repeats; ++i) sum = AddToChecksum(sum, data.data(), data.size());
  double s = Seconds(t);
  std::printf("checksum: %.1f GB/s (sum %04X)\n", repeats * data.size() / s / 1e9, sum);
}

}  // namespace

int main(int argc, char** argv) {
  bool large = false;
  int runs = 0;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--large") {
      large = true;
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: backup_bench [--large] [--runs N] [--dir DIR]\n");
      return 2;
    }
  }
  if (std::system("tar --version > /dev/null 2>&1") != 0) {
    std::fprintf(stderr, "backup_bench: GNU tar is needed as the peer\n");
    return 2;
  }
  fs::path root;
  if (dir.empty()) {
    char pattern[] = "/tmp/mox4-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    root = pattern;
  } else {
    root = dir;
  }

  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  int16_t adapter = 0, monitor = 0;
  DetectVideo(adapter, monitor);
  std::vector<DriveMapping> table(1);
  table[0].cLetter = 'C';
  table[0].sHostDir = root.string();
  SetDriveTable(table);

  BenchChecksum();
  Bench(root, DataSet{"standard set", 45, 40000000, runs > 0 ? runs : 7});
  if (large) Bench(root, DataSet{"large set", 40, 1000000000, runs > 0 ? runs : 3});
  if (dir.empty()) fs::remove_all(root);
  return 0;
}
