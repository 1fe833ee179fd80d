// The machine of the fault and crash sweeps: whole backup and restore jobs
// run again and again on the engine test machine, each run in a child
// process of its own (so that a fatal end or a kill ends only that run), on
// a tree that is put back before every run, and checked afterwards against
// what must hold whatever went wrong:
//
//   - every data file is its old bytes or its complete new bytes, with the
//     date and attributes that go with them; none is truncated, missing,
//     mixed or another file's;
//   - the source files of a backup keep their bytes, dates and attributes,
//     except that the archive bit goes from exactly the files stored, and
//     only once their set is complete;
//   - a run that ends with status 0 and no box left a complete set (or a
//     complete restore); a run that ended otherwise said so in a box, and a
//     fatal end has status 1 and one of the engine's fatal texts;
//   - no temporary file is left once a run has ended (after a kill, once the
//     next run has);
//   - nothing changed outside the data directory and the target.
//
// The set is read back and checked with the set walk of mox4set verify.
//
// The data set is small by default; MOX4_SWEEP_FILES=N adds company files
// up to N in all (scripts/sweep runs it so before a release).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <csignal>
#include <set>

#include "backup/engine_machine_test_support.h"
#include "backup/run_engine.h"
#include "backup/set_walk.h"
#include "backup/undo_restore.h"
#include "platform/core/process_exit.h"

// What a backup set holds, read back through the stream reader.
struct StoredEntry {
  std::string sBytes;
  uint16_t iAttrib = 0;
  int64_t lModified = 0;
};

struct SetContents {
  bool bComplete = false;   // every disk and entry read to the end of the set
  std::string sProblem;     // why not
  std::map<std::string, StoredEntry> entries;  // by name
};

namespace sweep_detail {

// Takes the bytes of every sound entry as the set walk passes them.
class CollectEntries : public SetVisitor {
 public:
  std::map<std::string, StoredEntry> entries;
  void EntryStarted(const SetEntry&) override { sBytes.clear(); }
  void EntryData(const SetEntry&, const uint8_t* data, int n) override {
    sBytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  }
  void EntryFinished(const SetEntry& entry) override {
    if (entry.eVerdict != EntrySound) return;
    entries[entry.sHeader.caName] = StoredEntry{sBytes, entry.sHeader.iAttrib, ModifiedSeconds(entry.sHeader)};
  }

 private:
  std::string sBytes;
};

// Written to the run's log at every end of a child run: the screen it
// left, so that texts written without a box are seen too.
inline void LogLastScreen() {
  std::string text = "\n== last screen ==\n" + ScreenDumpText();
  if (write(2, text.data(), text.size()) < 0) return;
}

}  // namespace sweep_detail

// Reads and checks the set on these volume files, disk 1 first, with the
// set walk that mox4set verify uses.
inline SetContents ReadSet(const std::vector<fs::path>& volumes) {
  std::vector<std::string> paths;
  for (const fs::path& v : volumes) paths.push_back(v.string());
  ListedDisks disks(paths);
  sweep_detail::CollectEntries collect;
  SetFindings findings = WalkSet(disks, &collect);
  SetContents out;
  out.bComplete = findings.bSound;
  for (const std::string& problem : findings.aProblems) out.sProblem += problem + "; ";
  for (const SetEntry& entry : findings.aEntries) {
    if (entry.eVerdict != EntrySound) out.sProblem += std::string(entry.sHeader.caName) + ": " + entry.sProblem + "; ";
  }
  if (out.bComplete) out.entries = std::move(collect.entries);
  return out;
}

// One job the sweeps run over and over.
struct SweepJob {
  const char* pWhat;
  char cMode;          // 'b' or 'r'
  const char* pDrive;  // "C:\\SAVE\\" or "A:\\"
  bool Diskettes() const { return pDrive[0] == 'A'; }
};

// How one run ended and what it showed.
struct RunOutcome {
  int iStatus = -1;   // exit status, -1 when a signal ended it
  int iSignal = 0;
  std::string sLog;   // every box the operator answered, then the last screen
  std::array<uint64_t, DosFaultCallKinds> laCalls{};  // the run's calls of each kind
  uint64_t lAllocations = 0;
  bool SawText(const char* text) const { return sLog.find(text) != std::string::npos; }
  int Count(const char* text) const {
    int n = 0;
    for (size_t at = sLog.find(text); at != std::string::npos; at = sLog.find(text, at + 1)) ++n;
    return n;
  }
  // A box that tells of something that went wrong (message 28, the warning
  // before every diskette backup, tells of nothing).
  bool SawBox() const {
    return Count("Press any Key") + Count("Press Enter to continue") + Count(OperatorDisplay::NoRoomToKeepText) >
           Count("are erased before use");
  }
  // The operator met a screen that asked for a key without saying what for
  // (a window that could not be made for want of memory); it answered Esc.
  bool MetUnreadableScreen() const { return SawText("== unreadable screen =="); }
  // The run said that it did less than the whole job.
  bool Told(const std::string& faultKind) const {
    return SawBox() || (faultKind == "alloc" && MetUnreadableScreen());
  }
};

// The fatal texts a failing call of each kind may end a run with; a kind
// not named here (and a full drive, an allocation) may end it with any.
struct FatalTexts {
  char cMode;
  const char* pKind;
  std::vector<const char*> aTexts;
};
inline const std::vector<FatalTexts>& FatalTextsByKind() {
  static const std::vector<FatalTexts> table = {
      {'b', "create", {"Can Not Create"}},
      {'b', "write", {"Write error for file", "Write Error", "Write error"}},
      {'b', "read", {"Read Error File"}},
      {'b', "seek", {"Lseek error for file"}},
      {'b', "commit", {"Write error for file"}},
      {'b', "close", {"Error closing", "Error in closing"}},
      {'b', "open", {"Write error for file"}},  // the set opened to flush its name
      {'b', "replace", {"Can Not Create"}},
      {'b', "findfirst", {"Read Error File C:\\DATA"}},
      {'b', "findnext", {"Read Error File C:\\DATA"}},
      {'r', "findfirst", {"Read error C:\\DATA"}},
      {'r', "findnext", {"Read error C:\\DATA"}},
      {'r', "write", {"Write error for file"}},
      {'r', "read", {"Read error"}},
      {'r', "commit", {"Write error for file"}},
      {'r', "close", {"Error closing", "Error in closing"}},
      {'r', "open", {"Write error for file"}},  // the data directory opened to flush it
  };
  return table;
}
constexpr const char* AnyFatalText[] = {"Can Not Create", "Write error", "Write Error", "Read Error File",
                                        "Read error", "Error closing", "Lseek error", "Error in closing",
                                        "Unexpected EOF in", "This disk was backed with version", "NOT disk number"};

class SweepTest : public EngineTest {
 protected:
  using Images = std::map<std::string, FileImage>;  // by the name the host holds

  void SetUp() override {
    EngineTest::SetUp();
    if (const char* n = std::getenv("MOX4_SWEEP_FILES")) extraFiles_ = std::max(0, std::atoi(n) - 4);
    MakeImages();
    // Diskettes that take the set on two.
    int64_t bytes = 0;
    for (const auto& [name, image] : today_) bytes += static_cast<int64_t>(image.sBytes.size()) + 98;
    diskCapacity_ = std::max<int64_t>(40000, bytes * 6 / 10);
    InsertDisk(1);
  }

  // Today's files (what a backup stores, what a restore brings back) and
  // the older ones a restore finds: one of today's files is absent there,
  // one is read-only, and one of them is not in the set at all.
  void MakeImages() {
    auto image = [](std::string bytes, uint16_t attrib, uint16_t date, uint16_t time) {
      FileImage f;
      f.sBytes = std::move(bytes);
      f.iAttrib = attrib;
      f.iDate = date;
      f.iTime = time;
      return f;
    };
    const uint16_t today = (2024 - 1980) * 512 + 3 * 32 + 1, yesterday = (2024 - 1980) * 512 + 2 * 32 + 29,
                   noon = 12 * 2048;
    today_ = {
        {"MOX4GNRL.DB", image(RandomBytes(3000, 1), 0x20, today, noon)},
        {"MOX4CUST.DB", image(RandomBytes(40000, 2), 0x21, today, noon + 2)},
        {"MOX4VEND.DB", image("", 0x00, today, noon + 4)},
        {"Mox4Prod.db", image(RandomBytes(5000, 3), 0x22, today, noon + 6)},
    };
    old_ = {
        {"MOX4GNRL.DB", image("the general file of yesterday", 0x20, yesterday, noon)},
        {"MOX4CUST.DB", image(RandomBytes(12000, 4), 0x01, yesterday, noon)},
        {"Mox4Prod.db", image(RandomBytes(50000, 5), 0x20, yesterday, noon)},
        {"MOX4XTRA.DB", image("not in the set", 0x20, yesterday, noon)},
    };
    for (int i = 0; i < extraFiles_; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "MOX4X%03d.DB", i % 1000);
      size_t size = (static_cast<size_t>(i) * 7919u) % 70000u;
      static const uint16_t attributes[] = {0x00, 0x20, 0x21, 0x22, 0x24};
      today_[name] = image(RandomBytes(size, 100 + i), attributes[i % 5], today,
                           static_cast<uint16_t>(noon + 32 * (i % 60)));
      // Every other one is there before a restore, read-only every fourth.
      if (i % 2 == 0) {
        old_[name] = image(RandomBytes(size / 2 + 1, 500 + i), i % 4 == 0 ? 0x01 : 0x20, yesterday, noon);
      }
    }
    for (Images* images : {&today_, &old_}) {
      (*images)["NOTES.TXT"] = image("not a company file", 0x20, yesterday, noon);
    }
  }

  // Puts the tree as a run finds it: the data directory, the set of the
  // job (today's set for a restore, yesterday's on a backup's fixed
  // target), and disk 1 in drive A:.
  void PutTree(const SweepJob& job) {
    for (const auto& e : fs::directory_iterator(root_)) {
      if (e.is_directory() && e.path().filename() != "d") fs::remove_all(e.path());
    }
    fs::create_directories(Data());
    fs::create_directories(root_ / "c" / "SAVE");
    InsertDisk(1);
    for (const auto& [name, image] : job.cMode == 'b' ? today_ : old_) PutFileImage(name, image);
    const std::vector<std::string>& set = job.cMode == 'r' ? todaysSet_ : (job.Diskettes() ? noSet_ : oldSet_);
    for (size_t k = 0; k < set.size(); ++k) {
      WriteHost(job.Diskettes() ? DiskFolder(static_cast<int>(k) + 1) / VolumeFileName : SavedSet(), set[k]);
    }
  }

  fs::path SavedSet() const { return root_ / "c" / "SAVE" / VolumeFileName; }

  std::vector<fs::path> Volumes(const SweepJob& job) const {
    if (!job.Diskettes()) return {SavedSet()};
    std::vector<fs::path> out;
    for (int k = 1; fs::exists(DiskFolder(k) / VolumeFileName); ++k) out.push_back(DiskFolder(k) / VolumeFileName);
    return out;
  }

  // The sets the jobs start from, made by the backup engine itself.
  void MakeSets(const SweepJob& job) {
    auto bytesOf = [this](const SweepJob& from) {
      std::vector<std::string> out;
      for (const fs::path& v : Volumes(from)) out.push_back(ReadHost(v));
      return out;
    };
    SweepJob backup = job;
    backup.cMode = 'b';
    noSet_.clear();
    oldSet_.clear();
    if (job.cMode == 'r') {
      PutTree(backup);
      ASSERT_EQ(Run(backup).iStatus, 0);
      todaysSet_ = bytesOf(backup);
    } else if (!job.Diskettes()) {
      std::swap(today_, old_);
      PutTree(backup);
      RunOutcome made = Run(backup);
      std::swap(today_, old_);
      ASSERT_EQ(made.iStatus, 0);
      oldSet_ = bytesOf(backup);
    }
    if (!todaysSet_.empty() || !oldSet_.empty()) {
      SetContents set = ReadSet(Volumes(backup));
      ASSERT_TRUE(set.bComplete) << set.sProblem;
    }
  }

  // The job's sets made and one run without faults, which must do the
  // whole job without a word; its counts of calls are the sweep's points.
  void CountRun(const SweepJob& job, RunOutcome* count) {
    MakeSets(job);
    if (HasFatalFailure()) return;
    PutTree(job);
    *count = Run(job);
    ASSERT_EQ(count->iStatus, 0) << count->sLog;
    ASSERT_FALSE(count->SawBox()) << count->sLog;
    ASSERT_TRUE(Check(job, *count, StartingImages(job), "", false));
  }

  // Runs the job in a child process with these fault rules and, when
  // allocFail is not 0, that allocation of the run failing.
  RunOutcome Run(const SweepJob& job, const std::string& rules = "", int allocFail = 0) {
    return RunInChild(rules, allocFail, [&] {
      display_.bEchoBoxes = true;
      AtProcessExit(&sweep_detail::LogLastScreen);
      ::RunEngine(job.cMode, job.pDrive, "C:\\DATA");
      sweep_detail::LogLastScreen();
      return 0;
    });
  }

  // Puts back the books the restore before kept (the menu program's undo)
  // in a child process with these fault rules. Its status is the undo's
  // result; its log the lines it had for the operator.
  RunOutcome RunUndo(const std::string& rules = "") {
    return RunInChild(rules, 0, [] {
      std::vector<std::string> lines;
      int result = UndoRestore("C:\\DATA", lines);
      for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
      return result;
    });
  }

  // The body in a child process with the faults set, standard error to the
  // log; its status, log and counts of calls and allocations.
  RunOutcome RunInChild(const std::string& rules, int allocFail, const std::function<int()>& body) {
    fs::path log = root_ / "run.log";
    fs::path report = root_ / "run.report";
    fs::remove(log);
    fs::remove(report);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 2) < 0) _exit(51);
      std::array<uint64_t, DosFaultCallKinds> before{};
      for (int k = 0; k < DosFaultCallKinds; ++k) before[k] = DosCallCount(static_cast<DosFaultCall>(k));
      uint64_t allocations = AllocationCount();
      DosClearFaults();
      std::string error;
      if (!DosSetFaults(rules, error)) _exit(50);
      SetAllocationFailure(allocFail);
      int result = body();
      FILE* out = std::fopen(report.c_str(), "w");
      if (out == nullptr) _exit(52);
      for (int k = 0; k < DosFaultCallKinds; ++k) {
        std::fprintf(out, "%" PRIu64 " ", DosCallCount(static_cast<DosFaultCall>(k)) - before[k]);
      }
      std::fprintf(out, "%" PRIu64 "\n", AllocationCount() - allocations);
      std::fclose(out);
      _exit(result);
    }
    RunOutcome outcome;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
      ADD_FAILURE() << "no child run";
      return outcome;
    }
    if (WIFEXITED(status)) outcome.iStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.iSignal = WTERMSIG(status);
    outcome.sLog = ReadHost(log);
    if (FILE* in = std::fopen(report.c_str(), "r")) {
      for (uint64_t& n : outcome.laCalls) {
        if (std::fscanf(in, "%" SCNu64, &n) != 1) n = 0;
      }
      if (std::fscanf(in, "%" SCNu64, &outcome.lAllocations) != 1) outcome.lAllocations = 0;
      std::fclose(in);
    }
    return outcome;
  }

  // After an undo: the data directory holds these files (by upper-case
  // name, temporary files aside), each with its bytes, date, time and
  // attributes, and no books are kept any more.
  bool ExpectBooks(const Images& expected) {
    Images now = ByDosName(Snapshot("C:\\DATA"));
    Images want = ByDosName(expected);
    bool same = now.size() == want.size();
    for (const auto& [name, was] : want) {
      SCOPED_TRACE(name);
      auto is = now.find(name);
      if (is == now.end()) {
        ADD_FAILURE() << "not put back";
        same = false;
        continue;
      }
      bool exact = is->second.sBytes == was.sBytes && is->second.iAttrib == was.iAttrib &&
                   is->second.iDate == was.iDate && is->second.iTime == was.iTime;
      EXPECT_TRUE(exact) << is->second.sBytes.size() << " bytes, attributes " << is->second.iAttrib << ", date "
                         << is->second.iDate << " " << is->second.iTime;
      same = same && exact;
    }
    for (const auto& [name, image] : now) {
      EXPECT_TRUE(want.count(name)) << "left by the restore: " << name;
    }
    EXPECT_FALSE(fs::exists(Data() / KeptFolderName));
    EXPECT_FALSE(fs::exists(Data() / EarlierKeptFolderName));
    return same;
  }
  // The books as the job's restore found them.
  bool ExpectBooksAsBefore(const SweepJob& job) { return ExpectBooks(StartingImages(job)); }

  // Every file of the tree outside the data directory and the target, by
  // host path, for the check that a run changed nothing there.
  std::map<std::string, std::string> Outside(const SweepJob& job) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      fs::path rel = fs::relative(e.path(), root_);
      std::string top = rel.begin()->string();
      // The data directory with the books a restore keeps in it.
      if (rel == "run.log" || rel == "run.report" || rel.string().rfind("c/DATA/", 0) == 0) continue;
      if (job.cMode == 'b' && (rel.parent_path() == "c/SAVE" || (job.Diskettes() && top.rfind("disk", 0) == 0))) {
        continue;
      }
      out[rel.string()] = e.is_directory() ? "/" : ReadHost(e.path());
    }
    return out;
  }

  // Nothing outside the data directory and the target changed; after a
  // kill, a temporary file (a run lock's) may stand there until the next run.
  static void ExpectSameOutside(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after, bool killed) {
    for (const auto& [path, bytes] : after) {
      auto was = before.find(path);
      if (was == before.end()) {
        EXPECT_TRUE(killed && IsTemporaryName(fs::path(path).filename().string())) << "new outside: " << path;
      } else {
        EXPECT_TRUE(was->second == bytes) << "changed outside: " << path;
      }
    }
    for (const auto& [path, bytes] : before) EXPECT_TRUE(after.count(path)) << "gone outside: " << path;
  }

  static bool IsTemporaryName(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".$$$") == 0;
  }
  // No temporary file in the data directory or the target.
  void ExpectNoTemporaryFile(const SweepJob& job) {
    std::vector<fs::path> folders = {Data(), root_ / "c" / "SAVE"};
    for (int k = 1; fs::exists(DiskFolder(k)); ++k) folders.push_back(DiskFolder(k));
    for (const fs::path& folder : folders) {
      for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
      }
    }
  }

  static std::string Upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  static bool IsCompanyFile(const std::string& name) {
    std::string u = Upper(name);
    return u.rfind("MOX4", 0) == 0 && u.size() > 3 && u.compare(u.size() - 3, 3, ".DB") == 0;
  }

  // The images by upper-case name, without temporary files.
  static Images ByDosName(const Images& images) {
    Images out;
    for (const auto& [name, image] : images) {
      if (!IsTemporaryName(name)) out[Upper(name)] = image;
    }
    return out;
  }

  // The checks after a run of a backup. `before` is the data directory as
  // the run found it (by upper-case name), `faultKind` the kind of call the
  // run's fault hit (or none); `killed` says the run was ended by a kill.
  // Returns whether the run left a complete set.
  bool CheckBackup(const SweepJob& job, const RunOutcome& run, const Images& before, const std::string& faultKind,
                   bool killed) {
    Images now = Snapshot("C:\\DATA");
    SetContents set = ReadSet(Volumes(job));
    bool oldSetKept = !job.Diskettes() && !oldSet_.empty() && fs::exists(SavedSet()) &&
                      ReadHost(SavedSet()) == oldSet_[0];
    bool newSet = set.bComplete && !oldSetKept;
    if (!killed) {
      EXPECT_TRUE(run.iStatus == 0 || run.iStatus == 1) << "status " << run.iStatus << " signal " << run.iSignal;
      ExpectNoTemporaryFile(job);
    }
    if (run.iStatus == 1) ExpectFatalText(job, run, faultKind);
    if (run.iStatus == 0 && !newSet) {
      EXPECT_TRUE(run.Told(faultKind)) << "an ordinary end without a set and without a word: " << set.sProblem;
    }
    // A fixed target keeps the set before until the new one is complete.
    if (!job.Diskettes()) {
      EXPECT_TRUE(oldSetKept || set.bComplete) << set.sProblem;
    }

    for (const auto& [name, was] : before) {
      SCOPED_TRACE(name);
      if (!now.count(name)) {
        ADD_FAILURE() << "a source file is gone";
        continue;
      }
      const FileImage& is = now[name];
      EXPECT_EQ(is.sBytes, was.sBytes);
      EXPECT_EQ(is.iDate, was.iDate);
      EXPECT_EQ(is.iTime, was.iTime);
      bool stored = newSet && set.entries.count(name);
      if (stored) {
        const StoredEntry& entry = set.entries.at(name);
        EXPECT_EQ(entry.sBytes, was.sBytes);
        EXPECT_EQ(entry.iAttrib, was.iAttrib);
        uint16_t date = 0, time = 0;
        DosPackDateTime(entry.lModified, &date, &time);
        EXPECT_EQ(date, was.iDate);
        EXPECT_EQ(time, was.iTime);
      } else if (newSet && run.iStatus == 0 && IsCompanyFile(name)) {
        // Left out only with a word: a search that broke off ends the run,
        // and one that found nothing says so.
        bool named = run.SawText(("Can Not Open C:\\DATA\\" + name).c_str()) ||
                     (faultKind == "findfirst" && run.SawText("No files were found"));
        EXPECT_TRUE(named) << "left out without a word";
      }
      // The archive bit goes once the set is complete, from the files in it.
      uint16_t cleared = static_cast<uint16_t>(was.iAttrib & ~AttribArchive);
      if (stored && run.iStatus == 0 && faultKind != "setattr") {
        EXPECT_EQ(is.iAttrib, cleared);
      } else if (stored && (killed || (run.iStatus == 0 && faultKind == "setattr"))) {
        EXPECT_TRUE(is.iAttrib == was.iAttrib || is.iAttrib == cleared) << is.iAttrib;
      } else {
        EXPECT_EQ(is.iAttrib, was.iAttrib);
      }
    }
    for (const auto& [name, image] : now) {
      if (!before.count(name)) {
        EXPECT_TRUE(killed && IsTemporaryName(name)) << "a file that was never there: " << name;
      }
    }
    return newSet;
  }

  // The checks after a run of a restore, which found the data directory
  // `old` (by upper-case name). Returns whether every file of the set is in
  // place, exactly.
  bool CheckRestore(const SweepJob& job, const RunOutcome& run, const Images& old, const std::string& faultKind,
                    bool killed) {
    Images now = Snapshot("C:\\DATA");
    SetContents set = ReadSet(Volumes(job));
    EXPECT_TRUE(set.bComplete) << "the set was changed: " << set.sProblem;
    if (!killed) {
      EXPECT_TRUE(run.iStatus == 0 || run.iStatus == 1) << "status " << run.iStatus << " signal " << run.iSignal;
      ExpectNoTemporaryFile(job);
    }
    if (run.iStatus == 1) ExpectFatalText(job, run, faultKind);
    bool allNew = true;
    std::set<std::string> names;
    for (const auto& [name, image] : old) names.insert(name);
    for (const auto& [name, entry] : set.entries) names.insert(name);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      auto entry = set.entries.find(name);
      auto before = old.find(name);
      auto after = now.find(name);
      if (after == now.end()) {
        EXPECT_TRUE(before == old.end()) << "a file that was there is missing";
        allNew = false;
        continue;
      }
      const FileImage& is = after->second;
      if (entry != set.entries.end() && is.sBytes == entry->second.sBytes) {
        // The new file: its date and attributes follow once it is in place
        // (a run that broke off in between may have left them unset).
        uint16_t date = 0, time = 0;
        DosPackDateTime(entry->second.lModified, &date, &time);
        uint16_t attrib = static_cast<uint16_t>(entry->second.iAttrib & ~AttribArchive);
        // A failure to set them is not reported.
        bool exact = is.iDate == date && is.iTime == time && is.iAttrib == attrib;
        bool mayDiffer = killed || faultKind == "settime" || faultKind == "setattr";
        EXPECT_TRUE(exact || mayDiffer) << "date " << is.iDate << " time " << is.iTime << " attributes "
                                        << is.iAttrib;
        if (!exact && !mayDiffer) allNew = false;
        continue;
      }
      if (entry != set.entries.end()) allNew = false;
      if (before == old.end()) {
        ADD_FAILURE() << "a file that is neither old nor new, " << is.sBytes.size() << " bytes";
        continue;
      }
      EXPECT_EQ(is.sBytes, before->second.sBytes) << "neither old nor new";
      EXPECT_EQ(is.iAttrib, before->second.iAttrib);
      EXPECT_EQ(is.iDate, before->second.iDate);
      EXPECT_EQ(is.iTime, before->second.iTime);
    }
    for (const auto& [name, image] : now) {
      if (!names.count(name)) {
        EXPECT_TRUE(killed && IsTemporaryName(name)) << "a file that was never there: " << name;
      }
    }
    if (run.iStatus == 0 && !allNew) {
      EXPECT_TRUE(run.Told(faultKind)) << "an ordinary end that restored less without a word";
    }
    return allNew;
  }

  bool Check(const SweepJob& job, const RunOutcome& run, const Images& before, const std::string& faultKind,
             bool killed) {
    return job.cMode == 'b' ? CheckBackup(job, run, before, faultKind, killed)
                            : CheckRestore(job, run, before, faultKind, killed);
  }
  // The data directory a run of the job finds in a fresh tree.
  Images StartingImages(const SweepJob& job) const { return ByDosName(job.cMode == 'b' ? today_ : old_); }

  // A fatal end shows the message of the step that failed.
  static void ExpectFatalText(const SweepJob& job, const RunOutcome& run, const std::string& faultKind) {
    std::vector<const char*> texts(std::begin(AnyFatalText), std::end(AnyFatalText));
    for (const FatalTexts& f : FatalTextsByKind()) {
      if (f.cMode == job.cMode && faultKind == f.pKind) texts = f.aTexts;
    }
    bool seen = false;
    for (const char* t : texts) seen = seen || run.SawText(t);
    EXPECT_TRUE(seen) << "a fatal end without its message:\n" << run.sLog;
  }

  int extraFiles_ = 0;
  Images today_, old_;
  std::vector<std::string> todaysSet_, oldSet_, noSet_;
};

// The jobs of both sweeps.
constexpr SweepJob SweepJobs[] = {
    {"backup to a directory", 'b', "C:\\SAVE\\"},
    {"restore from a directory", 'r', "C:\\SAVE\\"},
    {"backup onto two diskettes", 'b', "A:\\"},
    {"restore from two diskettes", 'r', "A:\\"},
};
