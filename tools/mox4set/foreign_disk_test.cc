// Which disk belongs to a set, over sets the backup engine writes: disks of
// another backup (started earlier or later, the cut between the disks at an
// entry boundary or inside an entry), a clock set back within one set, a
// set cut where an entry begins on its last disk. For each, the restore and
// the set walk behind mox4set (verify, list and extract) give the same
// verdict and the same files; a disk of another backup never gives a byte.
#include <sys/wait.h>

#include <cstdlib>
#include <deque>

#include "backup/engine_machine_test_support.h"
#include "backup/set_walk.h"
#include "backup/stream_continuity.h"
#include "common/little_endian.h"
#include "tools/mox4set/prompted_disks.h"
#include "tools/mox4set/set_extract.h"

namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The disks offered for each disk number, in turn: a rejected disk is
// followed by the next one given for its number, as an operator puts in
// another when asked again.
using DiskQueue = std::map<int, std::deque<fs::path>>;

class QueuedDisks : public SetDisks {
 public:
  explicit QueuedDisks(DiskQueue queue) : mQueue(std::move(queue)) {}
  bool OfferDisk(int n, std::string* path) override {
    auto it = mQueue.find(n);
    if (it == mQueue.end() || it->second.empty()) return false;
    size_t at = std::min(mOffered[n], it->second.size() - 1);
    *path = it->second[at].string();
    return true;
  }
  bool Rejected(int n, const std::string& why) override {
    aRejections.push_back(why);
    return ++mOffered[n] < mQueue[n].size();
  }
  std::vector<std::string> aRejections;

 private:
  DiskQueue mQueue;
  std::map<int, size_t> mOffered;
};

class ForeignDisk : public EngineTest {
 protected:
  // The company: the big file's size sets where the disks cut the stream;
  // the variant changes every byte and no size.
  void PutCompany(size_t bigSize, uint32_t variant) {
    for (const auto& e : fs::directory_iterator(Data())) fs::remove_all(e.path());
    PutFile("MOX4AAAA.DB", RandomBytes(1000, 1 + variant), AttribArchive, 2024, 2, 29, 13, 45, 30);
    PutFile("MOX4BIG.DB", RandomBytes(bigSize, 2 + variant), AttribArchive, 2023, 12, 31, 23, 59, 58);
    PutFile("MOX4EMTY.DB", "", AttribArchive, 1999, 1, 1, 0, 0, 0);
    PutFile("MOX4HIDE.DB", RandomBytes(333, 3 + variant), AttribArchive, 2010, 6, 15, 8, 30, 0);
  }

  // Backs the company up onto diskettes and keeps the disks under a name;
  // started: seconds added to every disk's start time (a set made earlier
  // or later than the others).
  std::vector<fs::path> BackUp(const std::string& name, int64_t capacity, int32_t started = 0) {
    diskCapacity_ = capacity;
    for (int d = 1; fs::exists(DiskFolder(d)); ++d) fs::remove_all(DiskFolder(d));
    InsertDisk(1);
    display_.aPrompts.clear();
    RunEngine('b', "A:\\");
    std::vector<fs::path> disks;
    for (int d = 1; fs::exists(DiskFolder(d) / VolumeFileName); ++d) {
      fs::path kept = root_ / "sets" / name / std::to_string(d);
      fs::create_directories(kept);
      fs::copy_file(DiskFolder(d) / VolumeFileName, kept / VolumeFileName);
      if (started != 0) AddToStarted(kept, started);
      disks.push_back(kept);
    }
    diskCapacity_ = 1457664;
    return disks;
  }

  static VolumeHeader HeaderOf(const fs::path& disk) {
    std::string bytes = ReadHost(disk / VolumeFileName);
    VolumeHeader h;
    ReadVolumeHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
    return h;
  }
  static void AddToStarted(const fs::path& disk, int32_t seconds) {
    fs::path file = disk / VolumeFileName;
    std::string bytes = ReadHost(file);
    uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data());
    PutLittle32(p + 9, GetLittle32(p + 9) + static_cast<uint32_t>(seconds));
    WriteHost(file, bytes);
  }

  struct Outcome {
    std::map<std::string, std::string> files;  // name: bytes
    std::vector<int> prompts;
    int foreignBoxes = 0;
    bool unexpectedEof = false;
  };

  // The restore into an empty data directory, the operator putting in the
  // disks of the queue in turn as they are asked for.
  Outcome Restore(DiskQueue queue) {
    for (const auto& e : fs::directory_iterator(Data())) fs::remove_all(e.path());
    display_.aBoxes.clear();
    display_.aPrompts.clear();
    display_.onPrompt = [this, &queue](int disk) {
      std::deque<fs::path>& q = queue[disk];
      fs::create_directories(DiskFolder(disk));
      if (!q.empty()) fs::copy_file(q.front() / VolumeFileName, DiskFolder(disk) / VolumeFileName,
                                    fs::copy_options::overwrite_existing);
      if (q.size() > 1) q.pop_front();
      InsertDisk(disk);
      return KeyWordEnter;
    };
    RunEngine('r', "A:\\");
    Outcome out;
    out.prompts = display_.aPrompts;
    out.foreignBoxes = display_.CountBoxes("This diskette is a disk of another backup");
    out.unexpectedEof = display_.SawBox("Unexpected EOF in");
    for (const auto& [name, image] : Snapshot("C:\\DATA")) out.files[name] = image.sBytes;
    return out;
  }

  // The same disks through the set walk, and extract into a folder of its
  // own.
  Outcome Walk(DiskQueue queue, SetFindings* findings) {
    fs::path into = root_ / "extracted";
    fs::remove_all(into);
    fs::create_directories(into);
    QueuedDisks disks(queue);
    ExtractVisitor extract(into.string(), {});
    *findings = WalkSet(disks, &extract);
    Outcome out;
    out.foreignBoxes = static_cast<int>(disks.aRejections.size());
    for (const auto& e : fs::directory_iterator(into)) out.files[e.path().filename().string()] = ReadHost(e.path());
    for (const std::string& p : findings->aProblems) out.unexpectedEof |= p.find("the set ends before it") != std::string::npos;
    return out;
  }

  // mox4set verify on the disks listed, in order: its exit status and text.
  std::pair<int, std::string> Verify(const std::vector<fs::path>& disks) {
    std::string command = Quote(std::string(MOX4_BINARY_DIR) + "/mox4set") + " verify";
    for (const fs::path& d : disks) command += " " + Quote(d.string());
    fs::path out = root_ / "verify.txt";
    command += " </dev/null >" + Quote(out.string()) + " 2>&1";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadHost(out)};
  }

  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> out;
    for (const auto& [name, image] : Snapshot("C:\\DATA")) out[name] = image.sBytes;
    return out;
  }
};

// Upper-case names: the restore's data directory and the extract folder
// spell them alike.
std::map<std::string, std::string> Upper(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : files) {
    std::string n = name;
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out[n] = bytes;
  }
  return out;
}

TEST_F(ForeignDisk, RestoreAndSetWalkAgreeOnWhichDiskBelongs) {
  // 100000-byte diskettes cut the big file; 151274 bytes end disk 1 exactly
  // where the entry after the big file begins.
  constexpr int64_t InsideEntry = 100000, AtBoundary = 151274;
  PutCompany(150000, 0);
  const auto wantedNew = Files();
  auto newInside = BackUp("new-inside", InsideEntry);
  auto newBoundary = BackUp("new-boundary", AtBoundary);
  ASSERT_EQ(newInside.size(), 2u);
  ASSERT_EQ(newBoundary.size(), 2u);
  ASSERT_EQ(HeaderOf(newBoundary[1]).lFirstEntry, VolumeHeaderSize);
  // Another backup of the same sizes made an hour before, and one of other
  // sizes made an hour later.
  PutCompany(150000, 7);
  auto oldInside = BackUp("old-inside", InsideEntry, -3600);
  auto oldBoundary = BackUp("old-boundary", AtBoundary, -3600);
  PutCompany(160000, 9);
  auto laterInside = BackUp("later-inside", InsideEntry, 3600);
  auto laterBoundary = BackUp("later-boundary", AtBoundary, 3600);
  ASSERT_NE(HeaderOf(laterBoundary[1]).lFirstEntry, VolumeHeaderSize);
  // The clock set back a second between the prompts of one set.
  PutCompany(150000, 0);
  auto steppedBack = BackUp("stepped-back", InsideEntry);
  AddToStarted(steppedBack[1], HeaderOf(steppedBack[0]).lStarted - HeaderOf(steppedBack[1]).lStarted - 1);
  // A three-disk set cut where the first entry of its last disk begins.
  auto cutAtLast = BackUp("cut-at-last", 65536);
  ASSERT_EQ(cutAtLast.size(), 3u);
  {
    VolumeHeader last = HeaderOf(cutAtLast[2]);
    ASSERT_GT(last.lFirstEntry, VolumeHeaderSize);
    fs::resize_file(cutAtLast[2] / VolumeFileName, static_cast<uintmax_t>(last.lFirstEntry));
  }
  auto withoutLast = wantedNew;
  withoutLast.erase("MOX4EMTY.DB");
  withoutLast.erase("MOX4HIDE.DB");

  struct Case {
    const char* what;
    std::vector<fs::path> first;    // the disks put in first, by number
    std::vector<fs::path> right;    // the disks put in when asked again
    bool foreign;                   // a disk is refused, and asked for again
    bool cut;                       // the set ends before a promised entry
    const std::map<std::string, std::string>* files;
    const char* verified;           // what verify says of the first disks
    int status;                     // verify's exit status on them
  };
  const Case cases[] = {
      {"started earlier, cut inside an entry", {newInside[0], oldInside[1]}, newInside, true, false, &wantedNew,
       "was started before disk 1: it belongs to another backup", 1},
      {"started earlier, cut at an entry boundary", {newBoundary[0], oldBoundary[1]}, newBoundary, true, false,
       &wantedNew, "was started before disk 1: it belongs to another backup", 1},
      {"started later, cut inside an entry", {newInside[0], laterInside[1]}, newInside, true, false, &wantedNew,
       "does not continue the stream of disk 1", 1},
      {"started later, cut at an entry boundary", {newBoundary[0], laterBoundary[1]}, newBoundary, true, false,
       &wantedNew, "does not continue the stream of disk 1: its first entry begins at offset 78", 1},
      {"the clock set back within the set", steppedBack, steppedBack, false, false, &wantedNew,
       "note: disk 2 was started", 0},
      {"cut where the last disk's first entry begins", cutAtLast, cutAtLast, false, true, &withoutLast,
       "says an entry begins at offset", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskQueue queue;
    for (size_t k = 0; k < c.first.size(); ++k) {
      queue[static_cast<int>(k + 1)].push_back(c.first[k]);
      if (c.right[k] != c.first[k]) queue[static_cast<int>(k + 1)].push_back(c.right[k]);
    }
    Outcome restored = Restore(queue);
    EXPECT_EQ(restored.foreignBoxes, c.foreign ? 1 : 0);
    EXPECT_EQ(restored.unexpectedEof, c.cut);
    std::vector<int> prompts;
    for (size_t k = 1; k <= c.first.size(); ++k) {
      prompts.push_back(static_cast<int>(k));
      if (c.first[k - 1] != c.right[k - 1]) prompts.push_back(static_cast<int>(k));
    }
    EXPECT_EQ(restored.prompts, prompts);
    EXPECT_TRUE(Upper(restored.files) == *c.files);

    SetFindings findings;
    Outcome walked = Walk(queue, &findings);
    EXPECT_EQ(walked.foreignBoxes, c.foreign ? 1 : 0);
    EXPECT_EQ(walked.unexpectedEof, c.cut);
    EXPECT_TRUE(Upper(walked.files) == *c.files);
    EXPECT_EQ(findings.bSound, !c.cut);

    auto [status, text] = Verify(c.first);
    EXPECT_EQ(status, c.status) << text;
    EXPECT_NE(text.find(c.verified), std::string::npos) << text;
  }
}

// A disk of another backup given once with no other in its place: the set
// ends before it, and nothing of it reaches a file; the file that runs
// onto it is cut short, and the files before it are whole.
TEST_F(ForeignDisk, AForeignDiskGivesNoByte) {
  PutCompany(150000, 0);
  auto fresh = BackUp("new", 100000);
  PutCompany(150000, 7);
  auto old = BackUp("old", 100000, -3600);
  SetFindings findings;
  Outcome walked = Walk({{1, {fresh[0]}}, {2, {old[1]}}}, &findings);
  EXPECT_FALSE(findings.bSound);
  EXPECT_FALSE(findings.bComplete);
  ASSERT_EQ(findings.aEntries.size(), 2u);
  EXPECT_EQ(findings.aEntries[1].eVerdict, EntryCutShort);
  EXPECT_EQ(walked.files.size(), 1u);
  EXPECT_EQ(walked.files.count("MOX4AAAA.DB"), 1u);
}

// A disk that holds only its header but says an entry begins at 78 was cut
// there: the restore says so as for a stream cut inside a header, and the
// walk finds the set cut.
TEST_F(ForeignDisk, AHeaderAloneThatPromisesAnEntryIsACutSet) {
  VolumeHeader h = MakeProvisionalHeader(1, 1700000000, 'Y');
  h.lFirstEntry = VolumeHeaderSize;
  uint8_t bytes[VolumeHeaderSize];
  WriteVolumeHeader(h, bytes);
  WriteHost(root_ / "c" / "SAVE" / VolumeFileName, std::string(reinterpret_cast<char*>(bytes), VolumeHeaderSize));
  RunEngine('r', "C:\\SAVE");
  EXPECT_TRUE(display_.SawBox(" Unexpected EOF in C:\\SAVE\\KOP4BACK.@@@ "));
  SetFindings findings = VerifySet({(root_ / "c" / "SAVE").string()});
  EXPECT_FALSE(findings.bSound);
  std::string problems;
  for (const std::string& p : findings.aProblems) problems += p + "\n";
  EXPECT_NE(problems.find("says an entry begins at offset 78, but the set ends before it"), std::string::npos)
      << problems;
}

// mox4set --prompt: a disk of another backup is named, with why, and the
// disk is asked for again, as the restore asks.
TEST_F(ForeignDisk, ThePromptAsksAgainForADiskOfAnotherBackup) {
  PutCompany(150000, 0);
  auto fresh = BackUp("new", 100000);
  PutCompany(150000, 7);
  auto old = BackUp("old", 100000, -3600);
  fs::path drive = root_ / "drive";
  fs::create_directories(drive);
  std::vector<std::string> asked;
  PromptedDisks disks(drive.string(), [&](const std::string& text) {
    asked.push_back(text);
    int disk = std::atoi(text.c_str() + text.rfind("Insert disk ") + 12);
    const fs::path& from = disk == 1 ? fresh[0] : asked.size() == 2 ? old[1] : fresh[1];
    fs::copy_file(from / VolumeFileName, drive / VolumeFileName, fs::copy_options::overwrite_existing);
    return true;
  });
  SetFindings f = WalkSet(disks, nullptr);
  EXPECT_TRUE(f.bSound);
  ASSERT_EQ(asked.size(), 3u) << ::testing::PrintToString(asked);
  EXPECT_EQ(asked[1], "Insert disk 2 and press Enter");
  EXPECT_EQ(asked[2].find("disk 2 (" + drive.string() + ") was started before disk 1: it belongs to another backup"), 0u)
      << asked[2];
  EXPECT_NE(asked[2].find("\nInsert disk 2 and press Enter"), std::string::npos) << asked[2];
}

}  // namespace
