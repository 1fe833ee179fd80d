#include "platform/pc/cpu.h"

#include "platform/pc/pc_memory.h"

namespace {
uint8_t gCrtcIndex[2] = {0, 0};
uint8_t gCrtcRegisters[2][32] = {};

// 0 for the monochrome pair, 1 for the colour pair; -1 when that pair does not
// exist on this machine.
int CrtcPair(uint16_t port) {
  bool mono = PeekByte(BdaVideoMode) == 7;
  if (port == 0x3B4 || port == 0x3B5) return mono ? 0 : -1;
  if (port == 0x3D4 || port == 0x3D5) return mono ? -1 : 1;
  return -1;
}
}  // namespace

bool gStatusPortPhase = false;

uint8_t InPort(uint16_t port) {
  if (port == 0x3DA || port == 0x3BA) return ReadStatusPort();
  int pair = CrtcPair(port);
  if (pair < 0) return 0xFF;
  if ((port & 1) == 0) return gCrtcIndex[pair];
  return gCrtcRegisters[pair][gCrtcIndex[pair] & 31];
}

void OutPort(uint16_t port, uint8_t value) {
  int pair = CrtcPair(port);
  if (pair < 0) return;
  if ((port & 1) == 0) {
    gCrtcIndex[pair] = value;
  } else {
    gCrtcRegisters[pair][gCrtcIndex[pair] & 31] = value;
  }
}
