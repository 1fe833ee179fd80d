// The fault sweep: each job runs once to count its DOS calls and
// allocations, then once for every call of every kind with that call
// failing, for every write coming back short and coming back empty, with
// the drive filling up at several points, and with each allocation failing;
// after every run the sweep's invariants are checked.
#include <gtest/gtest.h>

#include "backup/sweep_machine_test_support.h"

namespace {

class FaultSweep : public SweepTest {
 protected:
  // What a failing directory search may answer: a path that went away, a
  // refusal, a failed read of the directory, any other failure.
  static constexpr int SearchFailures[] = {DosErrorPathNotFound, DosErrorAccessDenied, DosErrorReadFault,
                                           DosErrorGeneralFailure};

  struct Fault {
    std::string sRules;
    std::string sKind;  // the kind of call it hits, or "full", "alloc"
    int iAllocation = 0;
  };

  std::vector<Fault> Faults(const SweepJob& job, const RunOutcome& count) {
    std::vector<Fault> out;
    for (int k = 0; k < DosFaultCallKinds; ++k) {
      std::string kind = DosFaultCallName(static_cast<DosFaultCall>(k));
      bool search = kind == "findfirst" || kind == "findnext";
      for (uint64_t i = 1; i <= count.laCalls[k]; ++i) {
        // A search step that ends the list early with "no more files" is
        // the end of the list to anyone; a search step that fails does so
        // with an error of its own, each of which is tried.
        if (kind != "findnext") out.push_back({kind + ":" + std::to_string(i) + ":fail", kind});
        if (search) {
          for (int code : SearchFailures) {
            out.push_back({kind + ":" + std::to_string(i) + ":fail=" + std::to_string(code), kind});
          }
        }
        if (kind == "write") {
          out.push_back({"write:" + std::to_string(i) + ":short", kind});
          out.push_back({"write:" + std::to_string(i) + ":short=0", kind});
        }
      }
    }
    // The drive that is written fills up: at once, within the first block,
    // in the middle of the set and near its end.
    char letter = job.cMode == 'b' && job.Diskettes() ? 'A' : 'C';
    for (int bytes : {0, 1000, 2048, 20000, 45000}) {
      out.push_back({std::string("full:") + letter + ":" + std::to_string(bytes), "full"});
    }
    for (uint64_t i = 1; i <= count.lAllocations; ++i) out.push_back({"", "alloc", static_cast<int>(i)});
    return out;
  }

  void Sweep(const SweepJob& job) {
    RunOutcome count;
    CountRun(job, &count);
    if (HasFatalFailure()) return;
    int runs = 0;
    for (const Fault& f : Faults(job, count)) {
      SCOPED_TRACE(f.iAllocation ? "allocation " + std::to_string(f.iAllocation) + " failing" : f.sRules);
      PutTree(job);
      std::map<std::string, std::string> outside = Outside(job);
      RunOutcome run = Run(job, f.sRules, f.iAllocation);
      ++runs;
      Check(job, run, StartingImages(job), f.sKind, false);
      ExpectSameOutside(outside, Outside(job), false);
      if (HasFailure()) {
        ADD_FAILURE() << "the run's log:\n" << run.sLog;
        return;
      }
    }
    std::printf("%s: %d runs\n", job.pWhat, runs);
  }
};

TEST_F(FaultSweep, BackupToADirectory) { Sweep(SweepJobs[0]); }
TEST_F(FaultSweep, RestoreFromADirectory) { Sweep(SweepJobs[1]); }
TEST_F(FaultSweep, BackupOntoTwoDiskettes) { Sweep(SweepJobs[2]); }
TEST_F(FaultSweep, RestoreFromTwoDiskettes) { Sweep(SweepJobs[3]); }

}  // namespace
