// The crash sweep: every DOS call of a job is a point where the process is
// killed (the kill rule of the fault switch, so the points are exact and
// need no timing). After each kill the tree is checked, then the same job
// runs again to its end and the tree is checked once more: the second run
// must finish the job as if nothing had happened and leave nothing behind.
// A restore's undo, after the kill or after the run that finished the job,
// brings the books back as they were before the first run; the undo itself
// is killed at every call too and run again.
#include <gtest/gtest.h>

#include "backup/sweep_machine_test_support.h"

namespace {

class CrashSweep : public SweepTest {
 protected:
  void Sweep(const SweepJob& job) {
    RunOutcome count;
    CountRun(job, &count);
    if (HasFatalFailure()) return;
    int points = 0;
    for (int k = 0; k < DosFaultCallKinds; ++k) {
      std::string kind = DosFaultCallName(static_cast<DosFaultCall>(k));
      for (uint64_t i = 1; i <= count.laCalls[k]; ++i) {
        std::string rule = kind + ":" + std::to_string(i) + ":kill";
        SCOPED_TRACE(rule);
        PutTree(job);
        std::map<std::string, std::string> outside = Outside(job);
        RunOutcome killed = Run(job, rule);
        ++points;
        EXPECT_EQ(killed.iSignal, SIGKILL) << "status " << killed.iStatus;
        Check(job, killed, StartingImages(job), kind, true);
        ExpectSameOutside(outside, Outside(job), true);

        // What the next run finds: for a restore, the data directory as the
        // kill left it; for a backup, the same sources.
        Images found = job.cMode == 'b' ? SourcesAfterKill(StartingImages(job)) : ByDosName(Snapshot("C:\\DATA"));
        KeptList list;
        bool finishedBeforeKill =
            ReadKeptList("C:\\DATA\\" + std::string(KeptFolderName), &list) == KeptListRead && list.bFinished;
        Images afterKill = Snapshot("C:\\DATA");
        RunOutcome again = Run(job);
        EXPECT_EQ(again.iStatus, 0);
        EXPECT_FALSE(again.SawBox()) << again.sLog;
        EXPECT_TRUE(Check(job, again, found, "", false)) << "the run after the kill did not finish the job";
        ExpectSameOutside(outside, Outside(job), false);
        if (HasFailure()) {
          ADD_FAILURE() << "the killed run's log:\n" << killed.sLog << "\nthe next run's log:\n" << again.sLog;
          return;
        }
        if (job.cMode == 'r') {
          // The run again kept the books as they were before the first
          // run, unless that one had finished before the kill: then the
          // run again was a restore of its own, and kept the books as it
          // found them.
          RunOutcome undo = RunUndo();
          EXPECT_EQ(undo.iStatus, UndoDone) << undo.sLog;
          EXPECT_TRUE(finishedBeforeKill ? ExpectBooks(afterKill) : ExpectBooksAsBefore(job))
              << "undo after the run that finished the job:\n" << undo.sLog;
          ExpectUndoAfterKill(job, rule);
          if (HasFailure()) return;
        }
      }
    }
    std::printf("%s: %d crash points\n", job.pWhat, points);
    if (job.cMode == 'r') SweepUndo(job);
  }

  // A restore killed there, then its undo: the books are as they were
  // before it.
  void ExpectUndoAfterKill(const SweepJob& job, const std::string& rule) {
    PutTree(job);
    Run(job, rule);
    RunOutcome undo = RunUndo();
    EXPECT_TRUE(undo.iStatus == UndoDone || undo.iStatus == UndoFailed) << undo.sLog;
    EXPECT_TRUE(ExpectBooksAsBefore(job)) << "undo after the kill:\n" << undo.sLog;
  }

  // The undo of a whole restore, killed at every DOS call of its own, then
  // run again: the books are as they were before the restore.
  void SweepUndo(const SweepJob& job) {
    PutTree(job);
    ASSERT_EQ(Run(job).iStatus, 0);
    RunOutcome count = RunUndo();
    ASSERT_EQ(count.iStatus, UndoDone) << count.sLog;
    ASSERT_TRUE(ExpectBooksAsBefore(job));
    int points = 0;
    for (int k = 0; k < DosFaultCallKinds; ++k) {
      std::string kind = DosFaultCallName(static_cast<DosFaultCall>(k));
      for (uint64_t i = 1; i <= count.laCalls[k]; ++i) {
        std::string rule = kind + ":" + std::to_string(i) + ":kill";
        SCOPED_TRACE("undo " + rule);
        PutTree(job);
        ASSERT_EQ(Run(job).iStatus, 0);
        RunOutcome killed = RunUndo(rule);
        ++points;
        EXPECT_EQ(killed.iSignal, SIGKILL) << "status " << killed.iStatus;
        // Killed once all was back, the next one finds nothing kept.
        RunOutcome again = RunUndo();
        EXPECT_TRUE(again.iStatus == UndoDone || again.iStatus == UndoFailed) << again.sLog;
        if (!ExpectBooksAsBefore(job)) {
          ADD_FAILURE() << "the killed undo's log:\n" << killed.sLog << "\nthe next one's:\n" << again.sLog;
          return;
        }
      }
    }
    std::printf("%s, its undo: %d crash points\n", job.pWhat, points);
  }

  // A kill after the set was complete may have cleared some archive bits
  // already: the next run stores the files with the attributes they have.
  Images SourcesAfterKill(const Images& sources) {
    Images now = Snapshot("C:\\DATA");
    Images out = sources;
    for (auto& [name, image] : out) {
      if (now.count(name)) image.iAttrib = now[name].iAttrib;
    }
    return out;
  }
};

TEST_F(CrashSweep, BackupToADirectory) { Sweep(SweepJobs[0]); }
TEST_F(CrashSweep, RestoreFromADirectory) { Sweep(SweepJobs[1]); }
TEST_F(CrashSweep, BackupOntoTwoDiskettes) { Sweep(SweepJobs[2]); }
TEST_F(CrashSweep, RestoreFromTwoDiskettes) { Sweep(SweepJobs[3]); }

}  // namespace
