// The parameter block and its address argument on any input: the argument
// is read or refused as the menu program's convention says, a block that
// does not lie wholly inside the PC image is never read, and one that does
// is read with every text bounded by its field; writing the settings back
// changes nothing in the image but the returned fields, which go back as
// they came (the data directory up to its terminator, supplied at the
// field's end when missing), and the colours, mouse state and directories
// read from it drive the screen and the mouse without breaking either.
//
// Input: the argument text's length and bytes, then the block's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/pc_memory.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "settings/run_settings.h"
#include "shell/block_argument.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

// The argument read independently: blanks, a sign, digits.
bool Expected(const std::string& text, int64_t& value) {
  size_t at = 0;
  while (at < text.size() && text[at] != 0 && std::strchr(" \t\n\v\f\r", text[at]) != nullptr) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > 0x80000000LL) value = 0x80000001LL;  // too large either way
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  std::string argument = in.Take(in.Byte());
  std::string block = in.Rest();
  // An argument is a C string.
  argument = argument.substr(0, argument.find('\0'));

  int32_t packed = 0;
  BlockArgumentResult result = ConvertBlockArgument(argument.c_str(), packed);
  int64_t value = 0;
  bool digits = Expected(argument, value);
  if (!digits && result != BlockArgumentNoDigits) FuzzFault("an argument without digits was taken", argument);
  if (digits && (value > INT32_MAX || value < INT32_MIN) && result != BlockArgumentTooLarge) {
    FuzzFault("an argument past 32 bits was taken", argument);
  }
  if (result != BlockArgumentOk) return 0;
  if (packed != value) FuzzFault("the argument reads as another number", argument + " " + std::to_string(packed));

  StartFuzzMachine();
  uint32_t linear = BlockLinearAddress(packed);
  uint32_t expectedLinear = (static_cast<uint32_t>(packed) >> 16) * 16 + (static_cast<uint32_t>(packed) & 0xFFFF);
  if (linear != expectedLinear) FuzzFault("segment and offset give another linear address", argument);
  if (!PcRangeValid(linear, ParentBlockSize)) {
    if (linear + uint64_t{ParentBlockSize} <= PcImageSize) FuzzFault("a block inside the image is refused", argument);
    return 0;
  }
  // The block where the argument says, the rest of the image as it was.
  block.resize(std::max<size_t>(block.size(), ParentBlockSize), '\0');
  block.resize(ParentBlockSize);
  std::memcpy(PcMemory() + linear, block.data(), ParentBlockSize);
  // Copies of the whole image, kept with their memory from run to run.
  static std::string image, after;
  image.assign(reinterpret_cast<const char*>(PcMemory()), PcImageSize);

  LoadRunSettings(linear);
  const RunSettings& s = gRunSettings;
  for (const char* text : {s.caText228, s.caProgramDirectory, s.caDataDirectory})
    if (strnlen(text, DirectorySize) >= DirectorySize) FuzzFault("a directory text without its terminator");
  if (strnlen(s.caText660, sizeof s.caText660) >= sizeof s.caText660) FuzzFault("a text without its terminator");
  if (std::memcmp(s.caColourTable, block.data() + PbColourTable, ColourTableSize) != 0) FuzzFault("other colours");
  if (s.iOpenModeMask != 0 && s.iOpenModeMask != 512) FuzzFault("an open mode that is not 0 or 512");

  WriteBackRunSettings(linear);
  after.assign(reinterpret_cast<const char*>(PcMemory()), PcImageSize);
  // Only a missing terminator of the data directory may be supplied.
  size_t directory = strnlen(s.caDataDirectory, DirectorySize);
  size_t terminator = linear + PbDataDirectory + directory;
  if (directory == DirectorySize - 1 && after[terminator] == 0) after[terminator] = image[terminator];
  if (after != image) {
    size_t i = 0;
    while (after[i] == image[i]) ++i;
    FuzzFault("writing back changed a byte it should not", std::to_string(static_cast<int64_t>(i) - linear));
  }

  // The settings at work: the colours in windows and on the screen, the
  // mouse from its stored state.
  Window w;
  for (int scheme = 0; scheme < 8; ++scheme) {
    if (CreateWindow(w, scheme, 3 + scheme, 5, 10 + scheme, 60, FrameDouble, 1, ' ', "Title") == 0) {
      ShowWindow(w);
      PrintInWindow(w, s.caDataDirectory, 1, 1, w.iFrameAttribute);
      CloseWindow(w);
    }
  }
  FillRect(7, 22, 9, 35, 176, s.caColourTable[2]);
  if (MouseInUse()) {
    MouseShow();
    int row = 0, column = 0;
    MouseReadNow(row, column);
    if (row < 0 || row > 24 || column < 0 || column > 79) FuzzFault("the mouse is off the screen");
    MouseHide();
  }
  return 0;
}
