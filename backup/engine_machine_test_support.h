// The machine under the engines in their tests: a private PC image, the
// drive table over a temporary tree, the screen resources, and a scripted
// operator whose policy plays the person at the drive. When the program
// waits for a key it looks at the screen as a person would: a disk prompt
// gets the disk asked for put into the drive (the drive's folder is
// switched to that disk's folder) and a key; a message or error box is
// noted and answered with Enter. Header only; tests include it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/engine_state.h"
#include "backup/keep_books.h"
#include "backup/kept_list.h"
#include "backup/restore_engine.h"
#include "platform/core/allocator.h"
#include "platform/display/display.h"
#include "platform/display/headless/scripted_operator.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/pc/input_queue.h"
#include "screen/resource_file.h"
#include "screen/screen_machine_test_support.h"

namespace fs = std::filesystem;

constexpr uint16_t KeyWordEnter = 0x1C0D;
constexpr uint16_t KeyWordEsc = 0x011B;

class OperatorDisplay final : public ScriptedOperator, private OperatorPolicy {
 public:
  OperatorDisplay() : ScriptedOperator(this, {}, 5000) { SetDisplayBackEnd(this); }
  ~OperatorDisplay() override { SetDisplayBackEnd(nullptr); }

  // Called with the disk number when a prompt asks for it; returns the key
  // word to answer with. The default puts disk n in and presses Enter.
  std::function<uint16_t(int disk)> onPrompt;
  // The key for the box that asks before a diskette with other files is
  // erased; Enter (erase) by default.
  std::function<uint16_t()> onEraseBox;
  // Echo every box, and every screen it cannot read, to standard error
  // (for tests of fatal ends, whose boxes are only seen in the child
  // process).
  bool bEchoBoxes = false;
  // The answer when there is no room to keep the books: Enter stops, 'g'
  // goes on without a way back.
  uint16_t onNoRoom = KeyWordEnter;
  static constexpr const char* NoRoomToKeepText = "There is no room to keep the books";
  static constexpr const char* BooksKeptText = "The books as they were before this restore are kept";

  std::vector<std::string> aBoxes;    // screen text of every box answered
  std::vector<std::string> aBoxCells; // the same screens as (character, attribute) cells
  std::vector<int> aPrompts;          // disk numbers asked for, in order
  std::vector<std::string> aPromptScreens;
  int iUnexpected = 0;

  bool SawBox(const std::string& text) const {
    for (const std::string& b : aBoxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
  int CountBoxes(const std::string& text) const {
    int n = 0;
    for (const std::string& b : aBoxes)
      if (b.find(text) != std::string::npos) ++n;
    return n;
  }

 private:
  void PickAnswer(ScriptedOperator&) override {
    std::string screen = ScreenDumpText();
    if (screen.find(NoRoomToKeepText) != std::string::npos) {
      aBoxes.push_back(screen);
      if (bEchoBoxes) std::fprintf(stderr, "%s", screen.c_str());
      InputPushKey(onNoRoom);
      return;
    }
    if (screen.find("Press any Key") != std::string::npos ||
        screen.find("Press Enter to continue") != std::string::npos) {
      aBoxes.push_back(screen);
      aBoxCells.push_back(ScreenCells());
      bSamePrompt = false;
      if (bEchoBoxes) std::fprintf(stderr, "%s", screen.c_str());
      InputPushKey(KeyWordEnter);
      return;
    }
    // The box before a diskette that holds more than a set is erased.
    if (screen.find("Press Enter to erase them") != std::string::npos) {
      aBoxes.push_back(screen);
      bSamePrompt = false;
      InputPushKey(onEraseBox ? onEraseBox() : KeyWordEnter);
      return;
    }
    int disk = PromptedDisk(screen);
    if (disk > 0) {
      // The flush before a backup prompt and the wait both look.
      if (aPrompts.empty() || aPrompts.back() != disk || !bSamePrompt) {
        aPrompts.push_back(disk);
        aPromptScreens.push_back(screen);
      }
      bSamePrompt = true;
      InputPushKey(onPrompt ? onPrompt(disk) : KeyWordEnter);
      return;
    }
    // A screen that says nothing (a window that could not be made): Esc,
    // and Enter when that did not end the wait, as a person tries.
    ++iUnexpected;
    if (bEchoBoxes) std::fprintf(stderr, "== unreadable screen ==\n%s", screen.c_str());
    InputPushKey(iUnexpected % 2 == 1 ? KeyWordEsc : KeyWordEnter);
  }
  void TooManyWaits(ScriptedOperator&) override {
    std::fprintf(stderr, "operator: too many waits\n%s", ScreenDumpText().c_str());
    std::_Exit(99);
  }

  static int PromptedDisk(const std::string& screen) {
    for (const char* text : {"Insert backup disk number ", "Insert Restore backup disk "}) {
      size_t at = screen.find(text);
      if (at != std::string::npos) return std::atoi(screen.c_str() + at + std::strlen(text));
    }
    return 0;
  }
  bool bSamePrompt = false;
};

// One file of a data directory as the program sees it.
struct FileImage {
  std::string sBytes;
  uint16_t iAttrib = 0;
  uint16_t iDate = 0;
  uint16_t iTime = 0;
};

// A temporary tree: C: is root/c with the data directory C:\DATA, and the
// diskette drive A: shows the folder of the disk that is in it,
// root/disk<N>.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    StartScreenMachine();
    char pattern[] = "/tmp/mox4-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "c" / "DATA");
    fs::create_directories(root_ / "c" / "SAVE");
    DosClearFaults();
    DosCloseAll();
    SetBooksKeeping(true);
    InsertDisk(1);
    display_.onPrompt = [this](int disk) {
      InsertDisk(disk);
      return KeyWordEnter;
    };
    std::string resources = std::string(MOX4_PROGRAM_DIR) + "/Mox4Scr.dat";
    ASSERT_EQ(OpenResourceFile(resources.c_str()), 0) << resources;
  }
  void TearDown() override {
    CloseResourceFile();
    DosClearFaults();
    DosCloseAll();
    fs::remove_all(root_);
  }

  fs::path DiskFolder(int disk) const { return root_ / ("disk" + std::to_string(disk)); }
  fs::path Data() const { return root_ / "c" / "DATA"; }

  // Puts disk n into drive A: (its folder is made when missing), or leaves
  // the drive empty.
  void InsertDisk(int disk, bool present = true) {
    if (present) fs::create_directories(DiskFolder(disk));
    fs::path shown = present ? DiskFolder(disk) : root_ / "no-diskette";
    std::vector<DriveMapping> table(3);
    table[0].cLetter = 'C';
    table[0].sHostDir = (root_ / "c").string();
    table[0].lCapacity = fixedCapacity_;
    table[1].cLetter = 'A';
    table[1].sHostDir = shown.string();
    table[1].lCapacity = diskCapacity_;
    table[2].cLetter = 'D';
    table[2].sHostDir = (root_ / "d").string();
    table[2].lCapacity = dCapacity_;
    fs::create_directories(root_ / "d");
    SetDriveTable(table);
  }

  void RunEngine(char mode, const char* drive, const char* directory = "C:\\DATA") {
    uint8_t* buffer = static_cast<uint8_t*>(FarAlloc(TransferBufferSize));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(StartEngineRun(mode, drive, buffer), 0);
    if (mode == 'b')
      RunBackup(directory);
    else
      RunRestore(directory);
    FarFree(buffer);
  }

  // Writes a file into the data directory through DOS, with its date and
  // time and then its attributes.
  void PutFile(const std::string& name, const std::string& bytes, uint16_t attrib, int year, int month,
               int day, int hour, int minute, int second) {
    FileImage image;
    image.sBytes = bytes;
    image.iAttrib = attrib;
    image.iDate = static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
    image.iTime = static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
    PutFileImage(name, image);
  }
  void PutFileImage(const std::string& name, const FileImage& image) {
    std::string path = "C:\\DATA\\" + name;
    int handle = -1;
    ASSERT_EQ(DosCreate(path.c_str(), 0, &handle), DosOk) << name;
    uint32_t written = 0;
    if (!image.sBytes.empty()) {
      ASSERT_EQ(DosWrite(handle, image.sBytes.data(), static_cast<uint32_t>(image.sBytes.size()), &written), DosOk);
    }
    ASSERT_EQ(written, image.sBytes.size());
    ASSERT_EQ(DosSetFileTime(handle, image.iDate, image.iTime), DosOk);
    ASSERT_EQ(DosClose(handle), DosOk);
    ASSERT_EQ(DosSetAttributes(path.c_str(), image.iAttrib), DosOk) << name;
  }

  // Every entry of a host folder as DOS sees it, by upper-case name.
  static std::map<std::string, FileImage> Snapshot(const std::string& dosDirectory) {
    std::map<std::string, FileImage> out;
    DosFindRecord found;
    std::string pattern = dosDirectory + "\\*.*";
    int result = DosFindFirst(pattern.c_str(), DosAttrHidden | DosAttrSystem, &found);
    for (; result == DosOk; result = DosFindNext(&found)) {
      std::string name = found.caName;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      FileImage image;
      image.iAttrib = found.iAttrib;
      image.iDate = found.iDate;
      image.iTime = found.iTime;
      std::string host;
      DosHostPath((dosDirectory + "\\" + found.caName).c_str(), host);
      std::ifstream in(host, std::ios::binary);
      image.sBytes.assign(std::istreambuf_iterator<char>(in), {});
      out[name] = image;
    }
    return out;
  }

  // The names in a host folder, sorted, directories with a slash after;
  // the folders of the books a restore kept are left out.
  static std::vector<std::string> HostNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_directory() && IsKeptBooksName(e.path().filename().c_str())) continue;
      names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteHost(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path root_;
  int64_t diskCapacity_ = 1457664;
  int64_t fixedCapacity_ = -1;
  int64_t dCapacity_ = -1;
  OperatorDisplay display_;
};

inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x);
  }
  return out;
}
