// The terminal description from TERM, NO_COLOR, COLORTERM and the terminal
// database: whatever capabilities an entry gives, it never breaks, every key
// sequence it takes starts with Esc and is longer than one byte, NO_COLOR
// always gives monochrome, and the input decoder takes its keys and reads
// each sequence sent alone.
//
// The entry is written from the input in the database's compiled form, whole
// (the database's own reader is not the program's, and breaks on damaged
// files by itself). Input: flags (1 NO_COLOR set, 2 NO_COLOR empty, 4
// COLORTERM set), the terminal type (an index into Types; the first two
// name the entry of the input), the number of colours (16 bits), then
// capabilities, each an index into Capabilities, a length and the bytes.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/display/terminal/input_decoder.h"
#include "platform/display/terminal/terminal_description.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

const char* const Types[] = {"mox4fuzz", "linux-fuzz", "xterm", "linux", "dumb", "", "xterm-256color", "no-such-terminal"};

// Standard string capabilities by their index in the compiled form, then
// extended ones (index -1) by name.
struct Capability {
  const char* pName;
  int iIndex;
};
const Capability Capabilities[] = {
    {"kbs", 55},   {"kcuu1", 87}, {"kcud1", 61}, {"kcub1", 79}, {"kcuf1", 83}, {"khome", 76}, {"kend", 164},
    {"kich1", 77}, {"kdch1", 59}, {"kpp", 82},   {"knp", 81},   {"kcbt", 148}, {"kent", 165}, {"kf1", 66},
    {"kf2", 68},   {"kf5", 71},   {"kf10", 67},  {"kf11", 216}, {"kf12", 217}, {"kf13", 218}, {"kf24", 229},
    {"kf25", 230}, {"kf37", 242}, {"kf49", 254}, {"kf60", 265}, {"kLFT5", -1},  {"kRIT5", -1}, {"kUP5", -1},
    {"kDN5", -1},  {"kHOM5", -1}, {"kEND5", -1}, {"kPRV5", -1}, {"kNXT5", -1}, {"kxIN", -1},  {"cup", 10},
    {"smcup", 28}, {"rmcup", 40}, {"kmous", 355}, {"smacs", 25}, {"rmacs", 38}, {"acsc", 146}, {"BE", -1},
};
constexpr int StringCount = 356;
constexpr int ColoursIndex = 13;

void PutShort(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// A compiled entry (the 16-bit legacy form with its extended part).
std::string CompiledEntry(int colours, const std::map<int, std::string>& standard,
                          const std::map<std::string, std::string>& extended) {
  std::string names = "mox4fuzz|fuzzed terminal";
  names.push_back('\0');
  std::string table;
  std::vector<int> offsets(StringCount, -1);
  for (const auto& [index, value] : standard) {
    offsets[static_cast<size_t>(index)] = static_cast<int>(table.size());
    table += value;
    table.push_back('\0');
  }
  std::string out;
  for (int v : {0432, static_cast<int>(names.size()), 0, ColoursIndex + 1, StringCount, static_cast<int>(table.size())})
    PutShort(out, v);
  out += names;
  if (out.size() % 2) out.push_back('\0');
  for (int i = 0; i <= ColoursIndex; ++i) PutShort(out, i == ColoursIndex ? colours : -1);
  for (int o : offsets) PutShort(out, o);
  out += table;
  if (extended.empty()) return out;
  if (out.size() % 2) out.push_back('\0');
  std::string strings, nameTable;
  std::vector<int> stringOffsets, nameOffsets;
  for (const auto& [name, value] : extended) {
    stringOffsets.push_back(static_cast<int>(strings.size()));
    strings += value;
    strings.push_back('\0');
  }
  for (const auto& entry : extended) {
    nameOffsets.push_back(static_cast<int>(nameTable.size()));
    nameTable += entry.first;
    nameTable.push_back('\0');
  }
  int count = static_cast<int>(extended.size());
  for (int v : {0, 0, count, 2 * count, static_cast<int>(strings.size() + nameTable.size())}) PutShort(out, v);
  for (int o : stringOffsets) PutShort(out, o);
  for (int o : nameOffsets) PutShort(out, o);
  return out + strings + nameTable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint8_t flags = in.Byte();
  const char* type = Types[in.Byte() % (sizeof Types / sizeof Types[0])];
  int colours = static_cast<int16_t>(in.Word());
  std::map<int, std::string> standard;
  std::map<std::string, std::string> extended;
  while (!in.Empty()) {
    const Capability& c = Capabilities[in.Byte() % (sizeof Capabilities / sizeof Capabilities[0])];
    std::string value = in.Take(in.Byte());
    value = value.substr(0, value.find('\0'));
    if (c.iIndex >= 0) {
      standard[c.iIndex] = value;
    } else {
      extended[c.pName] = value;
    }
  }
  std::string entry = CompiledEntry(colours, standard, extended);
  // The entry of the input is the only one in a database of its own, which
  // is searched first (the other types come from the system's database).
  std::string dir = FuzzDirectory("terminfo");
  WriteHostFile(dir + "/m/mox4fuzz", entry);
  WriteHostFile(dir + "/l/linux-fuzz", entry);
  setenv("TERMINFO", dir.c_str(), 1);
  const char* noColor = (flags & 1) ? "1" : (flags & 2) ? "" : nullptr;
  const char* colorTerm = (flags & 4) ? "truecolor" : nullptr;
  TerminalDescription d = DescribeTerminal(type, noColor, colorTerm);
  unsetenv("TERMINFO");

  if (noColor != nullptr && *noColor != 0 && d.eDepth != ColourDepth::Monochrome) FuzzFault("NO_COLOR gave colours");
  for (const auto& [sequence, word] : d.vKeys) {
    if (sequence.size() < 2 || sequence[0] != '\x1b') FuzzFault("a key sequence that is not an escape sequence");
  }
  InputDecoder decoder;
  decoder.SetExtraKeys(d.vKeys);
  decoder.SetBackspaceIsCtrlH(d.bBackspaceIsCtrlH);
  decoder.SetMouseArea(25, 80);
  uint64_t now = 1000;
  for (const auto& [sequence, word] : d.vKeys) {
    std::vector<InputEvent> events;
    decoder.Feed(sequence.data(), sequence.size(), now, events);
    now += 1000;
    decoder.Tick(now, events);
    decoder.Reset();
  }
  return 0;
}
