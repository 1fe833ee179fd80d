/*
 * Drives PC text mode through BIOS, DOS and mouse interrupts, hardware ports and direct writes to
 * video memory. DetectVideo probes the hardware and fills gVideoState, so it has to run before
 * PutCell, PutString and FillRect can follow the real geometry, page and mouse driver. PutTextAt,
 * SaveRect and RestoreRect ignore that state and ask the BIOS for the mode on each call. The
 * writers enclose their memory writes in a hide and a show of the mouse pointer.
 */
#include "screen/video.h"

#include <cstring>

#include "platform/pc/console_output.h"
#include "platform/pc/cpu.h"
#include "platform/pc/pc_memory.h"
#include "screen/mouse.h"

VideoState gVideoState;

namespace {

constexpr uint16_t StatusPort = 0x3DA;
constexpr uint8_t HorizontalRetrace = 0x01;
constexpr uint8_t VerticalRetrace = 0x08;
constexpr int FixedColumns = 80;
constexpr int FixedRowBytes = 160;
constexpr int StagingBytes = 170;

struct DisplayCombination {
  uint8_t iClass;
  uint8_t iMonitor;
};
// Indexed by the display code that BIOS function 1A00h returns in BL: code 8 gives class 5 and
// monitor 5, AdapterVga and MonitorAnalogColour. A {0, 0} entry counts as not found and lets the
// next probe run.
constexpr DisplayCombination DisplayCombinations[] = {
    {0, 0}, {1, 1}, {2, 2}, {0, 0}, {3, 3}, {3, 1}, {0, 0}, {5, 4}, {5, 5}, {0, 0}, {4, 3}, {4, 4}, {4, 5},
};
constexpr uint8_t EgaSwitchMonitors[] = {2, 3, 1, 2, 3, 1};

// ReadStatusPort is InPort(StatusPort), inline.
static_assert(StatusPort == 0x3DA);
void WaitWhileStatus(uint8_t bit) {
  while (ReadStatusPort() & bit) {
  }
}
void WaitUntilStatus(uint8_t bit) {
  while (!(ReadStatusPort() & bit)) {
  }
}

// The addressed writers hide the pointer through the driver itself.
void DriverHide() {
  // The driver counts hides and shows, so DriverShow has to test the same flag, and a hide needs
  // its show on every path.
  if (!gVideoState.bMouseDriver) return;
  CpuRegs regs;
  regs.ax = 2;
  Interrupt(0x33, regs);
}
void DriverShow() {
  if (!gVideoState.bMouseDriver) return;
  CpuRegs regs;
  regs.ax = 1;
  Interrupt(0x33, regs);
}

// The fixed 80-column family goes through the mouse layer.
void FixedHide() {
  if (MouseInUse()) MouseHide();
}
void FixedShow() {
  if (MouseInUse()) MouseShow();
}

int ScreenRows() {
  int rows = gVideoState.iRows;
  return rows > 0 ? rows : 25;
}
int ScreenColumns() {
  int columns = gVideoState.iColumns;
  return columns > 0 ? columns : 80;
}

uint32_t CellAddress(int row, int column) {
  // A cell is two bytes, character then attribute. On page 1 with 80 columns, row 2, column 3 lies
  // 4096 + (2 * 80 + 3) * 2 = 4422 bytes past the segment start.
  return LinearAddress(gVideoState.iSegment, 0) + static_cast<uint32_t>(gVideoState.iPage) * VideoPageBytes +
         static_cast<uint32_t>((row * ScreenColumns() + column) * 2);
}

bool OnScreen(int row, int column) {
  return row >= 0 && row < ScreenRows() && column >= 0 && column < ScreenColumns();
}

// Fixed 80-column family: page 0 of the segment the current mode uses.
uint32_t FixedBase() {
  return LinearAddress(GetVideoMode() == 7 ? MonoVideoSegment : ColourVideoSegment, 0);
}
int FixedRows() { return PeekByte(BdaRowsMinusOne) + 1; }

bool CrtcPresent(uint16_t indexPort) {
  // Tests for a CRTC by writing 0x69 to register 0x0F and reading it back. The old value is
  // restored before the answer is given, so a chip that is present keeps its setting.
  OutPort(indexPort, 0x0F);
  uint8_t saved = InPort(indexPort + 1);
  OutPort(indexPort + 1, 0x69);
  for (int pass = 0; pass < 256; ++pass) asm volatile("");  // settle time
  uint8_t readBack = InPort(indexPort + 1);
  OutPort(indexPort + 1, saved);
  return readBack == 0x69;
}

}  // namespace

void DetectVideo(int16_t& adapterClass, int16_t& monitorType) {
  CpuRegs regs;
  regs.set_ah(0x0F);
  Interrupt(0x10, regs);
  gVideoState.iMode = regs.al();
  gVideoState.iColumns = regs.ah();
  gVideoState.iPage = regs.bh();
  gVideoState.iSegment = gVideoState.iMode == 7 ? MonoVideoSegment : ColourVideoSegment;
  gVideoState.bSnow = 0;

  uint8_t adapter = 0, monitor = 0;
  regs = CpuRegs{};
  // The probes run in a fixed order: display code, then the EGA query, then the CRTC ports. A
  // later one runs only while class and monitor are both still 0.
  regs.ax = 0x1A00;
  Interrupt(0x10, regs);
  if (regs.al() == 0x1A && regs.bl() < sizeof DisplayCombinations / sizeof DisplayCombinations[0]) {
    adapter = DisplayCombinations[regs.bl()].iClass;
    monitor = DisplayCombinations[regs.bl()].iMonitor;
  }
  if (adapter == 0 && monitor == 0) {
    regs = CpuRegs{};
    regs.set_ah(0x12);
    regs.set_bl(0x10);
    Interrupt(0x10, regs);
    // BL still holding the 0x10 that was passed in means that no EGA BIOS answered.
    if (regs.bl() != 0x10) {
      adapter = AdapterEga;
      unsigned index = regs.cl() >> 1;
      monitor = index < sizeof EgaSwitchMonitors ? EgaSwitchMonitors[index] : 0;
    }
  }
  if (adapter == 0 && monitor == 0) {
    if (CrtcPresent(0x3B4)) {
      adapter = AdapterMda;
      monitor = MonitorMonochrome;
    } else if (CrtcPresent(0x3D4)) {
      adapter = AdapterCga;
      monitor = MonitorColour;
    }
  }
  gVideoState.iAdapterClass = adapter;
  gVideoState.iMonitor = monitor;
  // Below the EGA class the row count is fixed at 25; from there on it is read from BIOS data,
  // where 49 means 50 rows.
  gVideoState.iRows = adapter < AdapterEga ? 25 : static_cast<uint8_t>(PeekByte(BdaRowsMinusOne) + 1);

  regs = CpuRegs{};
  regs.ax = 0x3533;
  Interrupt(0x21, regs);
  // A driver counts as present only if vector 0x33 is not null and does not point to 0xCF, the
  // IRET opcode. A null vector fails first and is never read through.
  bool vectorSet = regs.es != 0 || regs.bx != 0;
  gVideoState.bMouseDriver = vectorSet && PeekByte(LinearAddress(regs.es, regs.bx)) != 0xCF ? 1 : 0;
  gVideoState.bSnow = adapter == AdapterCga ? 1 : 0;
  adapterClass = adapter;
  monitorType = monitor;
}

int PollKey(uint16_t& keyWord) {
  // Function 1 only peeks; function 0 then removes the key and cannot block, because one is
  // waiting. Dropped keys loop back, so one call can discard several. keyWord is left alone when
  // the result is 0.
  for (;;) {
    CpuRegs regs;
    regs.set_ah(0x01);
    Interrupt(0x16, regs);
    if (regs.bZero) return 0;
    uint16_t peeked = regs.ax;
    regs = CpuRegs{};
    regs.set_ah(0x00);
    Interrupt(0x16, regs);
    if (regs.ax == 0x2E03 || regs.ax == 0x0000) continue;  // Ctrl-C, Ctrl-Break
    keyWord = peeked;
    return 1;
  }
}

void PutCell(int row, int column, uint8_t character, uint8_t attribute) {
  if (!OnScreen(row, column)) return;
  DriverHide();
  if (gVideoState.bSnow) {
    DisableInterrupts();
    // Letting a running retrace end and then catching the next one gives a full interval from its
    // start, not the tail of one.
    WaitWhileStatus(HorizontalRetrace);
    WaitUntilStatus(HorizontalRetrace);
    EnableInterrupts();
  }
  uint32_t address = CellAddress(row, column);
  PokeByte(address, character);
  if (attribute != 0) PokeByte(address + 1, attribute);
  DriverShow();
}

void PutString(int row, int column, int vertical, const char* text, uint8_t attribute) {
  if (text == nullptr) return;
  DriverHide();
  if (gVideoState.bSnow) {
    DisableInterrupts();
    WaitUntilStatus(VerticalRetrace);
    EnableInterrupts();
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int r = row, c = column;
  for (;;) {
    uint8_t character = p[0];
    // The end test looks at the character alone, so in pair mode an attribute byte of 0 does not
    // end the text.
    if (character == 0) break;
    uint8_t cellAttribute = attribute;
    if (attribute == 0) {
      cellAttribute = p[1];
      p += 2;
    } else {
      p += 1;
    }
    if (!OnScreen(r, c)) break;  // clipped at the screen's edge
    uint32_t address = CellAddress(r, c);
    PokeByte(address, character);
    PokeByte(address + 1, cellAttribute);
    if (vertical == 1) {
      ++r;
    } else {
      ++c;
    }
  }
  DriverShow();
}

void FillRect(int row, int column, int height, int width, uint8_t character, uint8_t attribute) {
  int rows = ScreenRows(), columns = ScreenColumns();
  // Sizes below 1 are measured from the unclipped origin: row 20 with height 0 gives 25 - 20 = 5
  // rows. A negative origin loses its hidden part: row -2 with height 5 fills rows 0 to 2.
  if (height < 1) height = rows - row;
  if (width < 1) width = columns - column;
  int top = row < 0 ? 0 : row;
  int left = column < 0 ? 0 : column;
  int bottom = row + height - 1 < rows ? row + height - 1 : rows - 1;
  int right = column + width - 1 < columns ? column + width - 1 : columns - 1;
  if (top > bottom || left > right) return;
  DriverHide();
  for (int r = top; r <= bottom; ++r) {
    if (gVideoState.bSnow && (r - top) % 3 == 0) {
      DisableInterrupts();
      WaitUntilStatus(VerticalRetrace);
      EnableInterrupts();
    }
    for (int c = left; c <= right; ++c) {
      uint32_t address = CellAddress(r, c);
      if (character != 0) PokeByte(address, character);
      PokeByte(address + 1, attribute);
    }
  }
  DriverShow();
}

namespace {

// (character, attribute) pairs of `cells` characters of a text. Out of line,
// so that the fuzz builds' coverage ignore list keeps it.
[[gnu::noinline]] void StageCells(uint8_t* staging, const char* text, size_t cells, uint8_t attribute) {
  for (size_t i = 0; i < cells; ++i) {
    staging[i * 2] = static_cast<uint8_t>(text[i]);
    staging[i * 2 + 1] = attribute;
  }
}

}  // namespace

void PutTextAt(int row, int column, const char* text, uint8_t attribute) {
  if (text == nullptr || row < 0 || row >= FixedRows() || column < 0 || column >= FixedColumns) return;
  uint8_t staging[StagingBytes];
  size_t length = strlen(text);
  size_t bytes;
  if (attribute != 0) {
    // Staging holds 170 bytes, or 85 cells, more than a row of 80, so this cut never shortens
    // visible text; the row's own limit comes below.
    size_t cells = length < StagingBytes / 2 ? length : StagingBytes / 2;
    StageCells(staging, text, cells, attribute);
    bytes = cells * 2;
  } else {
    // The pairs are measured as a string, so here, unlike in PutString, a zero attribute byte ends
    // the text.
    bytes = length < StagingBytes ? length : StagingBytes;
    memcpy(staging, text, bytes);
  }
  // Clipped at the end of the row.
  size_t room = static_cast<size_t>(FixedColumns - column) * 2;
  if (bytes > room) bytes = room;
  FixedHide();
  if (GetVideoMode() != 7) WaitUntilStatus(VerticalRetrace);
  uint32_t address = FixedBase() + static_cast<uint32_t>(row * FixedRowBytes + column * 2);
  // The row lies inside the image once one is mapped; without one the
  // writes are dropped, as PokeByte drops them.
  if (uint8_t* screen = PcPointer(address, static_cast<uint32_t>(bytes))) memcpy(screen, staging, bytes);
  FixedShow();
}

namespace {

// One row of cells from `from` to `to`; on a colour adapter every cell waits
// for a horizontal retrace first.
template <bool Colour>
void CopyRectRow(uint8_t* to, const uint8_t* from, size_t cells) {
  for (size_t at = 0; at < cells * 2; at += 2) {
    if (Colour) {
      // This first wait runs with interrupts on. They are off only from the wait for the new
      // retrace to the end of the copy, so that no handler uses up the short interval.
      WaitWhileStatus(HorizontalRetrace);
      DisableInterrupts();
      WaitUntilStatus(HorizontalRetrace);
    }
    memcpy(to + at, from + at, 2);
    if (Colour) EnableInterrupts();
  }
}

// Copies between a cell buffer and the fixed 80-column screen; cells of the
// rectangle that lie off the screen are skipped on both sides.
void CopyRect(uint8_t* buffer, const uint8_t* source, const ScreenRect& rect, bool toScreen) {
  int cellsPerRow = rect.iRight - rect.iLeft + 1;
  int rowCount = rect.iBottom - rect.iTop + 1;
  if (cellsPerRow < 1 || rowCount < 1) return;
  // The buffer's row stride stays the full width of the rectangle even when cells are clipped.
  // With columns 78 to 81 a row takes 8 bytes, but only 80 - 78 = 2 cells are copied.
  int rowLength = cellsPerRow * 2;
  bool mono = GetVideoMode() == 7;
  int screenRows = FixedRows();
  // Every row of the fixed screen (256 at most) lies inside the image, so
  // one check covers the whole copy. Without an image, reads give 0 and
  // writes are dropped, as PeekByte and PokeByte do it: the row copied is
  // then a blank one, and one that is thrown away.
  uint8_t* screen = PcPointer(FixedBase(), static_cast<uint32_t>(screenRows * FixedRowBytes));
  uint8_t noImage[FixedRowBytes];
  int cellsOnScreen = FixedColumns - rect.iLeft < cellsPerRow ? FixedColumns - rect.iLeft : cellsPerRow;
  size_t cells = cellsOnScreen > 0 ? static_cast<size_t>(cellsOnScreen) : 0;
  FixedHide();
  for (int r = 0; r < rowCount; ++r) {
    int screenRow = rect.iTop + r;
    if (screenRow >= screenRows) break;
    uint8_t* row = screen != nullptr ? screen + screenRow * FixedRowBytes + rect.iLeft * 2 : noImage;
    if (screen == nullptr) memset(noImage, 0, sizeof noImage);
    uint8_t* to = toScreen ? row : buffer + r * rowLength;
    const uint8_t* from = toScreen ? source + r * rowLength : row;
    if (mono) {
      CopyRectRow<false>(to, from, cells);
    } else {
      CopyRectRow<true>(to, from, cells);
    }
  }
  FixedShow();
}

}  // namespace

void SaveRect(uint8_t* buffer, const ScreenRect& rect) {
  if (buffer != nullptr) CopyRect(buffer, nullptr, rect, false);
}

void RestoreRect(const uint8_t* buffer, const ScreenRect& rect) {
  if (buffer != nullptr) CopyRect(nullptr, buffer, rect, true);
}

void ScrollRect(int lines, uint8_t attribute, const ScreenRect& rect, int up) {
  FixedHide();
  CpuRegs regs;
  regs.set_ah(up == 1 ? 0x06 : 0x07);
  regs.set_al(static_cast<uint8_t>(lines));
  regs.set_bh(attribute);
  regs.set_ch(rect.iTop);
  regs.set_cl(rect.iLeft);
  regs.set_dh(rect.iBottom);
  regs.set_dl(rect.iRight);
  Interrupt(0x10, regs);
  FixedShow();
}

// Asks the BIOS each time and does not read gVideoState.iMode, so a mode change after DetectVideo
// is noticed.
int GetVideoMode() {
  CpuRegs regs;
  regs.set_ah(0x0F);
  Interrupt(0x10, regs);
  return regs.al();
}

int GetActivePage() {
  CpuRegs regs;
  regs.set_ah(0x0F);
  Interrupt(0x10, regs);
  return regs.bh();
}

void GetCursor(int& row, int& column) {
  CpuRegs regs;
  regs.set_ah(0x03);
  regs.set_bh(static_cast<uint8_t>(GetActivePage()));
  Interrupt(0x10, regs);
  row = regs.dh();
  column = regs.dl();
}

void SetCursorPosition(int row, int column) {
  CpuRegs regs;
  regs.set_ah(0x02);
  regs.set_bh(static_cast<uint8_t>(GetActivePage()));
  regs.set_dh(static_cast<uint8_t>(row));
  regs.set_dl(static_cast<uint8_t>(column));
  Interrupt(0x10, regs);
}

void SetCursorShape(int shape) {
  bool mono = GetVideoMode() == 7;
  CpuRegs regs;
  regs.set_ah(0x01);
  if (shape == 1) {
    regs.set_ch(mono ? 12 : 6);
    regs.set_cl(mono ? 13 : 7);
  } else if (shape == 2) {
    regs.set_ch(0);
    regs.set_cl(mono ? 13 : 7);
  } else {
    // Bit 5 of the start line turns the cursor off.
    regs.set_ch(0x20);
    regs.set_cl(0);
  }
  Interrupt(0x10, regs);
}

void Beep() { ConsoleWrite("\a", 1); }

// The buffer needs length + 1 bytes. A negative length counts as 0 and still writes the
// terminator.
void BlankString(char* buffer, int length) {
  if (buffer == nullptr) return;
  if (length < 0) length = 0;
  memset(buffer, ' ', static_cast<size_t>(length));
  buffer[length] = 0;
}

int LargestFreeBlock(uint32_t& bytes) {
  CpuRegs regs;
  regs.set_ah(0x48);
  // A request for 0xFFFF paragraphs is meant to fail: DOS then returns the largest free size in BX
  // and allocates nothing. BX = 0x1000 means 65536 bytes. The ordinary out-of-memory error gives
  // result 0.
  regs.bx = 0xFFFF;
  Interrupt(0x21, regs);
  bytes = static_cast<uint32_t>(regs.bx) * 16u;
  return regs.bCarry && regs.ax == 7 ? 7 : 0;
}
