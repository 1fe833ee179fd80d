// The field editor on any format, stored value, options, place and keys:
// it draws only on the screen, never hangs, never writes past the value's
// width and its terminator, and ends with a key.
//
// Input: the format (an index into Formats, or from 200 on a length and
// the format's bytes), the row and column, the options word, the exit keys
// (an index into ExitKeys), the value (a length and the bytes), the number
// of key words and the words.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "forms/field_editor.h"
#include "screen/key_codes.h"
#include "screen/video.h"
#include "settings/run_settings.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

const char* const Formats[] = {"%-10sC", "%-3sa",  "%-40sC",  "%-8sP",  "%11.4fF", "%4d",     "%5.2uf",
                               "%6m",    "%7.2f",  "%m",      "%-6.3uf", "%%%-3sC", "%-4s%n%s", "%-5C",
                               "%-79sC", "%120d", "%-10sX9", "%3.0f",  "%-2sN",   "%-12sU"};
constexpr int FormatCount = sizeof Formats / sizeof Formats[0];
const int NoExitKeys[] = {0};
const int SomeExitKeys[] = {KeyTab, KeyShiftTab, KeyUp, KeyDown, KeyF1, KeyPgDn, 0};
const int* const ExitKeys[] = {nullptr, NoExitKeys, SomeExitKeys};
constexpr size_t ValueRoom = EditBufferSize + 1;
constexpr size_t Guard = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint8_t choice = in.Byte();
  std::string format = choice < 200 ? Formats[choice % FormatCount] : in.Take(in.Byte() % (MaxFormatLength + 8));
  format = format.substr(0, format.find('\0'));
  int row = in.Byte() % 25;
  int column = in.Byte() % 80;
  uint16_t options = in.Word();
  const int* exitKeys = ExitKeys[in.Byte() % 3];
  std::string stored = in.Take(in.Byte() % ValueRoom);
  std::vector<uint16_t> keys(in.Byte() % 48);
  for (uint16_t& k : keys) k = in.Word();

  // The value's room, then guard bytes that nothing may touch.
  std::vector<char> value(ValueRoom + Guard, static_cast<char>(0xA5));
  std::memset(value.data(), 0, ValueRoom);
  std::memcpy(value.data(), stored.data(), stored.size());

  StartFuzzMachine();
  gRunSettings.sMouse.iMode = 3;
  FuzzDisplay display(keys, {0x011B, 0x1C0D}, 400);
  KeepImageOutsideScreen();
  SetCursorPosition(row, column);
  EditField(value.data(), format.c_str(), exitKeys, 0, options);
  if (!ImageOutsideScreenKept()) FuzzFault("the field editor drew outside the screen", format);
  for (size_t i = ValueRoom; i < value.size(); ++i) {
    if (value[i] != static_cast<char>(0xA5)) FuzzFault("the field editor wrote past the value", format);
  }
  return 0;
}
