/*
 * Maps the 1 MiB image, keeps its base in gImage, and gives byte, word and dword access that
 * checks the range first. One of the three mapping functions has to succeed before anything else
 * is useful: create and attach share a named object between processes, while the private variant
 * serves this process alone. InitialisePcMachine then writes vectors, BIOS data and a blank screen
 * through the same checked calls.
 */
#include "platform/pc/pc_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Null until a mapping succeeds; PcRangeValid tests it, so without an image peeks give 0 and pokes
// do nothing.
uint8_t* gImage = nullptr;

// Where the stand-in interrupt routines live: a few bytes in the BIOS ROM
// area, so that vector checks find real code bytes behind the vectors.
constexpr uint16_t StubSegment = 0xF000;
constexpr uint16_t MouseStubOffset = 0xE000;   // byte 0xCB (a far return)
constexpr uint16_t IretStubOffset = 0xE010;    // byte 0xCF (IRET)
constexpr uint16_t RecordManagerOffset = 0x0033;
constexpr uint16_t RecordManagerSegment = 0xF100;

}  // namespace

int CreateSharedPcImage(std::string& nameOut, std::string& errorOut) {
  std::string name = "/mox4-pc-" + std::to_string(getpid());
  // An object left under this name by a process with the same id would make the O_EXCL create
  // below fail.
  shm_unlink(name.c_str());
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    int e = errno;
    errorOut = "cannot create the PC memory image " + name + ": " + std::strerror(e);
    return e;
  }
  // The new object has length zero; extending it supplies the zero bytes that callers start from.
  if (ftruncate(fd, PcImageSize) != 0) {
    // Saved first, because close and shm_unlink may change errno.
    int e = errno;
    close(fd);
    shm_unlink(name.c_str());
    errorOut = "cannot size the PC memory image: " + std::string(std::strerror(e));
    return e;
  }
  // MAP_SHARED lets every process that maps the object see these stores; the mapping outlives the
  // descriptor.
  void* p = mmap(nullptr, PcImageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    int e = errno;
    shm_unlink(name.c_str());
    errorOut = "cannot map the PC memory image: " + std::string(std::strerror(e));
    return e;
  }
  gImage = static_cast<uint8_t*>(p);
  nameOut = name;
  return 0;
}

int AttachSharedPcImage(const char* name, std::string& errorOut) {
  if (name == nullptr || *name == '\0') {
    errorOut = "no PC memory image: " + std::string(PcImageEnvName) +
               " is not set (start the module through mox4menu)";
    return 1;
  }
  // Accepts a leading slash, no further slash, and at most 200 characters in all.
  if (name[0] != '/' || std::strchr(name + 1, '/') != nullptr || std::strlen(name) > 200) {
    errorOut = "the PC memory image name is not valid: " + std::string(name);
    return 1;
  }
  int fd = shm_open(name, O_RDWR, 0);
  if (fd < 0) {
    errorOut = "cannot open the PC memory image " + std::string(name) + ": " +
               std::strerror(errno);
    return 1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    errorOut = "cannot examine the PC memory image: " + std::string(std::strerror(errno));
    close(fd);
    return 1;
  }
  // Owner, mode and size are read from the open descriptor, so they describe the very object that
  // is mapped below.
  if (st.st_uid != geteuid()) {
    errorOut = "the PC memory image " + std::string(name) + " belongs to another user";
    close(fd);
    return 1;
  }
  // Octal 077 covers all group and other permission bits; the 0600 used at creation has none of
  // them.
  if ((st.st_mode & 077) != 0) {
    errorOut = "the PC memory image " + std::string(name) +
               " may be read or written by others (its mode must be 0600)";
    close(fd);
    return 1;
  }
  // Touching mapped pages beyond the object's end would raise SIGBUS, so the size must match
  // before mapping.
  if (st.st_size != static_cast<off_t>(PcImageSize)) {
    errorOut = "the PC memory image " + std::string(name) + " is not 1 MiB";
    close(fd);
    return 1;
  }
  void* p = mmap(nullptr, PcImageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    errorOut = "cannot map the PC memory image: " + std::string(std::strerror(errno));
    return 1;
  }
  gImage = static_cast<uint8_t*>(p);
  return 0;
}

void UnlinkSharedPcImage(const std::string& name) { shm_unlink(name.c_str()); }

// Replaces any current mapping, so pointers obtained earlier from PcMemory or PcPointer become
// invalid.
void UsePrivatePcImage() {
  if (gImage != nullptr) munmap(gImage, PcImageSize);
  void* p = mmap(nullptr, PcImageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  gImage = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

bool PcImageMapped() { return gImage != nullptr; }

uint8_t* PcMemory() { return gImage; }

// Comparing length with the room left avoids a 32-bit wrap in linear + length. At FFF00h there is
// room for 100h bytes, so a length of 101h fails. A zero length is valid even at the very end.
bool PcRangeValid(uint32_t linear, uint32_t length) {
  return gImage != nullptr && linear <= PcImageSize && length <= PcImageSize - linear;
}

uint8_t* PcPointer(uint32_t linear, uint32_t length) {
  return PcRangeValid(linear, length) ? gImage + linear : nullptr;
}

uint8_t PeekByte(uint32_t linear) { return PcRangeValid(linear, 1) ? gImage[linear] : 0; }

// Low byte first: bytes 34h 12h read as 1234h. A word that straddles the end gives 0, not half a
// value.
uint16_t PeekWord(uint32_t linear) {
  if (!PcRangeValid(linear, 2)) return 0;
  return static_cast<uint16_t>(gImage[linear] | (gImage[linear + 1] << 8));
}

uint32_t PeekDword(uint32_t linear) {
  if (!PcRangeValid(linear, 4)) return 0;
  return static_cast<uint32_t>(gImage[linear]) | (static_cast<uint32_t>(gImage[linear + 1]) << 8) |
         (static_cast<uint32_t>(gImage[linear + 2]) << 16) |
         (static_cast<uint32_t>(gImage[linear + 3]) << 24);
}

void PokeByte(uint32_t linear, uint8_t value) {
  if (PcRangeValid(linear, 1)) gImage[linear] = value;
}

// The whole range is checked before the first store, so a word is written completely or not at
// all.
void PokeWord(uint32_t linear, uint16_t value) {
  if (!PcRangeValid(linear, 2)) return;
  gImage[linear] = static_cast<uint8_t>(value);
  gImage[linear + 1] = static_cast<uint8_t>(value >> 8);
}

void PokeDword(uint32_t linear, uint32_t value) {
  if (!PcRangeValid(linear, 4)) return;
  // Stores the lowest byte first: 12345678h becomes 78h 56h 34h 12h.
  for (int i = 0; i < 4; ++i) gImage[linear + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each vector takes four bytes, offset before segment: for 33h the offset is at CCh and the
// segment at CEh.
void GetInterruptVector(uint8_t n, uint16_t& segment, uint16_t& offset) {
  offset = PeekWord(n * 4u);
  segment = PeekWord(n * 4u + 2);
}

void SetInterruptVector(uint8_t n, uint16_t segment, uint16_t offset) {
  PokeWord(n * 4u, offset);
  PokeWord(n * 4u + 2, segment);
}

// Needs a mapped image. It writes only particular fields, so a repeated call on the same image
// leaves other memory, such as the other video segment, as it was.
void InitialisePcMachine(const PcMachineSetup& setup) {
  PokeByte(LinearAddress(StubSegment, MouseStubOffset), 0xCB);
  PokeByte(LinearAddress(StubSegment, IretStubOffset), 0xCF);
  PokeByte(LinearAddress(RecordManagerSegment, RecordManagerOffset), 0xCB);
  // The byte after the record manager's entry marks its multi-user variant.
  PokeByte(LinearAddress(RecordManagerSegment, RecordManagerOffset) + 1,
           setup.bRecordManagerMultiUser ? 'M' : 0);
  // The vector is set either way; a caller tells the cases apart by the byte it points at, CBh
  // with a driver and CFh without.
  if (setup.bMousePresent) {
    SetInterruptVector(0x33, StubSegment, MouseStubOffset);
  } else {
    SetInterruptVector(0x33, StubSegment, IretStubOffset);
  }
  if (setup.bRecordManagerLoaded) {
    SetInterruptVector(0x7B, RecordManagerSegment, RecordManagerOffset);
  } else {
    // The entry bytes above are written regardless; a zero vector is what shows that the record
    // manager is not loaded.
    SetInterruptVector(0x7B, 0, 0);
  }
  PokeByte(BdaVideoMode, setup.bMonochrome ? 7 : 3);
  PokeWord(BdaColumns, 80);
  PokeWord(BdaPageSize, VideoPageBytes);
  for (int page = 0; page < 8; ++page) PokeWord(BdaCursorPositions + page * 2, 0);
  // The end line comes first, then the start line: 6 to 7 in colour, 12 to 13 in monochrome.
  PokeByte(BdaCursorShape, setup.bMonochrome ? 13 : 7);
  PokeByte(BdaCursorShape + 1, setup.bMonochrome ? 12 : 6);
  PokeByte(BdaActivePage, 0);
  PokeWord(BdaCrtcPort, setup.bMonochrome ? 0x3B4 : 0x3D4);
  PokeByte(BdaRowsMinusOne, 24);
  // Blank the visible page: spaces in light grey on black.
  constexpr uint32_t PageBytes = 80 * 25 * 2;
  // Only the 4000 visible bytes are blanked; the remaining 96 of the 4096-byte page keep their
  // contents.
  uint8_t* page = PcPointer(LinearAddress(setup.bMonochrome ? MonoVideoSegment : ColourVideoSegment, 0), PageBytes);
  if (page == nullptr) return;
  page[0] = ' ';
  page[1] = 0x07;
  // Each copy doubles the blanked cells: a few steps instead of one per byte.
  for (uint32_t done = 2; done < PageBytes; done *= 2) {
    // The source is the part already filled and the length never exceeds it, so the ranges cannot
    // overlap. The last step starts at 2048 and copies just the remaining 1952 bytes.
    std::memcpy(page + done, page, done < PageBytes - done ? done : PageBytes - done);
  }
}
