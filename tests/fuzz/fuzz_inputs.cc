#include "tests/fuzz/fuzz_inputs.h"

#include <cstring>

#include "backup/entry_header.h"
#include "backup/set_checksum.h"
#include "backup/stream_entry_for_tests.h"
#include "backup/volume_header.h"

std::string MutateInput(const std::string& seed, FuzzRandom& random) {
  static const uint8_t Boundary[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, '@', '\n', '"', ' ', '\\', '{'};
  std::string s = seed;
  int edits = 1 + static_cast<int>(random.Below(4));
  for (int i = 0; i < edits; ++i) {
    size_t at = s.empty() ? 0 : random.Below(static_cast<uint32_t>(s.size()));
    switch (random.Below(7)) {
      case 0:
        if (!s.empty()) s[at] = static_cast<char>(random.Next());
        break;
      case 1:
        if (!s.empty()) s[at] = static_cast<char>(Boundary[random.Below(sizeof Boundary)]);
        break;
      case 2:
        s.insert(at, 1, static_cast<char>(random.Next()));
        break;
      case 3:
        if (!s.empty()) s.erase(at, 1 + random.Below(8));
        break;
      case 4:
        if (!s.empty()) s.resize(at);
        break;
      case 5:
        if (!s.empty()) {
          size_t from = random.Below(static_cast<uint32_t>(s.size()));
          s.insert(at, s.substr(from, 1 + random.Below(16)));
        }
        break;
      default:
        if (s.size() >= 4) {
          // A 32-bit little-endian field set to a boundary value.
          static const uint32_t Values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 65536, 30816};
          uint32_t v = Values[random.Below(8)];
          size_t p = random.Below(static_cast<uint32_t>(s.size() - 3));
          for (int b = 0; b < 4; ++b) s[p + b] = static_cast<char>(v >> (8 * b));
        }
        break;
    }
  }
  return s;
}

int MutationsPerTarget(const std::string& target) {
  // The targets that run the program on a screen take milliseconds each.
  for (const char* slow : {"restore_stream", "restore_set", "backup_round_trip", "help"}) {
    if (target == slow) return 60;
  }
  for (const char* slow : {"set_walk", "message_box", "hot_key_bar", "resource_file", "record_file", "parent_block", "pick_list", "field_editor"}) {
    if (target == slow) return 250;
  }
  return 2000;
}

std::string JoinRestoreDisks(const std::vector<std::string>& volumes) {
  std::string out;
  for (size_t i = 0; i < volumes.size(); ++i) {
    if (i > 0) out += RestoreDiskSeparator;
    out += volumes[i];
  }
  return out;
}

namespace {

struct SetEntry {
  const char* pName;
  std::string sBytes;
  bool bDirectory = false;
};

std::string SetStream(const std::vector<SetEntry>& entries) {
  std::string stream;
  for (const SetEntry& c : entries) {
    EntryHeader e;
    SetEntryName(&e, c.pName);
    e.iAttrib = c.bDirectory ? AttribDirectory : AttribArchive;
    uint16_t kind = c.bDirectory ? ModeDirectory : ModeRegular;
    e.sStatus = MakeFileStatus(2, ModeFromAttributes(kind, e.iAttrib, e.caName),
                               static_cast<int32_t>(c.sBytes.size()), 1600000000);
    e.lStoredLen = static_cast<int32_t>(c.sBytes.size());
    e.lSaved = 1600000000;
    AppendStreamEntry(stream, e, c.sBytes, c.bDirectory);
  }
  return stream;
}

// firstEntry -1: the slice begins with an entry header, when it holds any.
std::string Volume(int disk, char last, const std::string& slice, int32_t firstEntry = -1) {
  VolumeHeader h = MakeProvisionalHeader(disk, 1600000000, last);
  h.lFirstEntry = firstEntry >= 0 ? firstEntry : slice.empty() ? 0 : VolumeHeaderSize;
  uint8_t b[VolumeHeaderSize];
  WriteVolumeHeader(h, b);
  return std::string(reinterpret_cast<char*>(b), VolumeHeaderSize) + slice;
}

std::string Pattern(size_t n, uint32_t seed) {
  FuzzRandom random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random.Next());
  return out;
}

std::vector<std::string> RestoreInputs() {
  std::vector<std::string> out;
  std::string stream = SetStream({{"MOX4A.DB", Pattern(8, 1)}, {"MOX4B.DB", ""}});
  // Whole, with a directory, cut between two disks at every offset, and cut
  // short at every few offsets.
  out.push_back(JoinRestoreDisks({Volume(1, 'Y', stream)}));
  out.push_back(Volume(1, 'Y', SetStream({{"SUB", "", true}}) + stream));
  // The second entry header begins after the first entry's 8 data bytes.
  const size_t secondHeader = EntryHeaderSize + 8 + ChecksumSize;
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    int32_t first = cut == 0              ? VolumeHeaderSize
                    : cut <= secondHeader ? static_cast<int32_t>(VolumeHeaderSize + secondHeader - cut)
                                          : 0;
    if (cut == stream.size()) first = 0;
    out.push_back(JoinRestoreDisks({Volume(1, 'N', stream.substr(0, cut)), Volume(2, 'Y', stream.substr(cut), first)}));
    if (cut % 5 == 0 || cut + 1 >= stream.size()) out.push_back(Volume(1, 'Y', stream.substr(0, cut)));
  }
  // The same from a directory on a fixed drive: whole, cut short, and a
  // set of two disks there.
  std::string fixed = Volume(1, 'Y', stream);
  fixed[13] = 'F';
  out.push_back(fixed);
  for (size_t cut = VolumeHeaderSize; cut < fixed.size(); cut += 37) out.push_back(fixed.substr(0, cut));
  std::string fixedFirst = Volume(1, 'N', stream.substr(0, 100));
  fixedFirst[13] = 'F';
  out.push_back(JoinRestoreDisks({fixedFirst, Volume(2, 'Y', stream.substr(100), VolumeHeaderSize + secondHeader - 100)}));
  // Every byte of the first entry header and of the volume header set to
  // boundary values.
  for (size_t at = 0; at < EntryHeaderSize + VolumeHeaderSize; ++at) {
    if (at >= 13 && at < VolumeHeaderSize) continue;  // the reserved bytes
    for (uint8_t value : {0xFF}) {
      std::string v = Volume(1, 'Y', stream);
      v[at] = static_cast<char>(value);
      out.push_back(v);
    }
  }
  // A set larger than the transfer buffer over three disks, with a cut
  // inside a header, inside data and between the checksum bytes.
  std::string big = SetStream({{"MOX4BIG.DB", Pattern(70000, 3)}, {"MOX4D.DB", Pattern(5000, 4)}});
  size_t second = EntryHeaderSize + 70000 + 1;
  for (size_t first : {size_t{50}, size_t{30000}, size_t{40000}}) {
    out.push_back(JoinRestoreDisks({Volume(1, 'N', big.substr(0, first)),
                                    Volume(2, 'N', big.substr(first, second - first), 0),
                                    Volume(3, 'Y', big.substr(second), VolumeHeaderSize + 1)}));
  }
  // Lengths that run far past the stream, and negative ones.
  for (uint32_t length : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 30816u, 2048u}) {
    std::string s = stream;
    for (int b = 0; b < 4; ++b) s[91 + b] = static_cast<char>(length >> (8 * b));
    out.push_back(Volume(1, 'Y', s));
  }
  return out;
}

}  // namespace

std::vector<std::string> GeneratedFuzzInputs(const std::string& target) {
  if (target == "restore_stream" || target == "set_walk") return RestoreInputs();
  return {};
}
