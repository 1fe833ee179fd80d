// The restore run on backup sets made from a compact description, so that
// a few bytes stand for a set of megabytes over many disks: the files (names,
// sizes, attributes, times, a fill pattern or literal bytes), where the
// disks cut the stream, which disks are missing, swapped, cut short or
// damaged where, what the data directory holds already, and DOS faults
// from the start of the run, a failing allocation. The run keeps the
// promises of restore_run.h.
//
// Input, byte by byte (missing bytes read as 0):
//   flags        1 fixed source (one disk, D:\), 2 no data directory yet,
//                4 a read-only MOX4OLD.DB there, 8 KOP4REST.$$$ there,
//                16 KOP4R001.$$$ to KOP4R003.$$$ there too
//   count        entries (modulo 13), each:
//     kind       1 directory, 2 literal name, 4 literal data, 8 checksum
//                damaged, 16 stored length changed, 32 a 16-bit size, 64 a
//                16-bit size in 24-byte units (to 1.5 MiB)
//     name       literal: length and bytes; else an index into Names
//     size       8 bits, or 16 bits (kind 32 or 64)
//     attributes 8 bits; days since 1980 (16 bits); two-second steps (16 bits)
//     data       literal: the bytes (made up to the size with a pattern);
//                else a seed of the fill pattern
//     change     kind 16: a signed byte added to the stored length
//   slice        16 bits and a multiplier byte: stream bytes per disk
//                (0: one disk holds it all)
//   damages      count (modulo 8), each: what, which disk, 16-bit argument
//   faults       count (modulo 4), each: call, N, action
//   memory       from 1: the Nth checked allocation of the run fails
//   foreign      0, or which disk after the first is one of another
//                backup (bit 7: started later, its first-entry offset
//                inside its header; else started an hour earlier)
#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "backup/entry_header.h"
#include "backup/set_checksum.h"
#include "backup/stream_entry_for_tests.h"
#include "backup/volume_header.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/restore_run.h"

namespace {

constexpr int MaxEntries = 13;
constexpr int MaxDisks = 40;
constexpr size_t MaxSetBytes = 3u << 20;
constexpr int64_t Seconds1980 = 315532800;

// Names the backup writes, names the restore must refuse or treat with
// care (its own temporary names, other cases, long and odd names).
const char* const Names[] = {
    "MOX4A.DB",     "MOX4B.DB",     "MOX4GNRL.DB", "MOX4OLD.DB", "SUB",         "KOP4REST.$$$", "KOP4R001.$$$",
    "kop4rest.$$$", "mox4low.db",   "A",           "LONGNAME0123.DBX", ".HIDDEN", "SUB\\FILE.DB", "..",
    "",             "MOX4*.DB",     "C:X",         "MOX4A.DB ", "MOX4_9.DB",  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQR",
};
constexpr int NameCount = sizeof Names / sizeof Names[0];

// File contents from a seed: an odd seed repeats a random block of an odd
// length (so that no two disk cuts look alike), an even one is a slow ramp.
// Made by copying blocks: megabytes are made at the speed of memory, and
// their checksum comes from the block's.
// The blocks are all made by the first run, so that no later run takes
// memory it does not give back (the fuzzer runs such an input again to look
// for a leak).
struct PatternBlock {
  std::string sBytes;
  uint16_t iSum = 0;  // of all its bytes
};

// Appends n bytes of the pattern and gives their checksum.
uint16_t AppendPattern(std::string& out, size_t n, uint8_t seed) {
  static PatternBlock blocks[256];
  if (blocks[0].sBytes.empty()) {
    for (int s = 0; s < 256; ++s) {
      std::string& block = blocks[s].sBytes;
      block.resize(4093);
      uint32_t state = 0x9E3779B9u * (s + 1u);
      for (size_t i = 0; i < block.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        block[i] = static_cast<char>((s & 1) ? state : s + i / 7);
      }
      blocks[s].iSum = AddToChecksum(0, reinterpret_cast<const uint8_t*>(block.data()), block.size());
    }
  }
  const PatternBlock& block = blocks[seed];
  const size_t size = block.sBytes.size();
  const size_t whole = n / size;
  const size_t rest = n % size;
  out.reserve(out.size() + n);
  for (size_t i = 0; i < whole; ++i) out += block.sBytes;
  out.append(block.sBytes, 0, rest);
  return static_cast<uint16_t>(whole * block.iSum +
                               AddToChecksum(0, reinterpret_cast<const uint8_t*>(block.sBytes.data()), rest));
}

// Volume files of disks a run no longer has, kept with their memory for
// the disks of a later run.
std::vector<std::string>& SpareVolumes() {
  static std::vector<std::string> spares = [] {
    std::vector<std::string> v;
    v.reserve(MaxDisks);
    return v;
  }();
  return spares;
}

void AddDisk(std::vector<FuzzDisk>& disks) {
  disks.emplace_back();
  std::vector<std::string>& spares = SpareVolumes();
  if (!spares.empty()) {
    disks.back().sVolume.swap(spares.back());
    spares.pop_back();
  }
}

void DropLastDisk(std::vector<FuzzDisk>& disks) {
  SpareVolumes().push_back(std::move(disks.back().sVolume));
  disks.pop_back();
}

// A volume file: its header, then a slice of the stream, which stays in
// the stream.
void MakeVolume(FuzzDisk& out, int disk, char last, int32_t started, int32_t firstEntry, std::string_view slice) {
  VolumeHeader h = MakeProvisionalHeader(disk, started, last);
  h.lFirstEntry = firstEntry;
  uint8_t b[VolumeHeaderSize];
  WriteVolumeHeader(h, b);
  out.sVolume.assign(reinterpret_cast<char*>(b), VolumeHeaderSize);
  out.sTail = slice;
}

// The stream of the described entries; the stream positions of their
// headers go to starts, the checksums of their data to sums. Each entry's
// header, data and checksum are put straight into the stream.
// The stream and the disks are kept from one input to the next, so that
// megabytes are not mapped afresh for every run.
const std::string& DescribedStream(FuzzBytes& in, std::vector<size_t>& starts, std::vector<KnownSum>& sums) {
  static std::string stream;
  static std::vector<size_t> dataAt;  // where each file's data start
  stream.clear();
  dataAt.clear();
  int count = in.Byte() % MaxEntries;
  for (int i = 0; i < count; ++i) {
    uint8_t kind = in.Byte();
    // A name of literal bytes ends at its first NUL, as a text does.
    char name[64] = {};
    std::string_view given = (kind & 2) ? in.View(in.Byte() % 60) : std::string_view(Names[in.Byte() % NameCount]);
    given.copy(name, given.size());
    size_t size = (kind & 96) ? in.Word() : in.Byte();
    if (kind & 64) size *= 24;
    bool directory = kind & 1;
    if (directory) size = 0;
    if (stream.size() + size > MaxSetBytes) size = stream.size() < MaxSetBytes ? MaxSetBytes - stream.size() : 0;
    uint16_t attributes = in.Byte();
    int64_t modified = Seconds1980 + int64_t{in.Word() % 40000} * 86400 + int64_t{in.Word()} * 2;
    std::string_view literal = (kind & 4) ? in.View(size) : std::string_view();
    uint8_t seed = (kind & 4) ? 0 : in.Byte();

    EntryHeader e;
    SetEntryName(&e, name);
    e.iAttrib = directory ? static_cast<uint16_t>(attributes | AttribDirectory) : attributes;
    e.sStatus = MakeFileStatus(2, ModeFromAttributes(directory ? ModeDirectory : ModeRegular, e.iAttrib, e.caName),
                               static_cast<int32_t>(size), static_cast<int32_t>(modified));
    e.lStoredLen = static_cast<int32_t>(size);
    e.lSaved = static_cast<int32_t>(modified);
    if (kind & 16) e.lStoredLen += static_cast<int8_t>(in.Byte());
    starts.push_back(stream.size());
    AppendEntryHeader(stream, e);
    if (directory) continue;
    stream += literal;
    uint16_t sum = AddToChecksum(0, reinterpret_cast<const uint8_t*>(literal.data()), literal.size());
    sum = static_cast<uint16_t>(sum + AppendPattern(stream, size - literal.size(), seed));
    sums.push_back({nullptr, size, sum});
    dataAt.push_back(stream.size() - size);
    AppendEntryChecksum(stream, sum);
    if (kind & 8) stream.back() = static_cast<char>(stream.back() ^ 0x5A);
  }
  // The stream has its place now that it is whole.
  for (size_t i = 0; i < sums.size(); ++i) sums[i].pData = stream.data() + dataAt[i];
  return stream;
}

// The stream cut into the volume files of disks 1, 2, ...
void CutIntoDisks(const std::string& stream, const std::vector<size_t>& starts, size_t slice,
                  std::vector<FuzzDisk>& disks) {
  size_t at = 0;
  size_t made = 0;
  do {
    int disk = static_cast<int>(made) + 1;
    size_t n = slice == 0 || disk == MaxDisks ? stream.size() - at : std::min(slice, stream.size() - at);
    bool last = at + n >= stream.size();
    int32_t firstEntry = 0;
    for (size_t s : starts) {
      if (s >= at && s < at + n) {
        firstEntry = static_cast<int32_t>(VolumeHeaderSize + s - at);
        break;
      }
    }
    if (disks.size() <= made) AddDisk(disks);
    disks[made].eKind = FuzzDisk::Volume;
    MakeVolume(disks[made], disk, last ? 'Y' : 'N', 1600000000 + disk, firstEntry,
               std::string_view(stream).substr(at, n));
    ++made;
    at += n;
  } while (at < stream.size());
  while (disks.size() > made) DropLastDisk(disks);
}

void Damage(FuzzBytes& in, std::vector<FuzzDisk>& disks) {
  int count = in.Byte() % 8;
  for (int i = 0; i < count; ++i) {
    uint8_t what = in.Byte();
    FuzzDisk& disk = disks[in.Byte() % disks.size()];
    uint16_t argument = in.Word();
    if (what % 10 == 3) {
      // Cut short: the bytes that stay stay where they are.
      if (argument >= disk.sVolume.size()) {
        disk.sTail = disk.sTail.substr(0, argument - disk.sVolume.size());
      } else {
        disk.sVolume.resize(argument);
        disk.sTail = {};
      }
      continue;
    }
    if (what % 10 >= 4 && what % 10 <= 8) {
      std::string& v = disk.Bytes();
      switch (what % 10) {
        case 4:
          if (!v.empty()) v[argument % v.size()] = static_cast<char>(v[argument % v.size()] ^ (1 + (argument >> 8)));
          break;
        case 5:
          if (v.size() >= 2) v[0] = static_cast<char>(argument), v[1] = static_cast<char>(argument >> 8);
          break;
        case 6:
          if (v.size() >= 4) v[2] = static_cast<char>(argument), v[3] = static_cast<char>(argument >> 8);
          break;
        case 7:
          if (v.size() >= 9) v[8] = static_cast<char>(argument & 1 ? 'Y' : argument & 2 ? 'N' : argument >> 8);
          break;
        default: AppendPattern(v, argument, static_cast<uint8_t>(argument)); break;
      }
      continue;
    }
    switch (what % 10) {
      case 0: disk.eKind = FuzzDisk::NoDiskette; break;
      case 1: disk.eKind = FuzzDisk::NoVolumeFile; break;
      case 2: std::swap(disk, disks[argument % disks.size()]); break;
      default:
        if (disks.size() > 1) DropLastDisk(disks);
        break;
    }
  }
}


// Bytes that stand for a disk of another backup; a file that holds them
// got them from that disk (unless the set's own stream holds them too).
constexpr std::string_view ForeignBytes = "\xF0REIGN-DISK\x0F\x55\xAA";

// After the damages: one disk after the first may be put in from another
// backup, the same size, holding nothing but the foreign bytes, and
// telling itself apart in a way the restore must see: started an hour
// before the disk before it, or (when it holds more than an entry header)
// later, with a first-entry offset that no disk has.
void ForeignDisk(FuzzBytes& in, const std::string& stream, RestoreCase& run) {
  run.sForeignMarker.clear();
  uint8_t which = in.Byte();
  if (which == 0 || run.aDisks.size() < 2) return;
  size_t k = 1 + which % (run.aDisks.size() - 1);
  FuzzDisk& disk = run.aDisks[k];
  FuzzDisk& before = run.aDisks[k - 1];
  if (disk.eKind != FuzzDisk::Volume || before.eKind != FuzzDisk::Volume || disk.Size() < VolumeHeaderSize ||
      before.Size() < VolumeHeaderSize || stream.find(ForeignBytes) != std::string::npos) {
    return;
  }
  uint8_t header[VolumeHeaderSize];
  size_t fromVolume = std::min<size_t>(before.sVolume.size(), VolumeHeaderSize);
  before.sVolume.copy(reinterpret_cast<char*>(header), fromVolume);
  before.sTail.copy(reinterpret_cast<char*>(header) + fromVolume, VolumeHeaderSize - fromVolume);
  VolumeHeader b;
  ReadVolumeHeader(header, &b);
  std::string& bytes = disk.Bytes();
  VolumeHeader h;
  ReadVolumeHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
  size_t slice = bytes.size() - VolumeHeaderSize;
  if ((which & 0x80) && slice >= EntryHeaderSize && b.lStarted <= INT32_MAX - 3600) {
    h.lStarted = b.lStarted + 3600;
    h.lFirstEntry = 1;  // before any entry can begin
  } else if (b.lStarted >= INT32_MIN + 3600) {
    h.lStarted = b.lStarted - 3600;
  } else {
    return;
  }
  WriteVolumeHeader(h, header);
  bytes.assign(reinterpret_cast<char*>(header), VolumeHeaderSize);
  while (bytes.size() < VolumeHeaderSize + slice) bytes.append(ForeignBytes);
  bytes.resize(VolumeHeaderSize + slice);
  run.sForeignMarker = std::string(ForeignBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  static RestoreCase run;
  if (run.aDisks.capacity() == 0) {
    run.aDisks.reserve(MaxDisks);
    run.aExisting.reserve(5);
  }
  run.aExisting.clear();
  uint8_t flags = in.Byte();
  run.bFixed = flags & 1;
  run.bDataDirectoryMissing = flags & 2;
  if (flags & 4) run.aExisting.push_back({"MOX4OLD.DB", "old", true});
  if (flags & 8) run.aExisting.push_back({"KOP4REST.$$$", "in the way", false});
  if (flags & 16) {
    for (const char* name : {"KOP4R001.$$$", "kop4r002.$$$", "KOP4R003.$$$"}) run.aExisting.push_back({name, name, false});
  }
  static std::vector<size_t> starts;
  starts.clear();
  run.aKnownSums.clear();
  const std::string& stream = DescribedStream(in, starts, run.aKnownSums);
  size_t slice = in.Word();
  slice *= 1 + in.Byte() % 64;
  CutIntoDisks(stream, starts, slice, run.aDisks);
  Damage(in, run.aDisks);
  run.sFaultRules = DescribedFaultRules(in, 'C');
  run.iAllocationFailure = in.Byte();
  ForeignDisk(in, stream, run);
  RunRestoreCase(run);
  return 0;
}
