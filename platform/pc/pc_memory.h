// The PC's real-mode memory, shared between the menu program and the module.
//
// One image of 1 MiB: interrupt vectors at 0000:0000, the BIOS data area at
// 0040:0000, video memory at B800:0000 (colour) and B000:0000 (mode 7), and
// the menu program's parameter block wherever the menu program put it.
// Linear address = segment * 16 + offset. Every access through this interface
// is bounds-checked against the image: reads outside give 0, writes outside
// are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t PcImageSize = 0x100000;
constexpr const char* PcImageEnvName = "MOX4_PC";

// BIOS data area fields (linear addresses).
constexpr uint32_t BdaVideoMode = 0x449;
constexpr uint32_t BdaColumns = 0x44A;        // 16-bit
constexpr uint32_t BdaPageSize = 0x44C;       // 16-bit
constexpr uint32_t BdaCursorPositions = 0x450;  // 8 pages x (column, row)
constexpr uint32_t BdaCursorShape = 0x460;    // end line, start line
constexpr uint32_t BdaActivePage = 0x462;
constexpr uint32_t BdaCrtcPort = 0x463;       // 16-bit: 3D4h colour, 3B4h mono
constexpr uint32_t BdaTickCount = 0x46C;      // 32-bit
constexpr uint32_t BdaMidnightFlag = 0x470;
constexpr uint32_t BdaRowsMinusOne = 0x484;

constexpr uint16_t ColourVideoSegment = 0xB800;
constexpr uint16_t MonoVideoSegment = 0xB000;
constexpr uint32_t VideoPageBytes = 4096;

constexpr uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
  return static_cast<uint32_t>(segment) * 16u + offset;
}

// Menu side: create a new POSIX shared-memory image (mode 0600), zero-filled,
// and map it. On success nameOut holds the object's name (for MOX4_PC).
// Returns 0, or an errno value with errorOut describing the failure.
int CreateSharedPcImage(std::string& nameOut, std::string& errorOut);

// Module side: map an existing image by name. Refuses an image that is
// missing, not owned by this user, writable by group or others, or not 1 MiB.
// Returns 0, or non-zero with one clear line in errorOut.
int AttachSharedPcImage(const char* name, std::string& errorOut);

// Remove the shared object's name (the menu program does this once the
// module has ended). The mapping stays usable.
void UnlinkSharedPcImage(const std::string& name);

// Tests and tools: a private, zero-filled image in this process only.
void UsePrivatePcImage();

// True once an image is mapped.
bool PcImageMapped();

// Base of the image; null when none is mapped.
uint8_t* PcMemory();

// True when [linear, linear + length) lies wholly inside the image.
bool PcRangeValid(uint32_t linear, uint32_t length);

// Pointer to a linear address, or null when [linear, linear + length) is not
// wholly inside the image.
uint8_t* PcPointer(uint32_t linear, uint32_t length = 1);

uint8_t PeekByte(uint32_t linear);
uint16_t PeekWord(uint32_t linear);
uint32_t PeekDword(uint32_t linear);
void PokeByte(uint32_t linear, uint8_t value);
void PokeWord(uint32_t linear, uint16_t value);
void PokeDword(uint32_t linear, uint32_t value);

// Interrupt vector n as segment:offset (IVT at linear 0).
void GetInterruptVector(uint8_t n, uint16_t& segment, uint16_t& offset);
void SetInterruptVector(uint8_t n, uint16_t segment, uint16_t offset);

// What the machine looks like when the module starts. The menu program
// fills the image once with this; tests do the same on a private image.
struct PcMachineSetup {
  bool bMonochrome = false;   // mode 7 at B000 instead of mode 3 at B800
  bool bMousePresent = true;  // interrupt 33h points at a driver, not at IRET
  bool bRecordManagerLoaded = true;  // interrupt 7Bh offset 0x33
  bool bRecordManagerMultiUser = true;  // the multi-user variant (int 2Fh AB00h)
};
void InitialisePcMachine(const PcMachineSetup& setup);
