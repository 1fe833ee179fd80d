// The backup run on a data directory made from a compact description, to
// diskettes of any capacity (with hidden files on the first) or to a
// directory of a fixed drive, under DOS faults from the start of the run.
// When the backup reports success (it ends normally and shows no box but
// its warning before diskettes, its prompts and, before diskettes, its
// no-files message), its
// set read back through the stream reader holds exactly the company data
// files (mox4*.db, in the order of the directory search) with their bytes,
// attributes, date and time, every disk has its number, version and
// first-entry offset, and only the last says it is last; the files backed
// up lose their archive bit. When it reports a failure the data files are
// as they were (the archive bit aside), and a fixed target keeps the set
// it held before when the run stops (or a whole new one, when only the
// flush after putting it in place failed) or does not start. Either way nothing is written outside the target, no
// partial set stays beside a fixed target's volume file, and hidden files
// on a diskette survive its erasure.
//
// Input, byte by byte (missing bytes read as 0):
//   flags        1 fixed target (E:\SAVE\, holding a set before), 2 hidden
//                and system files on the first diskette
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
#include "messages/resource_file.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"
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
};

// The operator: a prompt for diskette n gets an empty folder (the first
// one with its hidden files) and Enter; boxes get Enter and are noted.
class BackupOperator final : public FuzzOperator {
 public:
  BackupOperator(std::string root, int64_t capacity)
      : FuzzOperator("the backup keeps waiting", 400), sRoot(std::move(root)), lCapacity(capacity) {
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

 private:
  void Answer() override {
    int disk = 0;
    if (!ScreenHolds("Insert backup disk number ", &disk)) {
      if (ScreenHolds("No files were found")) {
        bNoFiles = true;
      } else if (ScreenHolds("There is not enough free space")) {
        bNoSpace = true;
        ++iBoxes;
      } else if (!ScreenHolds("The backup diskettes are erased")) {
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
    iLastDisk = disk;
    MakeHostDirectory(sRoot + "/disk" + std::to_string(disk));
    Insert(disk);
    InputPushKey(WordEnter);
  }

  std::string sRoot;
  int64_t lCapacity;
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

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool Matches(const SourceFile& f) {
  std::string u = Upper(f.sName);
  return !f.bDirectory && u.rfind("MOX4", 0) == 0 && u.size() >= 3 && u.compare(u.size() - 3, 3, ".DB") == 0;
}

std::string Pattern(size_t n, uint8_t seed) {
  FuzzRandom random(seed + 1u);
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((seed & 1) ? random.Next() : seed + i / 5);
  return out;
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

// A set written whole: read back through the stream reader, it holds the
// company data files in order with their bytes, attributes, date and time,
// its disks are numbered in turn with their first-entry offsets, and only
// the last says it is last (mayLack: files whose box the run showed may be
// missing); the files backed up have lost their archive bit when the run
// finished.
void VerifySet(const std::string& root, bool fixed, int disks, const std::vector<SourceFile>& before,
               bool archiveCleared, bool mayLack = false) {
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
  std::vector<const SourceFile*> expected;
  for (const SourceFile& f : before)
    if (Matches(f)) expected.push_back(&f);
  std::sort(expected.begin(), expected.end(),
            [](const SourceFile* a, const SourceFile* b) { return Upper(a->sName) < Upper(b->sName); });
  // After a box for a file that could not be opened, the set lacks it.
  if (mayLack) {
    std::vector<const SourceFile*> stored;
    size_t next = 0;
    for (const SetEntry& e : entries) {
      while (next < expected.size() && Upper(expected[next]->sName) != e.sHeader.caName) ++next;
      if (next == expected.size()) FuzzFault("the set holds a file out of its order", e.sHeader.caName);
      stored.push_back(expected[next++]);
    }
    expected = stored;
  }
  if (entries.size() != expected.size()) {
    FuzzFault("the set does not hold every data file", std::to_string(entries.size()) + " of " + std::to_string(expected.size()));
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
    const SourceFile& f = *expected[i];
    const EntryHeader& h = entries[i].sHeader;
    uint16_t date = 0, time = 0;
    DosPackDateTime(ModifiedSeconds(h), &date, &time);
    if (Upper(f.sName) != h.caName || entries[i].sBytes != f.sBytes || h.iAttrib != f.iAttrib || date != f.iDate ||
        time != f.iTime || h.sStatus.lSize != static_cast<int32_t>(f.sBytes.size())) {
      FuzzFault("an entry of the set is not its file", f.sName + " as " + h.caName);
    }
    if (!archiveCleared) continue;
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
    int64_t seconds = Seconds1980 + int64_t{in.Word() % 40000} * 86400 + int64_t{in.Word()} * 2;
    DosPackDateTime(seconds, &f.iDate, &f.iTime);
    f.sBytes = f.bDirectory ? "" : Pattern(n, in.Byte());
    if (taken[Upper(f.sName)]) continue;  // one file of a name, whatever its case
    taken[Upper(f.sName)] = true;
    files.push_back(f);
  }
  std::string rules = DescribedFaultRules(in, fixed ? 'E' : 'A');

  std::string root = FuzzDirectory("backup");
  MakeHostDirectory(root + "/c/DATA");
  MakeHostDirectory(root + "/e/SAVE");
  const std::string oldSet = "the set before";
  if (fixed) WriteHostFile(root + "/e/SAVE/" + VolumeFileName, oldSet);
  MakeHostDirectory(root + "/disk1");

  StartFuzzMachine();
  DosClearFaults();
  DosCloseAll();
  BackupOperator person(root, capacity);
  if (OpenResourceFile("S:\\Mox4Scr.dat") != 0) FuzzFault("no screen resources");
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

  static std::vector<uint8_t> buffer(TransferBufferSize);
  bool ended = false;
  int status = 0;
  if (StartEngineRun('b', fixed ? "E:\\SAVE\\" : "A:\\", buffer.data()) != 0) FuzzFault("the drive text is refused");
  static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "faults: %s\n", rules.c_str());
  std::string error;
  if (!rules.empty() && !DosSetFaults(rules, error)) FuzzFault("a fault rule is refused", error);
  try {
    RunBackup("C:\\DATA");
  } catch (const FuzzExit& e) {
    ended = true;
    status = e.iStatus;
  }
  DosClearFaults();
  DosCloseAll();
  gEngineState.pTransferBuffer = nullptr;
  if (trace) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      std::fprintf(stderr, "%s %jd\n", e.path().c_str(), e.is_regular_file() ? static_cast<intmax_t>(e.file_size()) : -1);
    }
  }
  if (ended && status == 0) FuzzFault("the backup ended the process with status 0");
  int disks = fixed ? 1 : person.iLastDisk;
  bool success = !ended && person.iBoxes == 0 && !person.bRefused && !(fixed && person.bNoFiles);
  // Fault rules reach the screen-resource file too, and a message that
  // cannot be read shows no box: a fixed target that still holds the set
  // before got no new one.
  if (success && fixed && ReadHostFile(root + "/e/SAVE/" + VolumeFileName) == oldSet) {
    if (rules.empty()) FuzzFault("a backup reported as done left the set before in place");
    success = false;
  }

  // Nothing outside the data directory, the target and the diskettes.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = PathBelow(e.path().string(), root);
    if (rel == "c" || rel == "c/DATA" || rel.rfind("c/DATA/", 0) == 0 || rel == "e" || rel == "e/SAVE") continue;
    if (rel == std::string("e/SAVE/") + VolumeFileName) continue;
    if (rel.rfind("disk", 0) == 0) {
      size_t slash = rel.find('/');
      int k = std::atoi(rel.c_str() + 4);
      if (k >= 1 && k <= disks && (slash == std::string::npos || rel.substr(slash + 1) == VolumeFileName)) continue;
      if (k == 1 && hiddenOnDisk && (rel == "disk1/LABEL.SYS" || rel == "disk1/SECRET.TXT")) continue;
    }
    FuzzFault("the backup wrote where it should not", rel);
  }
  if (hiddenOnDisk && (ReadHostFile(root + "/disk1/LABEL.SYS") != "A:\\LABEL.SYS" ||
                       ReadHostFile(root + "/disk1/SECRET.TXT") != "A:\\SECRET.TXT")) {
    FuzzFault("a hidden file on the diskette did not survive its erasure");
  }

  if (!success) {
    for (const SourceFile& f : before) {
      if (f.bDirectory) continue;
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
      VerifySet(root, fixed, 1, before, false, person.iBoxes > 0);
    }
    CloseResourceFile();
    ForgetDirectoryNames();
    return 0;
  }

  VerifySet(root, fixed, disks, before, true);
  CloseResourceFile();
  ForgetDirectoryNames();
  return 0;
}
