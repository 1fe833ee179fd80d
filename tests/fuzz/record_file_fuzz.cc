// The record manager and the company header over damaged record files: a
// sound file (the company file, the catalogue, a help file, a data file)
// flipped, cut or grown anywhere. Every call answers a status and never
// writes past the buffers it was given; the company header draws only on
// the screen, or shows the status's message; nothing stays open.
//
// Input: the sound file (an index into Files), the damages (a count, then
// for each what, a 32-bit offset and a value), then calls (what, a key
// number, a length and the key's bytes).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "data/record_manager_call.h"
#include "messages/message_box.h"
#include "platform/dos/drives.h"
#include "screen/resource_file.h"
#include "settings/run_settings.h"
#include "shell/company_header.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

const char* const Files[] = {MOX4_DEMO_DATA_DIR "/Mox4Gnrl.db", MOX4_PROGRAM_DIR "/Mox4CID.db",
                             MOX4_PROGRAM_DIR "/Mox4Dtl.dat", MOX4_DEMO_DATA_DIR "/Mox4Bank.db"};
constexpr int FileCount = sizeof Files / sizeof Files[0];
constexpr uint32_t BufferSize = 4096;
constexpr uint32_t Guard = 64;

const std::string& SoundFile(int n) {
  static std::string files[FileCount];
  if (files[n].empty()) files[n] = ReadHostFile(Files[n]);
  if (files[n].empty()) FuzzFault("no sound record file", Files[n]);
  return files[n];
}

void Damage(FuzzBytes& in, std::string& file) {
  int count = in.Byte() % 8;
  for (int i = 0; i < count; ++i) {
    uint8_t what = in.Byte();
    uint32_t offset = in.Word();
    offset |= static_cast<uint32_t>(in.Word()) << 16;
    uint8_t value = in.Byte();
    size_t at = file.empty() ? 0 : offset % file.size();
    switch (what % 4) {
      case 0:
        if (!file.empty()) file[at] = static_cast<char>(file[at] ^ (value ? value : 1));
        break;
      case 1:
        if (!file.empty()) file[at] = static_cast<char>(value);
        break;
      case 2: file.resize(at); break;
      default: file.append(offset % 70000, static_cast<char>(value)); break;
    }
  }
}

// Calls on the file with buffers fenced by guard bytes.
void CallRecordManager(FuzzBytes& in) {
  std::vector<uint8_t> position(PositionBlockSize + Guard, 0xA5);
  std::vector<uint8_t> data(BufferSize + Guard, 0xA5);
  std::vector<uint8_t> key(256 + Guard, 0xA5);
  std::memset(position.data(), 0, PositionBlockSize);
  bool open = false;
  for (int step = 0; step < 24 && !in.Empty(); ++step) {
    uint8_t what = in.Byte();
    int keyNumber = static_cast<int8_t>(in.Byte());
    uint32_t keySize = in.Byte();
    std::string keyBytes = in.Take(in.Byte());
    std::memset(key.data(), 0, 256);
    std::memcpy(key.data(), keyBytes.data(), std::min<size_t>(keyBytes.size(), keySize));
    uint16_t length = static_cast<uint16_t>((what >> 3) ? BufferSize >> (what >> 5) : BufferSize);
    static const int Operations[] = {OpOpen, OpStat, OpGetEqual, OpGetNext, OpGetPosition, OpGetDirect, OpClose, OpGetNext};
    int operation = Operations[what % 8];
    if (operation == OpOpen) {
      std::strcpy(reinterpret_cast<char*>(key.data()), "F:\\MOX4GNRL.DB");
      keySize = 64;
    }
    if (operation == OpGetDirect) std::memcpy(data.data(), keyBytes.data(), std::min<size_t>(keyBytes.size(), 4));
    int status = RecordManagerCall(operation, position.data(), data.data(), &length, key.data(), keySize, keyNumber);
    if (operation == OpOpen && status == 0) open = true;
    if (operation == OpClose && status == 0) open = false;
    if (length > BufferSize) FuzzFault("a data length past the buffer", std::to_string(length));
    for (uint32_t i = 0; i < Guard; ++i) {
      if (data[BufferSize + i] != 0xA5 || key[256 + i] != 0xA5 || position[PositionBlockSize + i] != 0xA5) {
        FuzzFault("a call wrote past a buffer", std::to_string(operation));
      }
    }
  }
  if (open) {
    uint16_t length = 0;
    RecordManagerCall(OpClose, position.data(), data.data(), &length, key.data(), 256, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  std::string file = SoundFile(in.Byte() % FileCount);
  Damage(in, file);
  std::string dir = FuzzDirectory("records");
  WriteHostFile(dir + "/Mox4Gnrl.db", file);

  StartFuzzMachine();
  ResetRecordFileTables();
  SetDriveTable({DriveMapping{'F', dir}, DriveMapping{'S', MOX4_PROGRAM_DIR}});
  std::strcpy(gRunSettings.caProgramDirectory, "S:\\");
  std::strcpy(gRunSettings.caDataDirectory, "F:\\");
  gRunSettings.lWorkingDate = 20261224;
  if (OpenResourceFile("S:\\Mox4Scr.dat") != 0) FuzzFault("no screen resources");

  {
    FuzzDisplay display({}, {0x1C0D}, 50);
    KeepImageOutsideScreen();
    CompanyHeader();
    if (!ImageOutsideScreenKept()) FuzzFault("the company header drew outside the screen");
    if (MessageBoxDepth() != 0) FuzzFault("a box left standing");
  }
  CallRecordManager(in);
  CloseResourceFile();
  ResetRecordFileTables();
  return 0;
}
