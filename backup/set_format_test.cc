// The stored layout of a backup set, its checksum, and reading a stream
// back however the disks cut it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "backup/entry_header.h"
#include "backup/set_checksum.h"
#include "backup/stream_reader.h"
#include "backup/volume_header.h"
#include "tests/fresh_test_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Digits must come in pairs, because p moves on by two and a lone last digit would carry it past
// the terminator. Spaces only separate groups: "0300" gives 03 00, the number 3 with its low byte
// first.
Bytes FromHex(const char* hex) {
  Bytes out;
  for (const char* p = hex; *p;) {
    if (*p == ' ') { ++p; continue; }
    unsigned v = 0;
    std::sscanf(p, "%2x", &v);
    out.push_back(static_cast<uint8_t>(v));
    p += 2;
  }
  return out;
}

// The block is 78 bytes: version 2, disk number 2, first entry 4, last-disk flag 1, start time 4,
// then 65 reserved. That puts caReserved[64] at 13 + 64 = 77.
TEST(VolumeHeaderLayout, FieldsAtTheirOffsets) {
  VolumeHeader h = MakeProvisionalHeader(3, 0x5F5E1001, 'N');
  h.lFirstEntry = 0x1234;
  h.caReserved[64] = 0xEE;  // the last byte of the block, to catch a short copy
  uint8_t out[VolumeHeaderSize];
  // A byte that WriteVolumeHeader leaves unwritten stays 0xAA and fails the comparison with the
  // zeros in want.
  std::memset(out, 0xAA, sizeof out);
  WriteVolumeHeader(h, out);
  Bytes want = FromHex("0200 0300 34120000 4E 01105E5F");
  want.resize(VolumeHeaderSize, 0);
  want[77] = 0xEE;
  EXPECT_EQ(Bytes(out, out + VolumeHeaderSize), want);

  VolumeHeader back;
  ReadVolumeHeader(out, &back);
  EXPECT_EQ(back.iVersion, 2);
  EXPECT_EQ(back.iDiskNo, 3);
  EXPECT_EQ(back.lFirstEntry, 0x1234);
  EXPECT_EQ(back.cLastDisk, 'N');
  EXPECT_EQ(back.lStarted, 0x5F5E1001);
  EXPECT_EQ(back.caReserved[64], 0xEE);

  // A negative time reads back negative (signed 32).
  h.lStarted = -2;
  WriteVolumeHeader(h, out);
  EXPECT_EQ(out[9], 0xFE);
  EXPECT_EQ(out[12], 0xFF);
  ReadVolumeHeader(out, &back);
  EXPECT_EQ(back.lStarted, -2);
}

TEST(VolumeHeaderLayout, CheckSaysWhatIsWrong) {
  uint8_t bytes[VolumeHeaderSize];
  WriteVolumeHeader(MakeProvisionalHeader(2, 0, 'Y'), bytes);
  VolumeHeader h;
  EXPECT_EQ(CheckVolumeHeader(bytes, VolumeHeaderSize, 2, &h), VolumeOk);
  EXPECT_EQ(CheckVolumeHeader(bytes, VolumeHeaderSize - 1, 2, &h), VolumeShort);
  EXPECT_EQ(CheckVolumeHeader(bytes, 0, 2, &h), VolumeShort);
  EXPECT_EQ(CheckVolumeHeader(bytes, VolumeHeaderSize, 1, &h), VolumeWrongDisk);
  EXPECT_EQ(h.iDiskNo, 2);
  // This is the low byte of the version. The header is filled in even when the check refuses it,
  // so a caller can tell which version it found.
  bytes[0] = 3;
  EXPECT_EQ(CheckVolumeHeader(bytes, VolumeHeaderSize, 2, &h), VolumeBadVersion);
  EXPECT_EQ(h.iVersion, 3);
}

// The times and lengths are made of differing bytes, so a wrong byte order can't pass. The name
// has to be set before the status, because ModeFromAttributes looks at e.caName.
EntryHeader SampleEntry() {
  EntryHeader e;
  SetEntryName(&e, "MOX4GNRL.DB");
  e.lSaved = 0x01020304;
  e.iAttrib = AttribArchive | AttribHidden;
  e.sStatus = MakeFileStatus(2, ModeFromAttributes(ModeRegular, e.iAttrib, e.caName),
                             0x00ABCDEF, 0x11223344);
  e.lStoredLen = 0x00ABCDEF;
  return e;
}

// The name takes the first 55 bytes, zero-padded after its 11 characters; then come 4 + 2 + 30 + 4
// + 1 bytes, 96 in all. MakeFileStatus stores its device in both iDevice and iRDevice, and its one
// time in all three time fields.
TEST(EntryHeaderLayout, FieldsAtTheirOffsets) {
  EntryHeader e = SampleEntry();
  uint8_t out[EntryHeaderSize];
  std::memset(out, 0xAA, sizeof out);
  WriteEntryHeader(e, out);

  Bytes want(EntryHeaderSize, 0);
  std::memcpy(want.data(), "MOX4GNRL.DB", 11);
  Bytes tail = FromHex(
      "04030201"                          // lSaved at 55
      "2200"                              // iAttrib at 59
      "0200 0000 B681 0100 0000 0000 0200"  // device, inode, mode, links, user, group, rdevice
      "EFCDAB00 44332211 44332211 44332211" // size, accessed, modified, changed
      "EFCDAB00"                          // lStoredLen at 91
      "4E");                              // cPacked at 95
  std::copy(tail.begin(), tail.end(), want.begin() + 55);
  EXPECT_EQ(Bytes(out, out + EntryHeaderSize), want);

  EntryHeader back;
  ReadEntryHeader(out, &back);
  EXPECT_STREQ(back.caName, "MOX4GNRL.DB");
  EXPECT_EQ(back.lSaved, e.lSaved);
  EXPECT_EQ(back.iAttrib, e.iAttrib);
  EXPECT_EQ(back.sStatus.iDevice, 2);
  EXPECT_EQ(back.sStatus.iMode, 0x81B6);
  EXPECT_EQ(back.sStatus.iLinks, 1);
  EXPECT_EQ(back.sStatus.iRDevice, 2);
  EXPECT_EQ(back.sStatus.lSize, 0x00ABCDEF);
  EXPECT_EQ(back.sStatus.lAccessed, 0x11223344);
  EXPECT_EQ(back.sStatus.lModified, 0x11223344);
  EXPECT_EQ(back.sStatus.lChanged, 0x11223344);
  EXPECT_EQ(back.lStoredLen, 0x00ABCDEF);
  EXPECT_EQ(back.cPacked, 'N');

  // The status block on its own is the same 30 bytes.
  uint8_t status[FileStatusSize];
  WriteFileStatus(e.sStatus, status);
  EXPECT_EQ(Bytes(status, status + FileStatusSize), Bytes(out + 61, out + 91));
}

// A stored name without any zero reads back EntryNameSize characters long and still ends properly
// in memory. SetEntryName cuts an overlong name one character shorter than that.
TEST(EntryHeaderLayout, NameIsAlwaysTerminated) {
  uint8_t raw[EntryHeaderSize];
  std::memset(raw, 'X', sizeof raw);
  EntryHeader e;
  ReadEntryHeader(raw, &e);
  EXPECT_EQ(std::strlen(e.caName), static_cast<size_t>(EntryNameSize));

  SetEntryName(&e, std::string(80, 'N').c_str());
  EXPECT_EQ(std::strlen(e.caName), static_cast<size_t>(EntryNameSize - 1));
}

TEST(EntryHeaderLayout, DirectoryEntriesCarryNoDataOrChecksum) {
  EntryHeader e = SampleEntry();
  EXPECT_EQ(EntryDataLength(e), 0x00ABCDEF);
  EXPECT_EQ(EntryChecksumLength(e), 2);
  e.sStatus.iMode = ModeDirectory | 0x1FF;
  EXPECT_EQ(EntryDataLength(e), 0);
  EXPECT_EQ(EntryChecksumLength(e), 0);
  // Back to a regular file, now with a damaged length: a negative lStoredLen counts as no data, so
  // a loop counting down the remaining bytes never starts.
  e.sStatus.iMode = ModeRegular;
  e.lStoredLen = -5;
  EXPECT_EQ(EntryDataLength(e), 0);
}

// The high bits give the kind and the low nine the permissions: 0x1B6 is octal 0666, 0x124 is
// 0444, 0x1FF is 0777 and 0x16D is 0555. Read-only and system both take away writing. Directories
// and names ending in .EXE, .COM or .BAT, in either case, get execute; RUN.EXEC and a bare EXE
// don't.
TEST(FileMode, FromAttributesAndName) {
  struct Case { uint16_t kind; uint16_t attrib; const char* name; uint16_t mode; };
  const Case cases[] = {
      {ModeRegular, 0x20, "MOX4GNRL.DB", 0x81B6},
      {ModeRegular, 0x00, "MOX4GNRL.DB", 0x81B6},
      {ModeRegular, AttribReadOnly, "MOX4GNRL.DB", 0x8124},
      {ModeRegular, AttribSystem, "MOX4GNRL.DB", 0x8124},
      {ModeRegular, AttribHidden, "MOX4GNRL.DB", 0x81B6},
      {ModeRegular, 0x00, "RUN.EXE", 0x81FF},
      {ModeRegular, 0x00, "run.com", 0x81FF},
      {ModeRegular, 0x00, "Go.Bat", 0x81FF},
      {ModeRegular, AttribReadOnly, "RUN.COM", 0x816D},
      {ModeRegular, 0x00, "RUN.EXEC", 0x81B6},
      {ModeRegular, 0x00, "EXE", 0x81B6},
      {ModeDirectory, AttribDirectory, "SUB", 0x41FF},
      {ModeDirectory, AttribDirectory | AttribReadOnly, "SUB", 0x416D},
      {ModeCharDevice, 0x00, "CON", 0x21B6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeFromAttributes(c.kind, c.attrib, c.name), c.mode)
        << c.name << " attrib " << c.attrib;
  }
}

// The plain reference for the fast version. The int32_t sum can't overflow at the sizes used here:
// 100003 bytes of -128 come to about -12.8 million.
uint16_t SlowChecksum(const uint8_t* p, size_t n) {
  int32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<int8_t>(p[i]);
  return static_cast<uint16_t>(sum);
}

// By hand: 'a', 'b' and 'c' are 97 + 98 + 99 = 294 = 0x0126; two 0xFF bytes are -1 each, so -2 =
// 0xFFFE; 0x7F and 0x80 give 127 - 128 = -1 = 0xFFFF.
TEST(SetChecksum, Examples) {
  struct Case { Bytes data; uint16_t sum; };
  const Case cases[] = {
      {{}, 0x0000},
      {{'a', 'b', 'c'}, 0x0126},
      {{0xFF, 0xFF}, 0xFFFE},
      {{0x80}, static_cast<uint16_t>(-128)},
      {{0x7F, 0x80}, 0xFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddToChecksum(0, c.data.data(), c.data.size()), c.sum);
  }
  // 0x80 takes 128 off whatever came before.
  const uint8_t b80 = 0x80;
  EXPECT_EQ(AddToChecksum(0x0200, &b80, 1), 0x0180);
}

// With SSE2, AddToChecksum takes 64 bytes at a time and the rest singly, so lengths such as 63, 64
// and 65 test both loops and the step between them. The offsets cover every position within a
// 16-byte vector. The fixed seed makes a failure repeatable.
TEST(SetChecksum, FastPathAgreesAtEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  Bytes data(70000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t offset = 0; offset < 17; ++offset) {
    for (size_t n : {0, 1, 15, 16, 63, 64, 65, 127, 128, 1000, 4096, 65536}) {
      ASSERT_EQ(AddToChecksum(0, data.data() + offset, n),
                SlowChecksum(data.data() + offset, n))
          << "offset " << offset << " length " << n;
    }
  }
  // All 0x80 and all 0xFF over many blocks wrap modulo 65536.
  for (uint8_t v : {uint8_t{0x80}, uint8_t{0xFF}, uint8_t{0x7F}}) {
    Bytes same(100003, v);
    EXPECT_EQ(AddToChecksum(0, same.data(), same.size()),
              SlowChecksum(same.data(), same.size()));
  }
  // Summing piece by piece gives the same as all at once.
  uint16_t pieces = 0;
  // 3001 is no multiple of 64, so each piece also goes through the single-byte loop. The last
  // piece has only 977 bytes, hence the min.
  for (size_t at = 0; at < data.size(); at += 3001) {
    pieces = AddToChecksum(pieces, data.data() + at, std::min<size_t>(3001, data.size() - at));
  }
  EXPECT_EQ(pieces, SlowChecksum(data.data(), data.size()));
}

// ---- A set on real files, cut between disks where the test chooses. ----

struct TestFile {
  std::string name;
  Bytes data;
};

// The stream of entries for these files, and where each entry begins.
Bytes MakeStream(const std::vector<TestFile>& files, std::vector<size_t>* starts) {
  Bytes stream;
  for (const TestFile& f : files) {
    // An entry takes 96 header bytes, its data and 2 checksum bytes, low byte first, so one with 3
    // data bytes moves the next start on by 101.
    starts->push_back(stream.size());
    EntryHeader e;
    SetEntryName(&e, f.name.c_str());
    e.lSaved = 1700000000;
    e.iAttrib = AttribArchive;
    e.sStatus = MakeFileStatus(2, ModeFromAttributes(ModeRegular, 0x20, e.caName),
                               static_cast<int32_t>(f.data.size()), 1600000000);
    e.lStoredLen = static_cast<int32_t>(f.data.size());
    uint8_t h[EntryHeaderSize];
    WriteEntryHeader(e, h);
    stream.insert(stream.end(), h, h + EntryHeaderSize);
    stream.insert(stream.end(), f.data.begin(), f.data.end());
    uint16_t sum = AddToChecksum(0, f.data.data(), f.data.size());
    stream.push_back(static_cast<uint8_t>(sum));
    stream.push_back(static_cast<uint8_t>(sum >> 8));
  }
  return stream;
}

// Writes a stream as volume files and reads it back through a StreamReader, whose callbacks reach
// the fixture by the context pointer. A test calls WriteSet, then Start, then takes entries. One
// volume at a time is open, in file_. Tests with several cases call SetUp again, but that replaces
// only dir_: they must close file_ and reset the recorded headers, reads and counters they depend
// on themselves.
class CutSet : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestDirectory("set_format_test");
  }
  void TearDown() override {
    if (file_) std::fclose(file_);
    std::filesystem::remove_all(dir_);
  }

  std::string DiskPath(int disk) {
    return (dir_ / ("disk" + std::to_string(disk)) / VolumeFileName).string();
  }

  // Writes the stream as volume files cut after the given stream lengths;
  // the last disk gets the rest and 'Y'.
  void WriteSet(const Bytes& stream, const std::vector<size_t>& starts,
                const std::vector<size_t>& cuts, char lastFlag = 'Y') {
    // A volume holds the stream bytes from "from" up to, but not including, "to". Two equal cuts
    // leave a volume with nothing but its header, and with no cuts the loop still runs once and
    // writes disk 1.
    size_t from = 0;
    for (size_t d = 0; d <= cuts.size(); ++d) {
      size_t to = d < cuts.size() ? cuts[d] : stream.size();
      VolumeHeader h = MakeProvisionalHeader(static_cast<int>(d + 1), 1700000000,
                                             d < cuts.size() ? 'N' : lastFlag);
      // lFirstEntry is an offset in the volume file, so the header size is added: for a volume
      // starting at stream byte 40249 and an entry at 70297 it is 78 + 30048 = 30126. Starts
      // beyond the end of a shortened stream match no volume.
      for (size_t s : starts) {
        if (s >= from && s < to) { h.lFirstEntry = static_cast<int32_t>(VolumeHeaderSize + s - from); break; }
      }
      uint8_t hb[VolumeHeaderSize];
      WriteVolumeHeader(h, hb);
      std::filesystem::create_directories(dir_ / ("disk" + std::to_string(d + 1)));
      FILE* f = std::fopen(DiskPath(static_cast<int>(d + 1)).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(hb, 1, sizeof hb, f);
      if (to > from) std::fwrite(stream.data() + from, 1, to - from, f);
      std::fclose(f);
      headers_.push_back(h);
      from = to;
    }
  }

  // The request is recorded before failRead_ is compared, so 1 means the very first read. Volume
  // headers don't count, as Open reads those itself. A short count at the end of a volume is
  // passed on as it is.
  static int Read(void* context, uint8_t* into, int n) {
    CutSet* self = static_cast<CutSet*>(context);
    self->reads_.push_back(n);
    if (static_cast<int>(self->reads_.size()) == self->failRead_) return -1;
    return static_cast<int>(std::fread(into, 1, n, self->file_));
  }
  // Skips whole blocks, never past the end of the volume file.
  static int64_t Skip(void* context, int64_t n) {
    CutSet* self = static_cast<CutSet*>(context);
    // fseek can go beyond the end of a file without an error, so the length is found first and the
    // step is cut to what is left, down to 0.
    long at = std::ftell(self->file_);
    std::fseek(self->file_, 0, SEEK_END);
    long end = std::ftell(self->file_);
    int64_t step = std::min<int64_t>(n, end - at);
    std::fseek(self->file_, at + static_cast<long>(step), SEEK_SET);
    self->skipped_ += step;
    return step;
  }
  // A next volume that is missing or fails its header check becomes StreamDiskFailed, which the
  // tests expect to get back from the reader unchanged.
  static int Change(void* context, VolumeHeader* header) {
    CutSet* self = static_cast<CutSet*>(context);
    std::fclose(self->file_);
    self->file_ = nullptr;
    return self->Open(self->disk_ + 1, header) ? 0 : StreamDiskFailed;
  }
  // Leaves the file just behind the 78-byte header, so the first read on a volume starts off a
  // block boundary. A header that fails the check leaves file_ open for the caller or TearDown to
  // close.
  bool Open(int disk, VolumeHeader* header) {
    file_ = std::fopen(DiskPath(disk).c_str(), "rb");
    if (!file_) return false;
    uint8_t hb[VolumeHeaderSize];
    int got = static_cast<int>(std::fread(hb, 1, sizeof hb, file_));
    disk_ = disk;
    return CheckVolumeHeader(hb, got, disk, header) == VolumeOk;
  }

  void Start() {
    VolumeHeader first;
    ASSERT_TRUE(Open(1, &first));
    buffer_.assign(30816, 0);
    VolumeSource source{&CutSet::Read, &CutSet::Change, this};
    // skipping_ has to be set before Start, since the callback is put in place only here.
    if (skipping_) source.SkipVolume = &CutSet::Skip;
    StartStream(&reader_, buffer_.data(), static_cast<int>(buffer_.size()), first, source);
  }

  // Reads every entry; returns the result that ended the loop.
  int ReadAll(std::vector<TestFile>* out, std::vector<bool>* sumsOk) {
    // Each piece is copied and summed before ConsumeStream passes over it. An entry joins out only
    // once its checksum has been read, so when the stream breaks off, out holds just the whole
    // entries. A checksum is taken for every entry, which suits the regular files of MakeStream;
    // directory entries have none.
    for (;;) {
      EntryHeader e;
      int r = TakeEntryHeader(&reader_, &e);
      if (r != EntryReadOk) return r;
      TestFile f{e.caName, {}};
      int64_t remaining = EntryDataLength(e);
      uint16_t sum = 0;
      while (remaining > 0) {
        const uint8_t* data;
        int n;
        r = NextDataPiece(&reader_, remaining, &data, &n);
        if (r != EntryReadOk) return r;
        f.data.insert(f.data.end(), data, data + n);
        sum = AddToChecksum(sum, data, n);
        ConsumeStream(&reader_, n);
        remaining -= n;
      }
      uint16_t stored = 0;
      r = TakeChecksum(&reader_, &stored);
      if (r != EntryReadOk) return r;
      out->push_back(f);
      sumsOk->push_back(stored == sum);
    }
  }

  std::filesystem::path dir_;
  FILE* file_ = nullptr;
  int disk_ = 0;
  std::vector<VolumeHeader> headers_;
  std::vector<int> reads_;
  int failRead_ = 0;  // the read (from 1) that fails, 0 for none
  bool skipping_ = false;  // the source can skip
  int64_t skipped_ = 0;
  Bytes buffer_;
  StreamReader reader_;
};

std::vector<TestFile> SampleFiles() {
  std::mt19937 rng(11);
  std::vector<TestFile> files;
  // The 70000-byte file is more than twice the size of the reader's buffer, so it can't be held
  // there whole. The empty one has its checksum directly behind its header.
  for (size_t size : {size_t{0}, size_t{3}, size_t{70000}, size_t{2048}, size_t{100}, size_t{1}}) {
    TestFile f{"MOX4F" + std::to_string(files.size()) + ".DB", Bytes(size)};
    for (auto& b : f.data) b = static_cast<uint8_t>(rng());
    files.push_back(f);
  }
  return files;
}

TEST_F(CutSet, ReadsBackWholeWhereverTheDisksCutIt) {
  const std::vector<TestFile> files = SampleFiles();
  std::vector<size_t> starts;
  const Bytes stream = MakeStream(files, &starts);
  // starts: 0, 98, 199, 70297, 72443, 72641 (entry k header at starts[k]).
  struct Case { const char* what; std::vector<size_t> cuts; };
  // Cuts are stream lengths. Entry 2's checksum lies at 70295 and 70296, so the cut at starts[3] -
  // 1 = 70296 leaves its low byte on one disk and its high byte on the next. A cut at starts[2] +
  // 50 falls inside the 96-byte header, and the next disk begins with the other 46 header bytes.
  const Case cases[] = {
      {"one disk", {}},
      {"inside an entry header", {starts[2] + 40}},
      {"after the first header byte", {starts[1] + 1}},
      {"just before a header", {starts[3]}},
      {"inside data", {starts[2] + 96 + 12345}},
      {"between the checksum bytes", {starts[3] - 1}},
      {"before the checksum", {starts[3] - 2}},
      {"three disks, the middle one inside data only", {starts[2] + 50, starts[2] + 50 + 40000}},
      {"last disk holds only the last checksum byte", {stream.size() - 1}},
      // A diskette with little room left holds less than one read.
      {"a middle disk shorter than one read", {starts[2] + 50, starts[2] + 150}},
      {"a middle disk without stream bytes", {starts[2] + 50, starts[2] + 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headers_.clear();
    WriteSet(stream, starts, c.cuts);
    Start();
    std::vector<TestFile> back;
    std::vector<bool> sumsOk;
    EXPECT_EQ(ReadAll(&back, &sumsOk), EntrySetComplete);
    ASSERT_EQ(back.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(back[i].name, files[i].name);
      EXPECT_TRUE(back[i].data == files[i].data) << files[i].name;
      EXPECT_TRUE(sumsOk[i]) << files[i].name;
    }
    // Open overwrites file_ without closing it, so the last volume is closed before the next case.
    if (file_) { std::fclose(file_); file_ = nullptr; }
  }
}

TEST_F(CutSet, FirstEntryOffsetsAndBlockSizedReads) {
  const std::vector<TestFile> files = SampleFiles();
  std::vector<size_t> starts;
  const Bytes stream = MakeStream(files, &starts);
  // The middle volume runs from 249 to 40249. Entry 2 begins before it at 199 and entry 3 after it
  // at 70297, so no entry begins there.
  WriteSet(stream, starts, {starts[2] + 50, starts[2] + 50 + 40000});
  ASSERT_EQ(headers_.size(), 3u);
  EXPECT_EQ(headers_[0].lFirstEntry, 78);
  EXPECT_EQ(headers_[1].lFirstEntry, 0);  // only the middle of a file
  EXPECT_EQ(headers_[2].lFirstEntry, 78 + static_cast<int32_t>(starts[3] - (starts[2] + 50 + 40000)));
  Start();
  std::vector<TestFile> back;
  std::vector<bool> sumsOk;
  EXPECT_EQ(ReadAll(&back, &sumsOk), EntrySetComplete);
  // Every read asks for whole blocks, less the header on a disk's first.
  ASSERT_FALSE(reads_.empty());
  EXPECT_EQ(reads_[0], 30720 - 78);
  for (int n : reads_) EXPECT_TRUE(n % BlockSize == 0 || (n + 78) % BlockSize == 0) << n;
}

// Data passed over: whole blocks are skipped, the last bytes of an entry
// come with its checksum and the next header in a read of a few blocks, not
// a buffer full, and every read still ends on a block boundary, wherever
// the disks cut.
TEST_F(CutSet, PassingOverDataSkipsWholeBlocksAndReadsLittleElse) {
  std::vector<TestFile> files = SampleFiles();
  files.push_back(TestFile{"MOX4LONG.DB", Bytes(300000, 0x5A)});
  files.push_back(TestFile{"MOX4TAIL.DB", Bytes(5000, 0xA5)});
  std::vector<size_t> starts;
  const Bytes stream = MakeStream(files, &starts);
  // The long entry begins at 72740 and its data at 72836; the entry after it begins at 72836 +
  // 300000 + 2 = 372838.
  const size_t longData = starts[6] + EntryHeaderSize;
  struct Case {
    const char* what;
    std::vector<size_t> cuts;
  };
  const Case cases[] = {
      {"one disk", {}},
      {"cut inside data that is skipped", {longData + 100000}},
      {"cut inside the header after it", {starts[7] + 40}},
      {"cut just before its checksum", {starts[7] - 2}},
      {"a middle disk inside data only", {longData + 10, longData + 200000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headers_.clear();
    reads_.clear();
    skipped_ = 0;
    skipping_ = true;
    WriteSet(stream, starts, c.cuts);
    Start();
    size_t i = 0;
    for (;; ++i) {
      EntryHeader e;
      int r = TakeEntryHeader(&reader_, &e);
      if (r == EntrySetComplete) break;
      ASSERT_EQ(r, EntryReadOk);
      ASSERT_LT(i, files.size());
      EXPECT_EQ(std::string(e.caName), files[i].name);
      // PassOverData may pass fewer bytes than it was asked to, so it is called until none remain.
      // The check that n is at least 1 makes sure the loop ends.
      for (int64_t remaining = EntryDataLength(e); remaining > 0;) {
        int64_t n = 0;
        ASSERT_EQ(PassOverData(&reader_, remaining, &n), EntryReadOk);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, remaining);
        remaining -= n;
      }
      uint16_t stored = 0;
      // The data itself is never seen here, so the stored checksum is compared with one made from
      // the original file. This also shows that the reader stopped exactly at the end of the data.
      ASSERT_EQ(TakeChecksum(&reader_, &stored), EntryReadOk);
      EXPECT_EQ(stored, AddToChecksum(0, files[i].data.data(), files[i].data.size())) << files[i].name;
    }
    EXPECT_EQ(i, files.size());
    int64_t read = 0;
    for (int n : reads_) {
      EXPECT_TRUE(n % BlockSize == 0 || (n + 78) % BlockSize == 0) << n;
      read += n;
    }
    // The other files have 77152 data bytes together, so more than 200000 can be skipped only by
    // skipping within the long one. The reads are added up as requested, not as received, and must
    // stay below half the stream, 188968 bytes.
    EXPECT_GT(skipped_, 200000);
    EXPECT_LT(read, static_cast<int64_t>(stream.size()) / 2);
    if (file_) { std::fclose(file_); file_ = nullptr; }
  }
  skipping_ = false;
}

TEST_F(CutSet, EmptySet) {
  // Leaves one volume of 78 bytes, a header flagged 'Y' with nothing behind it. Reading it is an
  // ordinary end, not an error.
  WriteSet({}, {}, {});
  EXPECT_EQ(headers_[0].lFirstEntry, 0);
  Start();
  std::vector<TestFile> back;
  std::vector<bool> sumsOk;
  EXPECT_EQ(ReadAll(&back, &sumsOk), EntrySetComplete);
  EXPECT_TRUE(back.empty());
}

// The last volume is flagged 'Y' however short the stream is, so the result depends on the part of
// an entry where the bytes run out. A stream that stops exactly between two entries counts as
// complete, with 4 of the 6 files and no sign of the others.
TEST_F(CutSet, StreamEndingInsideAnEntrySaysWhere) {
  const std::vector<TestFile> files = SampleFiles();
  std::vector<size_t> starts;
  const Bytes stream = MakeStream(files, &starts);
  struct Case { const char* what; size_t length; int result; size_t whole; };
  const Case cases[] = {
      {"50 bytes into a header", starts[4] + 50, EntryCutInHeader, 4},
      {"inside data", starts[2] + 96 + 5000, EntryCutInData, 2},
      {"before the checksum", starts[3] - 2, EntryCutInChecksum, 2},
      {"between the checksum bytes", starts[3] - 1, EntryCutInChecksum, 2},
      {"exactly after an entry", starts[4], EntrySetComplete, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool twoDisks : {false, true}) {
      SetUp();
      headers_.clear();
      Bytes cut(stream.begin(), stream.begin() + c.length);
      std::vector<size_t> cuts;
      if (twoDisks) cuts.push_back(c.length / 2);
      WriteSet(cut, starts, cuts);
      Start();
      std::vector<TestFile> back;
      std::vector<bool> sumsOk;
      EXPECT_EQ(ReadAll(&back, &sumsOk), c.result);
      EXPECT_EQ(back.size(), c.whole);
      if (file_) { std::fclose(file_); file_ = nullptr; }
    }
  }
}

TEST_F(CutSet, FlippedDataByteFailsOnlyThatChecksum) {
  const std::vector<TestFile> files = SampleFiles();
  std::vector<size_t> starts;
  Bytes stream = MakeStream(files, &starts);
  // Flipping the lowest bit moves the byte's signed value by 1, so the sum can't stay the same.
  // The byte lies in entry 2's data, before the cut at starts[2] + 1000 and so on disk 1.
  stream[starts[2] + 96 + 777] ^= 0x01;
  WriteSet(stream, starts, {starts[2] + 1000});
  Start();
  std::vector<TestFile> back;
  std::vector<bool> sumsOk;
  EXPECT_EQ(ReadAll(&back, &sumsOk), EntrySetComplete);
  ASSERT_EQ(sumsOk.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(sumsOk[i], i != 2) << i;
}

TEST_F(CutSet, DiskFailuresPassUp) {
  const std::vector<TestFile> files = SampleFiles();
  std::vector<size_t> starts;
  const Bytes stream = MakeStream(files, &starts);
  {
    SCOPED_TRACE("a read that fails on a middle disk");
    WriteSet(stream, starts, {starts[2] + 50, starts[2] + 50 + 100});
    failRead_ = 2;  // the first on disk 1, then the first on disk 2
    Start();
    std::vector<TestFile> back;
    std::vector<bool> sumsOk;
    EXPECT_EQ(ReadAll(&back, &sumsOk), StreamReadFailed);
    if (file_) { std::fclose(file_); file_ = nullptr; }
  }
  {
    SCOPED_TRACE("the next disk missing");
    SetUp();
    failRead_ = 0;
    // failRead_ is compared with the length of reads_, so reads left over from the set before
    // would shift the count.
    reads_.clear();
    headers_.clear();
    WriteSet(stream, starts, {starts[2] + 50});
    std::filesystem::remove(DiskPath(2));
    Start();
    std::vector<TestFile> back;
    std::vector<bool> sumsOk;
    // Disk 1 holds 249 stream bytes, with entries 0 and 1 in full, yet none is expected back: the
    // failed change of disks has to come out before the reader hands over its first entry.
    EXPECT_EQ(ReadAll(&back, &sumsOk), StreamDiskFailed);
    EXPECT_TRUE(back.empty());  // disk 2 is needed before the first entry is whole
  }
  {
    SCOPED_TRACE("a broken-off set: the last disk is not flagged Y");
    SetUp();
    headers_.clear();
    // The one volume holds the whole stream but isn't marked as the last, so the reader asks for
    // disk 2, which doesn't exist, and Change fails.
    WriteSet(stream, starts, {}, 'N');
    Start();
    std::vector<TestFile> back;
    std::vector<bool> sumsOk;
    EXPECT_EQ(ReadAll(&back, &sumsOk), StreamDiskFailed);
  }
}

}  // namespace
