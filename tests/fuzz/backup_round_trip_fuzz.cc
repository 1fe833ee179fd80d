// The backup run on a data directory made from a compact description, to
// diskettes of any capacity (with hidden files on the first) or to a
// directory of a fixed drive, under DOS faults from the start of the run,
// while the operator puts an earlier disk of the run back at a later
// prompt and other programs change the data files under the run: a file
// vanishes, grows or shrinks after the listing, cannot be opened, or is a
// company database another program keeps busy.
// When the backup reports success (it ends normally and shows no box but
// its warning before diskettes, its prompts, before diskettes its no-files
// message, and the boxes of files it leaves out), its set read back through
// the stream reader holds exactly the company data files (mox4*.db, in the
// order of the directory search) that the run did not say it left out,
// each with its bytes, attributes, date and time as the run found them,
// every disk has its number, version and first-entry offset, and only the
// last says it is last; the files backed up lose their archive bit, and
// every file that another program took away or kept busy was named as
// left out. When it reports a failure the data files are as they were (the
// archive bit aside, and as the other programs left them), and a fixed
// target keeps the set it held before when the run stops (or a whole new
// one, when only the flush after putting it in place failed) or does not
// start. Either way nothing is written outside the target, no partial set
// stays beside a fixed target's volume file, hidden files on a diskette
// survive its erasure, and a disk of the run put back is never erased
// (unless a fault rule makes its volume file look absent).
//
// Input, byte by byte (missing bytes read as 0):
//   flags        1 fixed target (E:\SAVE\, holding a set before), 2 hidden
//                and system files on the first diskette, 8 the set before
//                read-only
//   capacity     16 bits: diskette capacity 8192 + 64 x this (0: 1.44 MB)
//   count        files of the data directory (modulo 10), each:
//     name       an index into Names
//     kind       1 a 16-bit size, 2 a 16-bit size in 24-byte units, 4 a
//                directory
//     size       8 or 16 bits
//     attributes 8 bits (read-only, hidden, system, archive kept)
//     time       days since 1980 (16 bits), two-second steps (16 bits)
//     seed       of the file's contents
//   faults       count (modulo 4), each: call, N, action
//   events       count (modulo 8), each: what (modulo 8), which, how:
//     0          at the prompt for disk 2 + which % 8, disk 1 + how % (that
//                - 1) is put in first
//     1, 2, 3    data file which % files vanishes, grows or shrinks by an
//                amount from how >> 2, before (how & 3) its status,
//                its open (1 and 2: the status and the open are one look-up
//                of the name) or its first read
//     4          data file which % files cannot be opened
//     5, 6       data file which % files is a company database (seed: how),
//                with 6 kept busy by another program
//     7          nothing
//                (a file takes the first change named for it)
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/engine_state.h"
#include "backup/entry_header.h"
#include "backup/set_checksum.h"
#include "backup/stream_reader.h"
#include "backup/volume_header.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"
#include "platform/record_manager/file_hold.h"
#include "screen/resource_file.h"
#include "screen/video.h"
#include "tests/fuzz/fuzz_inputs.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxFiles = 10;
constexpr int MaxDisks = 60;
constexpr uint16_t WordEnter = 0x1C0D;
constexpr uint16_t WordEsc = 0x011B;
constexpr int64_t Seconds1980 = 315532800;

// Company data files in several spellings, files the pattern leaves out,
// and a directory that matches it.
const char* const Names[] = {"MOX4A.DB", "mox4b.db", "MOX4GNRL.DB", "Mox4Cust.Db", "MOX4.DB",  "MOX4LONGERNAME.DB",
                             "OTHER.DB", "MOX4X.TXT", "MOX4_1.DB",  "MOX4Z.DB",    "mox4c.DB", "MOX4.DBX"};
constexpr int NameCount = sizeof Names / sizeof Names[0];

struct SourceFile {
  std::string sName;
  std::string sBytes;
  uint16_t iAttrib = 0;
  uint16_t iDate = 0, iTime = 0;
  bool bDirectory = false;
  bool bDatabase = false;  // a record-manager (SQLite) file
  bool bBusy = false;      // kept busy by another program through the run
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool Matches(const SourceFile& f) {
  std::string u = Upper(f.sName);
  return !f.bDirectory && u.rfind("MOX4", 0) == 0 && u.size() >= 3 && u.compare(u.size() - 3, 3, ".DB") == 0;
}

// The DOS path the run names a data file by, as its texts show it.
std::string ShownPath(const SourceFile& f) { return "C:\\DATA\\" + Upper(f.sName); }

std::string Pattern(size_t n, uint8_t seed) {
  FuzzRandom random(seed + 1u);
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((seed & 1) ? random.Next() : seed + i / 5);
  return out;
}

// The bytes of a small company database: one table of a few rows, made
// once for each of eight seeds.
const std::string& DatabaseBytes(uint8_t seed) {
  static std::map<int, std::string> made;
  int key = seed % 8;
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::string path = FuzzDirectory("database") + "/made.db";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) FuzzHostFailure("cannot make a database at " + path);
  std::string sql = "CREATE TABLE ledger(id INTEGER PRIMARY KEY, text TEXT);";
  for (int i = 0; i < key * 40; ++i) sql += "INSERT INTO ledger(text) VALUES('" + std::string(1 + i % 70, 'a' + key) + "');";
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) FuzzHostFailure("cannot fill " + path);
  sqlite3_close(db);
  return made[key] = ReadHostFile(path);
}

// The first bytes of every SQLite database, its terminator included.
constexpr char SqliteHeader[16] = "SQLite format 3";

// What another program does to a data file under the run, and when.
enum class Change : uint8_t { None, Vanish, Grow, Shrink, Unreadable };
enum Moment { BeforeFirstStatus, BeforeSecondStatus, BeforeOpen, BeforeFirstRead };

struct FileWatch {
  Change eChange = Change::None;
  int iMoment = BeforeFirstStatus;
  int iAmount = 0;
  bool bChanged = false;  // the change was made
  bool bGone = false;     // the file is no more
  int iStatuses = 0;      // the run's questions about it so far (its status, its open)
  bool bCopied = false;   // its open found it
  SourceFile sCopied;     // as its open found it: what the set must hold
  SourceFile sNow;        // as the other programs left it
  bool bSaidMissing = false, bSaidNotOpened = false, bSaidBusy = false;
  bool SaidLeftOut() const { return bSaidMissing || bSaidNotOpened || bSaidBusy; }
};

// The other programs: told of every DOS call of the run, they change the
// data files at the moments the input names, with host calls (which the
// fault rules do not count), and follow which file the run is at.
struct RunWatch {
  std::string sDataDir;  // on the host
  std::vector<SourceFile>* pFiles = nullptr;
  std::vector<FileWatch> aWatch;
  int iCurrent = -1;  // the file between its first status and the next search step
  bool bOpened = false, bRead = false;
  std::map<std::string, uint64_t> aCounts;  // the run's calls of each kind so far

  int FileOf(const char* path) const {
    std::string p = Upper(path);
    for (size_t i = 0; i < pFiles->size(); ++i) {
      if (!(*pFiles)[i].bDirectory && Upper((*pFiles)[i].sName) == p.substr(p.rfind('\\') + 1) &&
          p.rfind("C:\\DATA\\", 0) == 0 && p.rfind('\\') == 7) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // The file as it stands on the host now.
  void Look(int i, SourceFile& out) const {
    out = (*pFiles)[i];
    struct stat st;
    std::string host = sDataDir + "/" + out.sName;
    if (stat(host.c_str(), &st) != 0) return;
    out.sBytes = ReadHostFile(host);
    DosPackDateTime(st.st_mtim.tv_sec, &out.iDate, &out.iTime);
  }

  void Apply(int i, int moment) {
    FileWatch& f = aWatch[i];
    if (f.eChange == Change::None || f.bChanged) return;
    if (f.eChange == Change::Unreadable) {
      if (moment != BeforeOpen) return;
      DosFailNthCall(DosFaultCall::Open, 1, 1 + f.iAmount % 5);
      f.bChanged = true;
      return;
    }
    if (moment != f.iMoment) return;
    f.bChanged = true;
    std::string host = sDataDir + "/" + (*pFiles)[i].sName;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return;
    if (f.eChange == Change::Vanish) {
      if (unlink(host.c_str()) != 0) FuzzHostFailure("cannot remove " + host);
      f.bGone = true;
      return;
    }
    if (f.eChange == Change::Grow) {
      std::string more = Pattern(1 + static_cast<size_t>(f.iAmount) * 331, static_cast<uint8_t>(f.iAmount));
      FILE* out = std::fopen(host.c_str(), "ab");
      bool ok = out != nullptr && std::fwrite(more.data(), 1, more.size(), out) == more.size();
      if (out != nullptr && std::fclose(out) != 0) ok = false;
      if (!ok) FuzzHostFailure("cannot add to " + host);
    } else if (st.st_size > 0 && truncate(host.c_str(), st.st_size * f.iAmount / 64) != 0) {
      FuzzHostFailure("cannot cut " + host);
    }
    // The other program's write gives the file a later time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 2 * (1 + f.iAmount % 50), 0}};
    if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) FuzzHostFailure("cannot date " + host);
    Look(i, f.sNow);
  }

  // By the run's next step after a file that vanished before its first
  // status (the next file, the next search step or the end of the set), the
  // file is named missing on the screen.
  void NoteMissing() {
    if (iCurrent >= 0 && aWatch[iCurrent].bGone && aWatch[iCurrent].iStatuses == 1 &&
        ScreenHolds(("Missing: " + ShownPath((*pFiles)[iCurrent]) + " ").c_str())) {
      aWatch[iCurrent].bSaidMissing = true;
    }
  }

  void Call(const std::string& call, const char* path) {
    ++aCounts[call];
    NoteMissing();
    if (call == "status") {
      int i = FileOf(path);
      if (i < 0) return;
      FileWatch& f = aWatch[i];
      ++f.iStatuses;
      if (f.iStatuses == 1) {
        iCurrent = i;
        bOpened = bRead = false;
        Apply(i, BeforeFirstStatus);
      }
      return;
    }
    if (call == "findnext" || call == "findfirst") {
      iCurrent = -1;
      return;
    }
    if (iCurrent < 0) return;
    if (call == "open" && aWatch[iCurrent].iStatuses == 1 && !bOpened) {
      // The run asks for a file's status and opens it in one look-up of
      // its name, made after this: the set holds the file as it is now.
      bOpened = true;
      FileWatch& f = aWatch[iCurrent];
      ++f.iStatuses;
      Apply(iCurrent, BeforeSecondStatus);
      Apply(iCurrent, BeforeOpen);
      f.bCopied = !f.bGone;
      if (f.bCopied) Look(iCurrent, f.sCopied);
    } else if (call == "read" && bOpened && !bRead) {
      bRead = true;
      Apply(iCurrent, BeforeFirstRead);
    }
  }
};

void OnDosCall(const char* call, const char* path, void* context) { static_cast<RunWatch*>(context)->Call(call, path); }

// The operator: a prompt for diskette n gets an empty folder (the first
// one with its hidden files) and Enter, or first the folder of an earlier
// disk of the run where the input says so; boxes get Enter and are noted.
class BackupOperator final : public FuzzOperator {
 public:
  BackupOperator(std::string root, int64_t capacity, RunWatch& watch, std::map<int, int> putBack, std::string rules)
      : FuzzOperator("the backup keeps waiting", 400),
        sRoot(std::move(root)),
        lCapacity(capacity),
        rWatch(watch),
        aPutBack(std::move(putBack)),
        sRules(std::move(rules)),
        bFaults(!sRules.empty()) {
    Insert(1);
  }

  void Insert(int disk) {
    DriveMapping c{'C', sRoot + "/c"};
    DriveMapping a{'A', sRoot + "/disk" + std::to_string(disk), lCapacity};
    DriveMapping e{'E', sRoot + "/e"};
    DriveMapping s{'S', MOX4_PROGRAM_DIR};
    SetDriveTable({c, a, e, s});
  }

  int iBoxes = 0;
  bool bNoFiles = false;  // a fixed target then gets no set at all
  bool bNoSpace = false;
  bool bRefused = false;
  int iLastDisk = 0;
  int iPutBack = 0;  // disks put back and kept

  // The run is over: a disk put back since the last wait went unnoticed.
  void RunOver() {
    if (iAwaiting == 0) return;
    if (!OpenFailsAsMissing(iOpensAtPutBack + 1)) FuzzFault("a disk of the run put back was taken for a new one");
    bLostPutBack = true;
    iAwaiting = 0;
  }
  bool bLostPutBack = false;  // one was erased, as a fault rule left the run no way to know it

 private:
  void Answer() override {
    int disk = 0;
    bool prompt = ScreenHolds("Insert backup disk number ", &disk);
    if (iAwaiting != 0) {
      // An earlier disk of the run was put in: the run must say so and ask
      // again (without a word only when a fault kept the message from it).
      // A disk whose volume file cannot be read is kept as well. Only an
      // open of it that fails as if there were no such file lets it go.
      int found = 0;
      if (ScreenHolds("This diskette is disk ", &found)) {
        // Once a disk put back was erased, its folder holds the disk the run
        // wrote there instead.
        if (found != iAwaiting && !(bLostPutBack && found >= 1 && found < iAwaitingFor)) {
          FuzzFault("a disk put back is named as another", std::to_string(found));
        }
        ++iPutBack;
      } else if (ScreenHolds("The diskette in this drive cannot be read.")) {
        ++iPutBack;
      } else if (prompt && disk == iAwaitingFor && bFaults) {
        // The message could not be read.
      } else if (OpenFailsAsMissing(iOpensAtPutBack + 1)) {
        bLostPutBack = true;
      } else {
        FuzzFault("a disk of the run put back was taken for a new one", ScreenDumpText());
      }
      iAwaiting = 0;
      if (!prompt) {
        InputPushKey(WordEnter);
        return;
      }
    }
    if (!prompt) {
      if (ScreenHolds("No files were found")) {
        bNoFiles = true;
      } else if (ScreenHolds("There is not enough free space")) {
        bNoSpace = true;
        ++iBoxes;
      } else if (ScreenHolds("This diskette is disk ")) {
        FuzzFault("a new diskette was taken for a disk of the run", ScreenDumpText());
      } else if (!ScreenHolds("The backup diskettes are erased") && !NotesLeftOut()) {
        ++iBoxes;
      }
      InputPushKey(WordEnter);
      return;
    }
    if (disk > MaxDisks) {
      bRefused = true;
      InputPushKey(WordEsc);
      return;
    }
    auto back = aPutBack.find(disk);
    if (back != aPutBack.end() && back->second < disk) {
      iAwaiting = back->second;
      iAwaitingFor = disk;
      iOpensAtPutBack = rWatch.aCounts["open"];
      aPutBack.erase(back);
      Insert(iAwaiting);
      InputPushKey(WordEnter);
      return;
    }
    iLastDisk = disk;
    MakeHostDirectory(sRoot + "/disk" + std::to_string(disk));
    Insert(disk);
    InputPushKey(WordEnter);
  }

  // Whether the rules make the run's nth open fail as if the file were not
  // there (no such file or path, or access refused as to a directory).
  bool OpenFailsAsMissing(uint64_t nth) const {
    size_t at = 0;
    while (at < sRules.size()) {
      size_t end = sRules.find(';', at);
      std::string rule = sRules.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? sRules.size() : end + 1;
      if (rule.rfind("open:", 0) != 0 || std::strtoull(rule.c_str() + 5, nullptr, 10) != nth) continue;
      size_t eq = rule.find('=');
      int code = eq == std::string::npos ? DosErrorFileNotFound : std::atoi(rule.c_str() + eq + 1);
      if (code == DosErrorFileNotFound || code == DosErrorPathNotFound || code == DosErrorAccessDenied) return true;
    }
    return false;
  }

  // A box that names a data file left out: noted against the file.
  bool NotesLeftOut() {
    bool busy = ScreenHolds("Another program kept the data file ");
    bool notOpened = ScreenHolds("Can Not Open C:\\DATA\\");
    if (!busy && !notOpened) return false;
    for (size_t i = 0; i < rWatch.pFiles->size(); ++i) {
      const SourceFile& f = (*rWatch.pFiles)[i];
      if (f.bDirectory) continue;
      if (notOpened && ScreenHolds(("Can Not Open " + ShownPath(f) + " ").c_str())) rWatch.aWatch[i].bSaidNotOpened = true;
      if (busy && ScreenHolds((ShownPath(f) + " ").c_str())) rWatch.aWatch[i].bSaidBusy = true;
    }
    return true;
  }

  std::string sRoot;
  int64_t lCapacity;
  RunWatch& rWatch;
  std::map<int, int> aPutBack;  // at the prompt for disk n, disk k first
  std::string sRules;
  bool bFaults;
  uint64_t iOpensAtPutBack = 0;
  int iAwaiting = 0;     // the disk just put back
  int iAwaitingFor = 0;  // at the prompt for this one
};
// The set read back from host files, disk after disk.
struct SetSource {
  std::vector<std::string> aPaths;  // volume file of disk 1, 2, ...
  size_t iDisk = 0;
  FILE* pFile = nullptr;
  std::vector<VolumeHeader> aHeaders;

  bool Open(size_t disk) {
    if (pFile != nullptr) std::fclose(pFile);
    pFile = disk < aPaths.size() ? std::fopen(aPaths[disk].c_str(), "rb") : nullptr;
    if (pFile == nullptr) return false;
    uint8_t bytes[VolumeHeaderSize];
    int got = static_cast<int>(std::fread(bytes, 1, VolumeHeaderSize, pFile));
    VolumeHeader header;
    if (CheckVolumeHeader(bytes, got, static_cast<int>(disk) + 1, &header) != VolumeOk) return false;
    aHeaders.push_back(header);
    iDisk = disk;
    return true;
  }
  ~SetSource() {
    if (pFile != nullptr) std::fclose(pFile);
  }
};

int ReadSetVolume(void* context, uint8_t* into, int n) {
  return static_cast<int>(std::fread(into, 1, static_cast<size_t>(n), static_cast<SetSource*>(context)->pFile));
}

int ChangeSetVolume(void* context, VolumeHeader* header) {
  SetSource* source = static_cast<SetSource*>(context);
  if (!source->Open(source->iDisk + 1)) return StreamDiskFailed;
  *header = source->aHeaders.back();
  return 0;
}

struct SetEntry {
  EntryHeader sHeader;
  std::string sBytes;
  int64_t lStreamStart = 0;
};

// Reads the whole set; false with the reason when it cannot be read.
bool ReadSet(SetSource& source, std::vector<SetEntry>& entries, std::string& why) {
  if (!source.Open(0)) {
    why = "disk 1 does not open";
    return false;
  }
  static std::vector<uint8_t> buffer(TransferBufferSize);
  StreamReader reader;
  StartStream(&reader, buffer.data(), TransferBufferSize, source.aHeaders[0], VolumeSource{&ReadSetVolume, &ChangeSetVolume, &source});
  for (;;) {
    SetEntry entry;
    int result = TakeEntryHeader(&reader, &entry.sHeader);
    if (result == EntrySetComplete) return true;
    if (result != EntryReadOk) {
      why = "entry header: " + std::to_string(result);
      return false;
    }
    int64_t remaining = EntryDataLength(entry.sHeader);
    uint16_t sum = 0;
    while (remaining > 0) {
      const uint8_t* data = nullptr;
      int count = 0;
      result = NextDataPiece(&reader, remaining, &data, &count);
      if (result != EntryReadOk) {
        why = "data of " + std::string(entry.sHeader.caName) + ": " + std::to_string(result);
        return false;
      }
      entry.sBytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
      sum = AddToChecksum(sum, data, static_cast<size_t>(count));
      ConsumeStream(&reader, count);
      remaining -= count;
    }
    if (!IsDirectoryEntry(entry.sHeader)) {
      uint16_t stored = 0;
      if (TakeChecksum(&reader, &stored) != EntryReadOk || stored != sum) {
        why = "checksum of " + std::string(entry.sHeader.caName);
        return false;
      }
    }
    entries.push_back(std::move(entry));
  }
}

void SourceTimes(const SourceFile& f, uint16_t& date, uint16_t& time, uint16_t& attrib) {
  std::string path = "C:\\DATA\\" + f.sName;
  int handle = -1;
  date = time = attrib = 0;
  if (DosOpen(path.c_str(), DosAccessRead, &handle) == DosOk) {
    DosGetFileTime(handle, &date, &time);
    DosClose(handle);
  }
  DosGetAttributes(path.c_str(), &attrib);
}

// A file the set should hold: as the run found it, and whether it is still
// there to have lost its archive bit.
struct Expected {
  SourceFile sFile;
  bool bStillThere = true;
};

// A set written whole: read back through the stream reader, it holds the
// expected files in order with their bytes, attributes, date and time, its
// disks are numbered in turn with their first-entry offsets, and only the
// last says it is last (mayLack: a file may be missing without a word, as
// when a fault kept its box from the screen); the files backed up have
// lost their archive bit when the run finished.
void VerifySet(const std::string& root, bool fixed, int disks, std::vector<Expected> expected, bool archiveCleared,
               bool mayLack) {
  SetSource source;
  for (int k = 1; k <= disks; ++k) {
    source.aPaths.push_back(fixed ? root + "/e/SAVE/" + VolumeFileName
                                  : root + "/disk" + std::to_string(k) + "/" + VolumeFileName);
  }
  std::vector<SetEntry> entries;
  std::string why;
  if (!ReadSet(source, entries, why)) FuzzFault("a set in place cannot be read back", why);
  if (source.aHeaders.size() != static_cast<size_t>(disks)) {
    FuzzFault("the set does not end on the last disk written",
              std::to_string(source.aHeaders.size()) + " of " + std::to_string(disks));
  }
  for (size_t k = 0; k < source.aHeaders.size(); ++k) {
    if (source.aHeaders[k].cLastDisk != (k + 1 == source.aHeaders.size() ? 'Y' : 'N')) {
      FuzzFault("a disk's last-disk flag is wrong", std::to_string(k + 1));
    }
  }
  std::sort(expected.begin(), expected.end(),
            [](const Expected& a, const Expected& b) { return Upper(a.sFile.sName) < Upper(b.sFile.sName); });
  if (mayLack) {
    std::vector<Expected> stored;
    size_t next = 0;
    for (const SetEntry& e : entries) {
      while (next < expected.size() && Upper(expected[next].sFile.sName) != e.sHeader.caName) ++next;
      if (next == expected.size()) FuzzFault("the set holds a file out of its order or left out", e.sHeader.caName);
      stored.push_back(expected[next++]);
    }
    expected = stored;
  }
  if (entries.size() != expected.size()) {
    std::string names;
    for (const SetEntry& e : entries) names += std::string(" ") + e.sHeader.caName;
    FuzzFault("the set does not hold exactly the data files backed up",
              std::to_string(entries.size()) + " of " + std::to_string(expected.size()) + ":" + names);
  }
  // Where each entry begins, disk by disk, for the first-entry offsets.
  std::vector<int32_t> firstEntry(source.aHeaders.size(), 0);
  {
    std::vector<int64_t> diskStart;  // stream position of each disk's first byte
    int64_t at = 0;
    for (const std::string& path : source.aPaths) {
      diskStart.push_back(at);
      at += static_cast<int64_t>(fs::file_size(path)) - VolumeHeaderSize;
    }
    int64_t position = 0;
    for (const SetEntry& e : entries) {
      for (size_t k = diskStart.size(); k-- > 0;) {
        if (position >= diskStart[k]) {
          if (firstEntry[k] == 0) firstEntry[k] = static_cast<int32_t>(VolumeHeaderSize + position - diskStart[k]);
          break;
        }
      }
      position += EntryHeaderSize + EntryDataLength(e.sHeader) + EntryChecksumLength(e.sHeader);
    }
  }
  for (size_t k = 0; k < source.aHeaders.size(); ++k) {
    if (source.aHeaders[k].lFirstEntry != firstEntry[k]) FuzzFault("a disk's first-entry offset is wrong", std::to_string(k + 1));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const SourceFile& f = expected[i].sFile;
    const EntryHeader& h = entries[i].sHeader;
    uint16_t date = 0, time = 0;
    DosPackDateTime(ModifiedSeconds(h), &date, &time);
    if (Upper(f.sName) != h.caName || entries[i].sBytes != f.sBytes || h.iAttrib != f.iAttrib || date != f.iDate ||
        time != f.iTime || h.sStatus.lSize != static_cast<int32_t>(f.sBytes.size())) {
      FuzzFault("an entry of the set is not its file", f.sName + " as " + h.caName);
    }
    if (!archiveCleared || !expected[i].bStillThere) continue;
    SourceFile now = f;
    SourceTimes(f, now.iDate, now.iTime, now.iAttrib);
    if (now.iAttrib != (f.iAttrib & ~AttribArchive)) FuzzFault("a file backed up kept its archive bit or lost another", f.sName);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint8_t flags = in.Byte();
  bool fixed = flags & 1;
  uint16_t capacityWord = in.Word();
  int64_t capacity = capacityWord == 0 ? 1457664 : 8192 + int64_t{capacityWord} * 64;
  std::vector<SourceFile> files;
  std::map<std::string, bool> taken;
  int count = in.Byte() % MaxFiles;
  for (int i = 0; i < count; ++i) {
    SourceFile f;
    f.sName = Names[in.Byte() % NameCount];
    uint8_t kind = in.Byte();
    size_t n = (kind & 3) ? in.Word() : in.Byte();
    if (kind & 2) n *= 24;
    f.bDirectory = kind & 4;
    f.iAttrib = in.Byte() & (AttribReadOnly | AttribHidden | AttribSystem | AttribArchive);
    int64_t seconds = Seconds1980 + int64_t{in.Word() % 21000} * 86400 + int64_t{in.Word()} * 2;
    DosPackDateTime(seconds, &f.iDate, &f.iTime);
    f.sBytes = f.bDirectory ? "" : Pattern(n, in.Byte());
    if (taken[Upper(f.sName)]) continue;  // one file of a name, whatever its case
    taken[Upper(f.sName)] = true;
    files.push_back(f);
  }
  std::string rules = DescribedFaultRules(in, fixed ? 'E' : 'A');
  // What the operator and the other programs do during the run.
  std::map<int, int> putBack;
  std::vector<FileWatch> watch(files.size());
  int events = in.Byte() % 8;
  for (int e = 0; e < events; ++e) {
    uint8_t what = in.Byte() % 8, which = in.Byte(), how = in.Byte();
    if (what == 0) {
      int disk = 2 + which % 8;
      putBack.emplace(disk, 1 + how % (disk - 1));
      continue;
    }
    if (files.empty()) continue;
    size_t i = which % files.size();
    SourceFile& f = files[i];
    if (f.bDirectory) continue;
    if (what <= 4) {
      if (watch[i].eChange != Change::None) continue;
      static const Change Changes[] = {Change::None, Change::Vanish, Change::Grow, Change::Shrink, Change::Unreadable};
      watch[i].eChange = Changes[what];
      watch[i].iMoment = how & 3;
      watch[i].iAmount = how >> 2;
    } else if (what <= 6) {
      f.bDatabase = true;
      f.bBusy = f.bBusy || what == 6;
      f.sBytes = DatabaseBytes(how);
    }
  }

  std::string root = FuzzDirectory("backup");
  MakeHostDirectory(root + "/c/DATA");
  MakeHostDirectory(root + "/e/SAVE");
  const std::string oldSet = "the set before";
  if (fixed) WriteHostFile(root + "/e/SAVE/" + VolumeFileName, oldSet);
  MakeHostDirectory(root + "/disk1");

  StartFuzzMachine();
  DosClearFaults();
  DosCloseAll();
  // A file another program keeps busy is given up at once.
  SetRecordFileBusyWait(0);
  RunWatch run;
  run.sDataDir = root + "/c/DATA";
  run.aWatch = watch;
  BackupOperator person(root, capacity, run, putBack, rules);
  if (OpenResourceFile("S:\\Mox4Scr.dat") != 0) FuzzFault("no screen resources");
  if (fixed && (flags & 8)) DosSetAttributes((std::string("E:\\SAVE\\") + VolumeFileName).c_str(), AttribReadOnly);
  for (const SourceFile& f : files) {
    std::string path = "C:\\DATA\\" + f.sName;
    if (f.bDirectory) {
      DosMakeDirectory(path.c_str());
      continue;
    }
    int handle = -1;
    if (DosCreate(path.c_str(), 0, &handle) != DosOk) FuzzFault("no data file", f.sName);
    uint32_t written = 0;
    DosWrite(handle, f.sBytes.data(), static_cast<uint32_t>(f.sBytes.size()), &written);
    DosSetFileTime(handle, f.iDate, f.iTime);
    DosClose(handle);
    DosSetAttributes(path.c_str(), f.iAttrib);
  }
  // Hidden and system files on the first diskette, which its erasure keeps.
  bool hiddenOnDisk = (flags & 2) && !fixed;
  if (hiddenOnDisk) {
    for (const char* name : {"A:\\LABEL.SYS", "A:\\SECRET.TXT"}) {
      int handle = -1;
      if (DosCreate(name, 0, &handle) != DosOk) FuzzFault("no hidden file on the diskette");
      uint32_t written = 0;
      DosWrite(handle, name, static_cast<uint32_t>(std::strlen(name)), &written);
      DosClose(handle);
      DosSetAttributes(name, name[3] == 'L' ? AttribSystem : AttribHidden);
    }
  }
  // What the data directory shows before the run, as the search gives it.
  std::vector<SourceFile> before;
  for (const SourceFile& f : files) {
    SourceFile seen = f;
    SourceTimes(f, seen.iDate, seen.iTime, seen.iAttrib);
    before.push_back(seen);
  }
  run.pFiles = &before;
  for (size_t i = 0; i < before.size(); ++i) run.aWatch[i].sNow = before[i];
  // The other program's write transaction on each busy database.
  std::vector<sqlite3*> holders;
  for (SourceFile& f : before) {
    if (!f.bBusy) continue;
    sqlite3* db = nullptr;
    std::string host = run.sDataDir + "/" + f.sName;
    if (sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      FuzzHostFailure("cannot keep " + host + " busy: " + sqlite3_errmsg(db));
    }
    holders.push_back(db);
  }

  static std::vector<uint8_t> buffer(TransferBufferSize);
  bool ended = false;
  int status = 0;
  if (StartEngineRun('b', fixed ? "E:\\SAVE\\" : "A:\\", buffer.data()) != 0) FuzzFault("the drive text is refused");
  static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "faults: %s\n", rules.c_str());
  std::string error;
  if (!rules.empty() && !DosSetFaults(rules, error)) FuzzFault("a fault rule is refused", error);
  DosSetCallHook(&OnDosCall, &run);
  try {
    RunBackup("C:\\DATA");
  } catch (const FuzzExit& e) {
    ended = true;
    status = e.iStatus;
  }
  DosSetCallHook(nullptr, nullptr);
  person.RunOver();
  DosClearFaults();
  DosCloseAll();
  for (sqlite3* db : holders) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  gEngineState.pTransferBuffer = nullptr;
  if (trace) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      std::fprintf(stderr, "%s %jd\n", e.path().c_str(), e.is_regular_file() ? static_cast<intmax_t>(e.file_size()) : -1);
    }
  }
  if (ended && status == 0) FuzzFault("the backup ended the process with status 0");
  int disks = fixed ? 1 : person.iLastDisk;
  bool success = !ended && person.iBoxes == 0 && !person.bRefused && !(fixed && person.bNoFiles) && !person.bLostPutBack;
  // Fault rules reach the screen-resource file too, and a message that
  // cannot be read shows no box: a fixed target that still holds the set
  // before got no new one.
  if (success && fixed && ReadHostFile(root + "/e/SAVE/" + VolumeFileName) == oldSet) {
    if (rules.empty()) FuzzFault("a backup reported as done left the set before in place");
    success = false;
  }

  // Nothing outside the data directory, the target and the diskettes.
  ForEachHostEntry(root, [&](const HostEntry& e) {
    const std::string& rel = e.sPath;
    if (rel == "c" || rel == "c/DATA" || rel.rfind("c/DATA/", 0) == 0 || rel == "e" || rel == "e/SAVE") return;
    if (rel == std::string("e/SAVE/") + VolumeFileName) return;
    if (rel.rfind("disk", 0) == 0) {
      size_t slash = rel.find('/');
      int k = std::atoi(rel.c_str() + 4);
      if (k >= 1 && k <= disks && (slash == std::string::npos || rel.substr(slash + 1) == VolumeFileName)) return;
      if (k == 1 && hiddenOnDisk && (rel == "disk1/LABEL.SYS" || rel == "disk1/SECRET.TXT")) return;
    }
    FuzzFault("the backup wrote where it should not", rel);
  });
  if (hiddenOnDisk && (ReadHostFile(root + "/disk1/LABEL.SYS") != "A:\\LABEL.SYS" ||
                       ReadHostFile(root + "/disk1/SECRET.TXT") != "A:\\SECRET.TXT")) {
    FuzzFault("a hidden file on the diskette did not survive its erasure");
  }

  // The files the set should hold: every data file the run did not say it
  // left out, as its open found it. A file taken away before the
  // run could copy it, or kept busy, must have been said left out.
  std::vector<Expected> expected;
  for (size_t i = 0; i < before.size(); ++i) {
    const FileWatch& w = run.aWatch[i];
    if (!Matches(before[i]) || w.SaidLeftOut()) continue;
    if (w.bGone && w.iStatuses == 1) FuzzFault("a file that vanished was left out without a word", before[i].sName);
    // A busy file is opened, but never copied: its hold is refused. One
    // cut by another program to less than a database's header, as its
    // open found it, is no database any more and is copied as it is.
    bool busy = before[i].bBusy && (!w.bCopied || w.sCopied.sBytes.compare(0, 16, SqliteHeader, 16) == 0);
    if (!w.bCopied || busy) {
      // Under faults the box of a busy file may not show.
      if (!success || (busy && !rules.empty())) continue;
      FuzzFault(w.iStatuses >= 2 ? "a file not opened was left out without a word"
                                 : "a data file was not backed up nor said left out",
                before[i].sName);
    }
    expected.push_back({w.sCopied, !w.bGone});
  }

  if (!success) {
    for (size_t i = 0; i < before.size(); ++i) {
      const SourceFile& f = run.aWatch[i].sNow;
      if (f.bDirectory || run.aWatch[i].bGone) continue;
      SourceFile now = f;
      SourceTimes(f, now.iDate, now.iTime, now.iAttrib);
      if (ReadHostFile(root + "/c/DATA/" + f.sName) != f.sBytes || now.iDate != f.iDate || now.iTime != f.iTime ||
          (now.iAttrib & ~AttribArchive) != (f.iAttrib & ~AttribArchive)) {
        FuzzFault("a failed backup changed a data file", f.sName);
      }
    }
    // A run that stops, or never starts, leaves the set before; one that
    // only could not open a file goes on and replaces it.
    // A run that stops after its set is in place (its last flush failing)
    // leaves that set whole.
    if (fixed && (ended || person.bNoFiles || person.bNoSpace) &&
        ReadHostFile(root + "/e/SAVE/" + VolumeFileName) != oldSet) {
      if (!ended) FuzzFault("a fixed target lost the set before to a backup that did not start");
      VerifySet(root, fixed, 1, expected, false, true);
    }
    CloseResourceFile();
    ForgetDirectoryNames();
    return 0;
  }

  VerifySet(root, fixed, disks, expected, true, false);
  CloseResourceFile();
  ForgetDirectoryNames();
  return 0;
}
