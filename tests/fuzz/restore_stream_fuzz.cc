// The restore run on any volume files: a set read from damaged disks
// (truncated, other versions, wrong disk numbers, any lengths and names)
// never writes outside the data directory, never leaves a temporary file
// behind, never hangs, and never ends quietly when the set is damaged:
// a damaged set shows at least one box or ends the run with status 1. A set
// restored without a word gives every file its bytes, attributes, date
// and time.
//
// Input: the volume files of disks 1, 2, ... (at most four) joined by
// "KOP4DISK". The disks are read from drive A:, the operator inserting the
// disk asked for (and refusing a disk that is not there or asked for once
// too often); a disk 1 with 'F' in its first reserved byte is read from a
// directory on a fixed drive instead. The data directory holds a read-only
// file beforehand.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/engine_state.h"
#include "backup/entry_header.h"
#include "backup/restore_engine.h"
#include "backup/set_checksum.h"
#include "backup/volume_header.h"
#include "common/little_endian.h"
#include "messages/resource_file.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "platform/display/screen_dump.h"
#include "tests/fuzz/fuzz_inputs.h"
#include "tests/fuzz/fuzz_machine.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxDisks = 4;
constexpr uint16_t WordEnter = 0x1C0D;
constexpr uint16_t WordEsc = 0x011B;

std::vector<std::string> SplitDisks(const std::string& input) {
  std::vector<std::string> disks;
  size_t at = 0;
  std::string separator = RestoreDiskSeparator;
  while (static_cast<int>(disks.size()) < MaxDisks - 1) {
    size_t next = input.find(separator, at);
    if (next == std::string::npos) break;
    disks.push_back(input.substr(at, next - at));
    at = next + separator.size();
  }
  disks.push_back(input.substr(at));
  return disks;
}

// The operator at the drive: boxes are answered with Enter; a prompt for
// disk n gets disk n and Enter, or Esc when there is no disk n or it has
// been asked for three times.
class RestoreOperator final : public DisplayBackEnd {
 public:
  RestoreOperator(std::string root, int disks) : sRoot(std::move(root)), iDisks(disks) {
    SetDisplayBackEnd(this);
    Insert(1);
  }
  ~RestoreOperator() override { SetDisplayBackEnd(nullptr); }

  void Insert(int disk) {
    DriveMapping c;
    c.cLetter = 'C';
    c.sHostDir = sRoot + "/c";
    DriveMapping a;
    a.cLetter = 'A';
    a.sHostDir = sRoot + (disk > 0 ? "/disk" + std::to_string(disk) : "/nodisk");
    a.lCapacity = 1457664;
    DriveMapping d;
    d.cLetter = 'D';
    d.sHostDir = sRoot + "/disk1";
    DriveMapping s;
    s.cLetter = 'S';
    s.sHostDir = MOX4_PROGRAM_DIR;
    SetDriveTable({c, a, d, s});
  }

  void PollInput() override {
    if (!InputEmpty()) return;
    if (!bArmed) {
      bArmed = true;
      return;
    }
    bArmed = false;
    if (++iWaits > 200) FuzzFault("the restore keeps waiting", ScreenDumpText());
    std::string screen = ScreenDumpText();
    static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "wait %d\n%s", iWaits, screen.c_str());
    const char* prompt = "Insert Restore backup disk ";
    size_t at = screen.find(prompt);
    if (at == std::string::npos) {
      ++iBoxes;
      InputPushKey(WordEnter);
      return;
    }
    int disk = std::atoi(screen.c_str() + at + std::strlen(prompt));
    if (disk < 1 || disk > iDisks || ++aAsked[disk] > 3) {
      InputPushKey(WordEsc);
      bRefused = true;
      return;
    }
    Insert(disk);
    InputPushKey(WordEnter);
  }
  void Busy() override {}
  void Present() override {}
  void Bell() override {}
  void Shutdown() override {}

  int iBoxes = 0;
  bool bRefused = false;

 private:
  std::string sRoot;
  int iDisks;
  int iWaits = 0;
  bool bArmed = false;
  std::map<int, int> aAsked;
};

bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// What the set holds, read straight from the format: false when it is
// damaged (a disk missing, short, of another version or number, a stream
// that ends inside an entry, a negative length, a checksum that does not
// match, a name that is no plain file name). Files: the bytes the last
// entry of each name carries.
// A name as the backup writes it: upper-case letters, digits and "_", eight
// and three. A sound set of such names (each a file or a directory, never
// both) restores without any box.
bool SimpleName(const std::string& name) {
  size_t dot = name.find('.');
  std::string stem = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  if (stem == "KOP4REST") return false;
  for (char c : stem + extension)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// What the last entry of a name says about its file.
struct SetFile {
  std::string sBytes;
  uint16_t iAttrib = 0;
  int64_t lModified = 0;  // as the restore reads the stored bits
};

bool ReadSetDirectly(const std::vector<std::string>& disks, int available, std::map<std::string, SetFile>& files,
                     bool& simple, std::set<std::string>& names) {
  std::map<std::string, bool> kinds;  // name: a directory
  simple = true;
  // The stream as far as the disks go on; the entries are read from it
  // even when a disk is missing, as the restore reads those before it.
  std::string stream;
  bool clean = true;
  for (int k = 1;; ++k) {
    if (k > available) {
      clean = false;
      break;
    }
    const std::string& v = disks[k - 1];
    VolumeHeader h;
    if (v.size() >= VolumeHeaderSize) ReadVolumeHeader(reinterpret_cast<const uint8_t*>(v.data()), &h);
    if (v.size() < VolumeHeaderSize || h.iVersion != SetFormatVersion || h.iDiskNo != k) {
      clean = false;
      break;
    }
    stream += v.substr(VolumeHeaderSize);
    if (h.cLastDisk == 'Y') break;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(stream.data());
  size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < EntryHeaderSize) return false;
    EntryHeader e;
    ReadEntryHeader(p + at, &e);
    at += EntryHeaderSize;
    std::string name = e.caName;
    std::string target = "C:\\DATA\\" + Upper(name);
    if (!PlainName(name) || target.size() > 55) clean = false;
    if (!SimpleName(name) || (kinds.count(name) && kinds[name] != IsDirectoryEntry(e))) simple = false;
    kinds[name] = IsDirectoryEntry(e);
    names.insert(Upper(name));
    if (IsDirectoryEntry(e)) {
      files.erase(Upper(name));
      continue;
    }
    if (e.lStoredLen < 0) clean = false;
    size_t length = static_cast<size_t>(EntryDataLength(e));
    if (stream.size() - at < length + ChecksumSize) return false;
    uint16_t sum = AddToChecksum(0, p + at, length);
    files[Upper(name)] = SetFile{stream.substr(at, length), e.iAttrib, ModifiedSeconds(e)};
    at += length;
    if (GetLittle16(p + at) != sum) clean = false;
    at += ChecksumSize;
  }
  return clean;
}

std::string ReadDosFile(const std::string& path, bool& found) {
  int handle = -1;
  found = DosOpen(path.c_str(), DosAccessRead, &handle) == DosOk;
  std::string out;
  if (!found) return out;
  char block[4096];
  uint32_t got = 0;
  while (DosRead(handle, block, sizeof block, &got) == DosOk && got > 0) out.append(block, got);
  DosClose(handle);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> disks = SplitDisks(std::string(reinterpret_cast<const char*>(data), size));
  std::string root = FuzzDirectory("restore");
  fs::create_directories(root + "/c/DATA");
  fs::create_directories(root + "/nodisk");
  for (size_t k = 0; k < disks.size(); ++k) {
    WriteHostFile(root + "/disk" + std::to_string(k + 1) + "/" + VolumeFileName, disks[k]);
  }

  StartFuzzMachine();
  DosClearFaults();
  DosCloseAll();
  RestoreOperator person(root, static_cast<int>(disks.size()));
  if (OpenResourceFile("S:\\Mox4Scr.dat") != 0) FuzzFault("no screen resources");

  std::vector<uint8_t> buffer(TransferBufferSize);
  int status = 0;
  bool ended = false;
  // A data file that is there already, read-only: a set that holds it
  // replaces it.
  {
    int handle = -1;
    if (DosCreate("C:\\DATA\\MOX4OLD.DB", 0, &handle) != DosOk) FuzzFault("no data file");
    uint32_t written = 0;
    DosWrite(handle, "old", 3, &written);
    DosClose(handle);
    DosSetAttributes("C:\\DATA\\MOX4OLD.DB", AttribReadOnly | AttribArchive);
  }
  // Disk 1 with 'F' in its first reserved byte is read as a directory on a
  // fixed drive (D:\ shows disk 1's folder), without prompts.
  bool fixed = !disks[0].empty() && disks[0].size() > 13 && disks[0][13] == 'F';
  if (StartEngineRun('r', fixed ? "D:\\" : "A:\\", buffer.data()) != 0) FuzzFault("the drive text is refused");
  try {
    RunRestore("C:\\DATA");
  } catch (const FuzzExit& e) {
    ended = true;
    status = e.iStatus;
  }
  gEngineState.pTransferBuffer = nullptr;

  std::map<std::string, SetFile> files;
  bool simple = false;
  std::set<std::string> names;
  // A directory holds one disk: a set that goes on past it cannot be read.
  bool clean = ReadSetDirectly(disks, fixed ? 1 : static_cast<int>(disks.size()), files, simple, names);
  bool complained = person.iBoxes > 0 || (ended && status != 0);
  if (clean && simple && complained) FuzzFault("a sound set did not restore quietly");
  if (ended && status == 0) FuzzFault("the restore ended the process with status 0");
  if (!clean && !complained) FuzzFault("a damaged set restored without a word");

  // Nothing outside the data directory; the disks as they were.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (rel == "c" || rel == "c/DATA" || rel.rfind("c/DATA/", 0) == 0 || rel == "nodisk") continue;
    if (rel.rfind("disk", 0) == 0) {
      size_t slash = rel.find('/');
      if (slash == std::string::npos) continue;
      int k = std::atoi(rel.c_str() + 4);
      if (k >= 1 && k <= static_cast<int>(disks.size()) && rel.substr(slash + 1) == VolumeFileName &&
          ReadHostFile(e.path().string()) == disks[k - 1]) {
        continue;
      }
    }
    FuzzFault("the restore wrote outside the data directory", rel);
  }
  // Nothing in the data directory but what was there and what the set
  // names: no temporary file left behind.
  for (const auto& e : fs::directory_iterator(root + "/c/DATA")) {
    std::string name = Upper(e.path().filename().string());
    if (name != "MOX4OLD.DB" && names.count(name) == 0) {
      FuzzFault("a temporary file left in the data directory", name);
    }
  }
  // A restore without a word restored every file whole.
  if (clean && !complained) {
    for (const auto& [name, file] : files) {
      std::string path = "C:\\DATA\\" + name;
      bool found = false;
      std::string got = ReadDosFile(path, found);
      if (!found || got != file.sBytes) FuzzFault("a file restored without a word is not its bytes", name);
      // Its attributes as backed up, without the archive bit (the directory
      // and volume bits cannot be set on a file, and the host shows a name
      // that starts with a dot as hidden, so such entries stay out of the
      // comparison), and its date and time.
      uint16_t attributes = 0;
      DosGetAttributes(path.c_str(), &attributes);
      uint16_t kept = AttribReadOnly | AttribHidden | AttribSystem | AttribArchive;
      if ((file.iAttrib & 0x18) == 0 && name[0] != '.' &&
          (attributes & kept) != (file.iAttrib & kept & ~AttribArchive)) {
        FuzzFault("a restored file has other attributes", name);
      }
      int handle = -1;
      uint16_t date = 0, time = 0, wantDate = 0, wantTime = 0;
      if (DosOpen(path.c_str(), DosAccessRead, &handle) == DosOk) {
        DosGetFileTime(handle, &date, &time);
        DosClose(handle);
      }
      DosPackDateTime(file.lModified, &wantDate, &wantTime);
      if (date != wantDate || time != wantTime) {
        FuzzFault("a restored file has another date or time",
                  name + " " + std::to_string(date) + ":" + std::to_string(time) + " for " + std::to_string(wantDate) + ":" +
                      std::to_string(wantTime));
      }
    }
  }
  CloseResourceFile();
  DosCloseAll();
  return 0;
}
