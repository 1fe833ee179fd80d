// The test machine, for unit tests of the screen layer and its users and
// for the fuzz targets: a private PC image, an empty input queue, a fresh
// mouse driver and run settings, and the video state detected on it.
// Header only; tests include it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/pc/bios.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc_memory.h"
#include "screen/video.h"
#include "settings/run_settings.h"

// Colour table of the tests: byte n is 0x10 + n, so every attribute names
// the byte it came from. keepImage: an image mapped already is cleared
// rather than a fresh one mapped (the fuzz targets start a machine for
// every input, and mapping costs more than most inputs).
inline void StartScreenMachine(bool monochrome = false, bool mouseInUse = false, bool keepImage = false) {
  if (keepImage && PcImageMapped()) {
    std::memset(PcMemory(), 0, PcImageSize);
  } else {
    UsePrivatePcImage();
  }
  PcMachineSetup setup;
  setup.bMonochrome = monochrome;
  InitialisePcMachine(setup);
  InputClear();
  ResetMouseDriver();
  SetTickOverride(false, 0);
  gRunSettings = RunSettings{};
  for (int i = 0; i < ColourTableSize; ++i) gRunSettings.caColourTable[i] = static_cast<uint8_t>(0x10 + i);
  gRunSettings.sMouse.iMode = mouseInUse ? 3 : 4;
  int16_t adapter = 0, monitor = 0;
  DetectVideo(adapter, monitor);
}

// Cell of page 0 of the current mode.
inline uint8_t CharAt(int row, int column) {
  return PeekByte(BiosCellAddress(0, row, column));
}
inline uint8_t AttrAt(int row, int column) {
  return PeekByte(BiosCellAddress(0, row, column) + 1);
}

// A row's characters as raw code page 437 bytes.
inline std::string RowChars(int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) text.push_back(static_cast<char>(CharAt(row, c)));
  return text;
}

// Fills the whole screen with a pattern that differs in every cell, so that
// a restore that misses or shifts a cell shows.
inline void PaintPattern() {
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      uint32_t a = BiosCellAddress(0, r, c);
      PokeByte(a, static_cast<uint8_t>('A' + (r * 80 + c) % 26));
      PokeByte(a + 1, static_cast<uint8_t>(1 + (r * 7 + c) % 127));
    }
  }
}

// Snapshot of both video segments' first pages (and a guard band after them).
struct VideoSnapshot {
  uint8_t caColour[2 * VideoPageBytes];
  uint8_t caMono[2 * VideoPageBytes];
};
inline void TakeSnapshot(VideoSnapshot& s) {
  memcpy(s.caColour, PcPointer(LinearAddress(ColourVideoSegment, 0), sizeof s.caColour), sizeof s.caColour);
  memcpy(s.caMono, PcPointer(LinearAddress(MonoVideoSegment, 0), sizeof s.caMono), sizeof s.caMono);
}
