// Backup and restore speed against GNU tar and cp (or cat), each followed by
// a sync of what it wrote: our runs flush the set and every restored file to
// the medium, so the peers do as well.
//
//   backup_bench [--rounds N] [--sets LIST] [--scale COUNTS] [--dir DIR]
//                [--warm on|off|both] [--no-warm] [--smoke]
//
// Data sets (LIST is a comma-separated choice of them, default all):
//   large   40 files, 971 MB in all
//   small   2000 files of 1 to 64 KB
//   demo    the demo company of the build
//   scale   files of 1 to 64 KB (COUNTS, default 100,1000,2000): restore
//           cost per file, and the peak memory of the backup
// --smoke runs tiny sets once, for a check that the benchmark still works.
//
// Each round times, in turn and in one go on the same warm files: our
// backup, tar -cf + sync, cat + sync; our restore, tar -xf + sync, cp -a +
// sync; our restore over the books, with the books it replaces kept and
// without (the cost of the way back); mox4set list of the set made, and
// tar -tvf. Ours runs twice per round: the engines in this process, and the
// real programs through mox4menu --headless, as a user runs them. Every
// timed step starts after a
// sync and on a fresh tree; the trees of earlier steps are moved aside, not
// removed, so that no step pays for another's clean-up (they are removed
// between rounds, followed by a sync). The report gives the median ratio
// of each job against each peer with its min and max; below 1 is faster
// than the peer. cat and cp -a with their syncs do the least any backup or
// restore must: they are the floor. The machine's load is printed with
// each set: on a shared machine a figure means little without it.
// --warm both runs each set with and without the warm-up step.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/engine_state.h"
#include "backup/keep_books.h"
#include "backup/restore_engine.h"
#include "backup/set_checksum.h"
#include "platform/core/allocator.h"
#include "platform/dos/drives.h"
#include "platform/pc/pc_memory.h"
#include "screen/video.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int iRounds = 0;  // 0: each set's own count
  bool bSmoke = false;
  bool bWarm = true;
  bool bWarmBoth = false;
  std::vector<int> scale = {100, 1000, 2000};
  std::vector<std::string> sets;
  fs::path root;
};

Options gOptions;
int gTrashCount = 0;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "backup_bench: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double TimeShell(const std::string& command) {
  auto t = Clock::now();
  Shell(command);
  return Seconds(t);
}

void Settle() { Shell("sync"); }

// The load averages of the last 1, 5 and 15 minutes, and the processors.
std::string Load() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  char text[96];
  std::snprintf(text, sizeof text, "load %.2f %.2f %.2f on %ld processors", one, five, fifteen,
                sysconf(_SC_NPROCESSORS_ONLN));
  return text;
}

// Peak memory in KiB of a shell command's largest process (GNU time's
// reading of the finished children), and its seconds.
double PeakKib(const std::string& command, double* seconds) {
  fs::path out = gOptions.root / "peak.txt";
  auto t = Clock::now();
  Shell("/usr/bin/time -f %M -o " + Quote(out) + " sh -c " + Quote(command) + " >/dev/null 2>&1");
  if (seconds != nullptr) *seconds = Seconds(t);
  std::ifstream in(out);
  double kib = 0;
  in >> kib;
  return kib;
}

// A virtual machine may hand the guest's free memory back to its host; the
// first touch of such a page then costs many times that of a page freed a
// moment ago, and which kind a step gets depends on what ran before it.
// Before each timed step this process touches as much memory as the step
// will write and frees it, so that every step finds the same supply of
// pages ready (--no-warm leaves it out).
void WarmPages(int64_t bytes) {
  if (!gOptions.bWarm || bytes <= 0) return;
  size_t n = static_cast<size_t>(bytes);
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  for (size_t i = 0; i < n; i += 4096) static_cast<volatile char*>(p)[i] = 1;
  munmap(p, n);
}

// Moves a tree out of the way (an empty one takes its place when asked).
void MoveAside(const fs::path& path, bool recreate) {
  fs::create_directories(gOptions.root / "trash");
  if (fs::exists(path)) fs::rename(path, gOptions.root / "trash" / std::to_string(++gTrashCount));
  if (recreate) fs::create_directories(path);
}

// The trees moved aside go while nothing is timed.
void EmptyTrash() {
  fs::remove_all(gOptions.root / "trash");
  Settle();
}

// Files of random bytes named as company files are.
void MakeFiles(const fs::path& dir, int files, int64_t minBytes, int64_t maxBytes, int64_t totalBytes) {
  fs::create_directories(dir);
  std::mt19937_64 rng(42);
  std::vector<int64_t> sizes(files);
  if (totalBytes > 0) {
    // Sizes spread around the mean, scaled to the total.
    std::vector<double> weights(files);
    double sum = 0;
    for (double& w : weights) sum += (w = 0.05 + std::uniform_real_distribution<double>(0, 1.95)(rng));
    for (int i = 0; i < files; ++i) sizes[i] = static_cast<int64_t>(totalBytes * weights[i] / sum);
  } else {
    for (int64_t& size : sizes) size = std::uniform_int_distribution<int64_t>(minBytes, maxBytes)(rng);
  }
  std::vector<uint64_t> block(1 << 17);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MOX4%04d.DB", i);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    for (int64_t left = sizes[i]; left > 0;) {
      for (uint64_t& v : block) v = rng();
      int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size() * sizeof(uint64_t)));
      out.write(reinterpret_cast<const char*>(block.data()), n);
      left -= n;
    }
  }
}

int64_t BytesIn(const fs::path& dir) {
  int64_t total = 0;
  for (const auto& e : fs::directory_iterator(dir)) total += static_cast<int64_t>(e.file_size());
  return total;
}

int FilesIn(const fs::path& dir) {
  return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

// Our engines in this process, on drive C: (the bench root).
double RunEngine(char mode, const char* drive, const char* directory) {
  uint8_t* buffer = static_cast<uint8_t*>(FarAlloc(TransferBufferSize));
  auto t = Clock::now();
  StartEngineRun(mode, drive, buffer);
  if (mode == 'b') {
    RunBackup(directory);
  } else {
    RunRestore(directory);
  }
  double s = Seconds(t);
  FarFree(buffer);
  return s;
}

// The real programs, as the menu starts them: the form filled from keys,
// the run into or from drive E: (a set without the company file answers the
// company header's message with a last Enter).
std::string MenuCommand(const char* operation, const fs::path& data, const fs::path& drive) {
  fs::path keys = gOptions.root / "keys.txt";
  if (!fs::exists(keys)) std::ofstream(keys) << "Enter E Enter Enter\n";
  return std::string(MOX4_BINARY_DIR) + "/mox4menu --headless --program " + Quote(MOX4_PROGRAM_DIR) + " --data " +
         Quote(data) + " --drive E=" + Quote(drive) + " --keys " + Quote(keys) + " --screen-dump /dev/null " +
         operation + " </dev/null >" + Quote(gOptions.root / "menu.txt") + " 2>&1";
}

void CheckMenuRun(const char* operation) {
  std::ifstream in(gOptions.root / "menu.txt");
  std::string first;
  std::getline(in, first);
  if (first != "exit status: 0") {
    std::fprintf(stderr, "backup_bench: mox4menu %s ended with \"%s\"\n", operation, first.c_str());
    std::exit(1);
  }
}

double RunMenu(const char* operation, const fs::path& data, const fs::path& drive) {
  double s = TimeShell(MenuCommand(operation, data, drive));
  CheckMenuRun(operation);
  return s;
}

struct Figures {
  std::map<std::string, std::vector<double>> seconds;  // per step
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRatio(const Figures& f, const std::string& ours, const std::string& peer) {
  const std::vector<double>& a = f.seconds.at(ours);
  const std::vector<double>& b = f.seconds.at(peer);
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  std::printf("  %-16s / %-12s %5.2f  (%.2f-%.2f)\n", ours.c_str(), peer.c_str(), Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
}

// Every restored file is the original, byte for byte.
void CheckRestored(const fs::path& data, const fs::path& restored) {
  for (const auto& e : fs::directory_iterator(data)) {
    std::string name = e.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Shell("cmp -s " + Quote(e.path()) + " " + Quote(restored / upper));
  }
}

// One data set: rounds of backup and restore by us and by the peers.
Figures BenchSet(const std::string& title, const fs::path& data, int rounds, bool menu) {
  const fs::path& root = gOptions.root;
  int files = FilesIn(data);
  const int64_t bytes = BytesIn(data) + BytesIn(data) / 8;  // what a step writes, with room
  std::printf("\n%s: %d files, %.1f MB, %d rounds, %s warm-up step; %s\n", title.c_str(), files,
              BytesIn(data) / 1e6, rounds, gOptions.bWarm ? "with the" : "without the", Load().c_str());
  std::fflush(stdout);
  Shell("cat " + Quote(data) + "/* > /dev/null");  // warm
  fs::path relative = fs::relative(data, root);
  std::string dataDos = "C:\\" + relative.string();
  for (char& c : dataDos) c = c == '/' ? '\\' : c;

  Figures f;
  for (int round = 0; round <= rounds; ++round) {
    // The trees of the round before go now, settled before anything is
    // timed (a large set would fill the disk otherwise).
    if (round > 0) EmptyTrash();
    std::map<std::string, double> step;
    auto timed = [&](const std::string& name, const std::function<double()>& run) {
      Settle();
      WarmPages(bytes);
      step[name] = run();
    };
    MoveAside(root / "OUT", true);
    timed("backup", [&] { return RunEngine('b', "C:\\OUT\\", dataDos.c_str()); });
    if (menu) {
      MoveAside(root / "MENUOUT", true);
      timed("backup (menu)", [&] { return RunMenu("backup", data, root / "MENUOUT"); });
    }
    MoveAside(root / "tar", true);
    timed("tar -cf", [&] {
      return TimeShell("tar -cf " + Quote(root / "tar/set.tar") + " -C " + Quote(data) + " . && sync " +
                       Quote(root / "tar/set.tar"));
    });
    MoveAside(root / "cat", true);
    timed("cat", [&] {
      return TimeShell("cat " + Quote(data) + "/* > " + Quote(root / "cat/set") + " && sync " +
                       Quote(root / "cat/set"));
    });
    MoveAside(root / "REST", true);
    timed("restore", [&] { return RunEngine('r', "C:\\OUT\\", "C:\\REST"); });
    if (menu) {
      MoveAside(root / "MENUREST", true);
      timed("restore (menu)", [&] { return RunMenu("restore", root / "MENUREST", root / "MENUOUT"); });
    }
    // A restore over books that are there, with the books it replaces kept
    // and without, in turns first.
    for (int turn = 0; turn < 2; ++turn) {
      bool keep = (turn + round) % 2 == 0;
      fs::path over = root / (keep ? "OVERKEPT" : "OVER");
      MoveAside(over, true);
      Shell("cp -a " + Quote(data) + "/. " + Quote(over));
      std::string overDos = "C:\\" + over.filename().string();
      timed(keep ? "restore over, kept" : "restore over", [&] {
        SetBooksKeeping(keep);
        double seconds = RunEngine('r', "C:\\OUT\\", overDos.c_str());
        SetBooksKeeping(true);
        return seconds;
      });
    }
    MoveAside(root / "untar", true);
    timed("tar -xf", [&] {
      return TimeShell("tar -xf " + Quote(root / "tar/set.tar") + " -C " + Quote(root / "untar") + " && sync " +
                       Quote(root / "untar") + " " + Quote(root / "untar") + "/*");
    });
    MoveAside(root / "cp", true);
    timed("cp -a", [&] {
      return TimeShell("cp -a " + Quote(data) + "/. " + Quote(root / "cp") + " && sync " + Quote(root / "cp") + " " +
                       Quote(root / "cp") + "/*");
    });
    if (menu) {
      // The listing of the set just made, and of the archive.
      std::string set = Quote(root / "MENUOUT");
      timed("mox4set list", [&] {
        return TimeShell(std::string(MOX4_BINARY_DIR) + "/mox4set list " + set + " > /dev/null");
      });
      timed("tar -tvf", [&] { return TimeShell("tar -tvf " + Quote(root / "tar/set.tar") + " > /dev/null"); });
    }
    if (round == 0 && gOptions.bWarm) continue;  // the warm-up round
    for (const auto& [name, s] : step) f.seconds[name].push_back(s);
  }
  CheckRestored(data, root / "REST");
  if (menu) CheckRestored(data, root / "MENUREST");
  EmptyTrash();

  std::printf("  median seconds:");
  for (const auto& [name, s] : f.seconds) std::printf(" %s %.3f;", name.c_str(), Median(s));
  std::printf("\n  %s at the end\n", Load().c_str());
  for (std::string job : {"backup", "backup (menu)"}) {
    if (!f.seconds.count(job)) continue;
    PrintRatio(f, job, "tar -cf");
    PrintRatio(f, job, "cat");
  }
  for (std::string job : {"restore", "restore (menu)"}) {
    if (!f.seconds.count(job)) continue;
    PrintRatio(f, job, "tar -xf");
    PrintRatio(f, job, "cp -a");
  }
  PrintRatio(f, "restore over, kept", "restore over");
  if (f.seconds.count("mox4set list")) PrintRatio(f, "mox4set list", "tar -tvf");
  std::fflush(stdout);
  return f;
}

// Restore cost per file as the number of files grows: it should stay flat.
// Through mox4menu and in this process, in turn with tar -xf + sync; then
// the peak memory of a backup through mox4menu against tar -cf's.
void BenchScale(const std::vector<int>& counts, int rounds) {
  std::printf("\nrestore cost per file (files of 1 to 64 KB), %s warm-up step; %s:\n",
              gOptions.bWarm ? "with the" : "without the", Load().c_str());
  const fs::path& root = gOptions.root;
  for (int count : counts) {
    fs::path data = root / ("SCALE" + std::to_string(count));
    MakeFiles(data, count, 1024, 65536, 0);
    const int64_t bytes = BytesIn(data) + BytesIn(data) / 8;
    std::printf("  %5d files:", count);
    std::fflush(stdout);
    Shell("cat " + Quote(data) + "/* > /dev/null");
    std::string dataDos = "C:\\SCALE" + std::to_string(count);
    MoveAside(root / "OUT", true);
    RunEngine('b', "C:\\OUT\\", dataDos.c_str());
    MoveAside(root / "tar", true);
    Shell("tar -cf " + Quote(root / "tar/set.tar") + " -C " + Quote(data) + " .");
    std::vector<double> ours, menu, tar;
    for (int round = 0; round <= rounds; ++round) {
      MoveAside(root / "REST", true);
      Settle();
      WarmPages(bytes);
      double o = RunEngine('r', "C:\\OUT\\", "C:\\REST");
      MoveAside(root / "MENUREST", true);
      Settle();
      WarmPages(bytes);
      double m = RunMenu("restore", root / "MENUREST", root / "OUT");
      MoveAside(root / "untar", true);
      Settle();
      WarmPages(bytes);
      double t = TimeShell("tar -xf " + Quote(root / "tar/set.tar") + " -C " + Quote(root / "untar") + " && sync " +
                           Quote(root / "untar") + " " + Quote(root / "untar") + "/*");
      if (round == 0 && gOptions.bWarm) continue;
      ours.push_back(o * 1000 / count);
      menu.push_back(m * 1000 / count);
      tar.push_back(t * 1000 / count);
    }
    CheckRestored(data, root / "REST");
    CheckRestored(data, root / "MENUREST");
    // Peak memory of one backup, through mox4menu, and of tar -cf.
    MoveAside(root / "MENUOUT", true);
    Settle();
    double ourKib = PeakKib(MenuCommand("backup", data, root / "MENUOUT"), nullptr);
    CheckMenuRun("backup");
    MoveAside(root / "tar", true);
    Settle();
    double tarKib = PeakKib("tar -cf " + Quote(root / "tar/set.tar") + " -C " + Quote(data) + " .", nullptr);
    EmptyTrash();
    fs::remove_all(data);
    std::printf(" restore ours %.3f ms (mox4menu %.3f ms), tar -xf + sync %.3f ms per file; mox4menu %.2f of tar;"
                " backup peak memory %.1f MB, tar -cf %.1f MB (%.2f of tar's)\n",
                Median(ours), Median(menu), Median(tar), Median(menu) / Median(tar), ourKib / 1024, tarKib / 1024,
                ourKib / tarKib);
    std::fflush(stdout);
  }
}

// The checksum on the engine's own transfer buffer, as it is used.
void BenchChecksum() {
  std::vector<uint8_t> buffer(TransferBufferSize);
  std::mt19937 rng(1);
  for (auto& b : buffer) b = static_cast<uint8_t>(rng());
  uint16_t sum = 0;
  const int64_t repeats = gOptions.bSmoke ? 1000 : 40000;
  auto t = Clock::now();
  for (int64_t i = 0; i < repeats; ++i) {
    sum = AddToChecksum(sum, buffer.data(), buffer.size());
    buffer[i % buffer.size()] ^= static_cast<uint8_t>(sum);  // no pass is the same
  }
  double s = Seconds(t);
  std::printf("checksum on the %d-byte transfer buffer: %.2f GB/s (sum %04X)\n", TransferBufferSize,
              static_cast<double>(repeats) * buffer.size() / s / 1e9, sum);
}

// Start-up: a run of the real programs that leaves the form at once (the
// key script then runs out at the menu's last screen: status 3).
void BenchStartUp(int runs) {
  fs::path data = MOX4_DEMO_DATA_DIR;  // left alone: the form is left with Esc
  fs::path keys = gOptions.root / "escape.txt";
  std::ofstream(keys) << "Escape\n";
  std::string command = std::string(MOX4_BINARY_DIR) + "/mox4menu --headless --program " + Quote(MOX4_PROGRAM_DIR) +
                        " --data " + Quote(data) + " --keys " + Quote(keys) +
                        " --screen-dump /dev/null backup </dev/null >/dev/null 2>&1 || [ $? -eq 3 ]";
  std::vector<double> ms, shell;
  for (int i = 0; i <= runs; ++i) {
    double m = TimeShell(command);
    double t = TimeShell("true");
    if (i == 0) continue;
    ms.push_back(m * 1000);
    shell.push_back(t * 1000);
  }
  std::printf("start-up: mox4menu with the module, form left at once: %.2f ms (a shell running true: %.2f ms)\n",
              Median(ms), Median(shell));
}

bool Wanted(const std::string& set) {
  return gOptions.sets.empty() || std::find(gOptions.sets.begin(), gOptions.sets.end(), set) != gOptions.sets.end();
}

int Rounds(int standard) { return gOptions.iRounds > 0 ? gOptions.iRounds : (gOptions.bSmoke ? 1 : standard); }

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      gOptions.iRounds = std::atoi(argv[++i]);
    } else if (a == "--sets" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      for (std::string set; std::getline(list, set, ',');) gOptions.sets.push_back(set);
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--no-warm") {
      gOptions.bWarm = false;
    } else if (a == "--warm" && i + 1 < argc) {
      std::string mode = argv[++i];
      gOptions.bWarm = mode != "off";
      gOptions.bWarmBoth = mode == "both";
    } else if (a == "--scale" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      gOptions.scale.clear();
      for (std::string n; std::getline(list, n, ',');) gOptions.scale.push_back(std::atoi(n.c_str()));
    } else if (a == "--smoke") {
      gOptions.bSmoke = true;
    } else {
      std::fprintf(stderr,
                   "usage: backup_bench [--rounds N] [--sets large,small,demo,scale] [--scale COUNTS] [--dir DIR]\n"
                   "                    [--warm on|off|both] [--no-warm] [--smoke]\n");
      return 2;
    }
  }
  if (std::system("tar --version > /dev/null 2>&1") != 0) {
    std::fprintf(stderr, "backup_bench: GNU tar is needed as the peer\n");
    return 2;
  }
  if (dir.empty()) {
    char pattern[] = "/tmp/mox4-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    gOptions.root = pattern;
  } else {
    gOptions.root = fs::absolute(dir);
    fs::create_directories(gOptions.root);
  }

  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  int16_t adapter = 0, monitor = 0;
  DetectVideo(adapter, monitor);
  std::vector<DriveMapping> table(1);
  table[0].cLetter = 'C';
  table[0].sHostDir = gOptions.root.string();
  SetDriveTable(table);

  BenchChecksum();
  BenchStartUp(gOptions.bSmoke ? 2 : 20);
  std::printf("%s\n", Load().c_str());
  bool smoke = gOptions.bSmoke;
  std::vector<bool> warmings = {gOptions.bWarm};
  if (gOptions.bWarmBoth) warmings = {false, true};
  for (bool warm : warmings) {
    gOptions.bWarm = warm;
    if (Wanted("large")) {
      fs::path data = gOptions.root / "LARGE";
      if (smoke) {
        MakeFiles(data, 4, 0, 0, 3000000);
      } else {
        MakeFiles(data, 40, 0, 0, 971000000);
      }
      BenchSet("large set", data, Rounds(5), true);
      fs::remove_all(data);
    }
    if (Wanted("small")) {
      fs::path data = gOptions.root / "SMALL";
      MakeFiles(data, smoke ? 50 : 2000, 1024, 65536, 0);
      BenchSet("small files", data, Rounds(7), true);
      fs::remove_all(data);
    }
    if (Wanted("demo")) {
      fs::path data = gOptions.root / "DEMO";
      fs::create_directories(data);
      for (const auto& e : fs::directory_iterator(MOX4_DEMO_DATA_DIR)) fs::copy(e.path(), data / e.path().filename());
      BenchSet("demo company", data, Rounds(15), true);
      fs::remove_all(data);
    }
    if (Wanted("scale")) {
      if (smoke) {
        BenchScale({10, 40}, 1);
      } else {
        BenchScale(gOptions.scale, Rounds(5));
      }
    }
  }
  if (dir.empty()) fs::remove_all(gOptions.root);
  return 0;
}
