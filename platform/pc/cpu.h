// Register-level services of the emulated PC: software interrupts and I/O
// ports, as the program has always called them.
//
// Interrupt(n, regs) serves:
//   10h video (functions 01h, 02h, 03h, 06h, 07h, 0Eh, 0Fh, 1Ah, 12h/BL=10h)
//   13h disk (00h reset, 04h verify; DL = 0 for A:, 1 for B:)
//   16h keyboard (00h take, 01h peek: zero flag set when no key)
//   1Ah time of day (00h: CX:DX ticks since midnight, AL midnight flag)
//   21h DOS (30h version, 35h get vector into ES:BX, 48h allocate)
//   33h mouse driver (01h show, 02h hide, 03h position and buttons,
//       07h column limits, 08h row limits)
//   2Fh multiplex (ABxxh: the multi-user record manager)
//   7Bh the record manager; 7Fh function 0200h: yield
//   (platform/record_manager/record_manager.h)
// Other numbers return with the carry flag set and registers unchanged.
#pragma once

#include <cstdint>

struct CpuRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, ds = 0, es = 0;
  bool bCarry = false;
  bool bZero = false;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
};

void Interrupt(uint8_t number, CpuRegs& regs);

// I/O ports. The CRTC index/data pairs 3B4h/3B5h (monochrome machine) and
// 3D4h/3D5h (colour machine) hold registers that read back what was written;
// the other pair floats (reads 0xFF). Status port 3DAh (3BAh) reports retrace
// on every other read, so every wait for an edge ends at once.
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

// The status port's read, the same as InPort(0x3DA): inline, because the
// screen code polls it around every cell it copies.
extern bool gStatusPortPhase;
inline uint8_t ReadStatusPort() {
  gStatusPortPhase = !gStatusPortPhase;
  return gStatusPortPhase ? 0x09 : 0x00;
}

// Interrupt enable and disable: no-ops kept so callers read as they always did.
inline void DisableInterrupts() {}
inline void EnableInterrupts() {}
