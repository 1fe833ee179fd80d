/*
 * Prepares the PC memory image for the module's run and reports what is in it afterwards.
 * DirectoryToDosPath turns the directories into DOS paths, adding drives where needed, and
 * FillParentBlock then writes those paths, the colours, dates and codes into the parameter block
 * at a linear address. DrawMenuBackground paints the menu straight into the text cells of page 0.
 * PrintRunResult reads the same block offsets back, so a change to how a field is stored must be
 * made in both places.
 */
#include "tools/mox4menu/menu_block.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/display/cp437.h"
#include "platform/pc/bios.h"
#include "platform/pc/pc_memory.h"
#include "settings/run_settings.h"

// Schemes 0-7 as body/frame pairs (bytes 0-11), the field attribute (12), a
// spare byte (13) and the title attribute (14).
const uint8_t ColourPalette[15] = {
    0x1F, 0x1E,  // scheme 0: white on blue, yellow frame (forms, prompts, header)
    0x30, 0x3F,  // scheme 1: black on cyan (hot-key bar, shading, banner)
    0x70, 0x74,  // scheme 2: black on grey, red frame
    0x2F, 0x2E,  // scheme 3: white on green, yellow frame
    0x5F,        // scheme 4: white on magenta
    0x4F,        // scheme 5: white on red (messages)
    0x3F,        // scheme 6: white on cyan
    0x70,        // scheme 7: black on grey
    0x30,        // input fields: black on cyan
    0x07,        // not used by the module
    0x70,        // titles: black on grey
};

// Same order of entries as ColourPalette, index for index, because FillParentBlock copies
// whichever table is chosen to the same place.
const uint8_t MonochromePalette[15] = {
    0x07, 0x0F,  // scheme 0: normal, intense frame
    0x70, 0x70,  // scheme 1: reverse
    0x07, 0x0F,  // scheme 2
    0x07, 0x0F,  // scheme 3
    0x70,        // scheme 4
    0x70,        // scheme 5 (messages): reverse
    0x07,        // scheme 6
    0x07,        // scheme 7
    0x70,        // input fields: reverse
    0x07,
    0x0F,        // titles: intense
};

namespace {

// The letter and colon alone decide, so C: without a backslash counts as a DOS path too.
bool IsDosPath(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

std::string UpperCase(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 0x7F can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string RealDirectory(const std::string& path) {
  // With a null buffer realpath allocates the result itself, so it must be freed here. An empty
  // string tells the callers that the path does not resolve.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string out(real);
  std::free(real);
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "rest" of `path` below `root` when path lies inside it, as a DOS tail.
bool InsideRoot(const std::string& path, const std::string& root, std::string& tail) {
  // The root directory needs its own case: it already ends in the slash that the general test
  // below looks for after the root.
  if (root == "/") {
    tail = path.substr(1);
  } else if (path == root) {
    tail.clear();
  } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
    // The slash test keeps /srv/dos2 out of /srv/dos. For the root /srv/dos, the path
    // /srv/dos/mox/data leaves mox/data, which becomes MOX\DATA below.
    tail = path.substr(root.size() + 1);
  } else {
    return false;
  }
  for (char& c : tail) {
    if (c == '/') c = '\\';
  }
  tail = UpperCase(tail);
  return true;
}

}  // namespace

bool CheckDrives(const std::vector<DriveMapping>& drives, std::string& errorOut) {
  for (const DriveMapping& m : drives) {
    // Stops at the first fixed drive that fails, so errorOut names only that one.
    if (!IsDisketteDrive(m.cLetter) && !IsDirectory(m.sHostDir)) {
      errorOut = std::string("drive ") + m.cLetter + ": maps " + m.sHostDir + ", which is not a directory";
      return false;
    }
  }
  return true;
}

bool DirectoryToDosPath(const std::string& given, const char* what, std::vector<DriveMapping>& drives,
                        std::string& dosPathOut, std::string& errorOut) {
  std::string dos;
  if (IsDosPath(given)) {
    // A DOS path is only upper-cased; neither its drive nor its folder is looked up here.
    dos = UpperCase(given);
  } else {
    std::string real = RealDirectory(given);
    // realpath also resolves plain files, hence the second test.
    if (real.empty() || !IsDirectory(real)) {
      errorOut = std::string("the ") + what + " directory " + given + " does not exist";
      return false;
    }
    // The mapped drive with the longest root that holds it.
    const DriveMapping* best = nullptr;
    std::string bestTail;
    size_t bestLength = 0;
    for (const DriveMapping& m : drives) {
      std::string root = RealDirectory(m.sHostDir);
      std::string tail;
      // Both sides are resolved paths, so links and .. cannot hide a match. With C: on /srv and D:
      // on /srv/mox, /srv/mox/data becomes D:\DATA, not C:\MOX\DATA; for equal roots the earlier
      // drive stays.
      if (!root.empty() && InsideRoot(real, root, tail) && (best == nullptr || root.size() > bestLength)) {
        best = &m;
        bestTail = tail;
        bestLength = root.size();
      }
    }
    if (best != nullptr) {
      dos = std::string(1, best->cLetter) + ":\\" + bestTail;
    } else {
      char letter = 0;
      // Starts at C because A and B are the diskette drives.
      for (char c = 'C'; c <= 'Z' && letter == 0; ++c) {
        bool used = false;
        for (const DriveMapping& m : drives) used = used || m.cLetter == c;
        if (!used) letter = c;
      }
      if (letter == 0) {
        errorOut = std::string("no drive letter is left for the ") + what + " directory";
        return false;
      }
      DriveMapping m;
      m.cLetter = letter;
      m.sHostDir = real;
      // The caller's table grows, so a later call can find its directory inside this drive. No
      // pointer into the vector is in use here, since best is null on this path.
      drives.push_back(m);
      dos = std::string(1, letter) + ":\\";
    }
  }
  // A text that fills the whole field would be stored without a closing NUL, so one byte is kept
  // free.
  if (dos.size() >= static_cast<size_t>(DirectorySize)) {
    errorOut = std::string("the ") + what + " directory " + dos + " is longer than " +
               std::to_string(DirectorySize - 1) + " characters";
    return false;
  }
  // The finished DOS path is checked, not the host path: odd characters in a mapped drive's root
  // do no harm, since only its letter shows.
  for (unsigned char c : dos) {
    if (c < 0x20 || c >= 0x7F) {
      errorOut = std::string("the ") + what + " directory " + given + " holds characters DOS cannot name";
      return false;
    }
  }
  dosPathOut = dos;
  return true;
}

int32_t TodayStoredDate() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 =
  // 20240305.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

namespace {

// Writes the whole field: zeros follow a short text, and a text of fieldSize or more is cut
// without a NUL.
void PokeText(uint32_t linear, const std::string& text, uint32_t fieldSize) {
  for (uint32_t i = 0; i < fieldSize; ++i) {
    PokeByte(linear + i, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
}

}  // namespace

void FillParentBlock(uint32_t linear, const MenuOptions& options, const std::string& dataDos,
                     const std::string& programDos) {
  // Must come first, so that bytes no later line sets read as zero whatever the memory held
  // before.
  for (uint32_t i = 0; i < ParentBlockSize; ++i) PokeByte(linear + i, 0);
  const uint8_t* palette = options.bMonochrome ? MonochromePalette : ColourPalette;
  for (int i = 0; i < ColourTableSize; ++i) PokeByte(linear + PbColourTable + i, palette[i]);
  // The menu program's own area: a recognisable pattern the module must carry
  // through unchanged.
  for (int i = 0; i < CallerBlockSize; ++i) {
    // The bytes run 11, 48, 85 and so on, modulo 256. As 37 is odd, no value returns within 256
    // bytes, so a shifted copy would show.
    PokeByte(linear + PbCallerBlock + i, static_cast<uint8_t>(i * 37 + 11));
  }
  uint32_t mouse = linear + PbMouseState;
  PokeWord(mouse, options.bNoMouse ? 4 : 3);
  PokeText(linear + PbCopiedText228, "", DirectorySize);
  PokeText(linear + PbProgramDirectory, programDos, DirectorySize);
  PokeText(linear + PbDataDirectory, dataDos, DirectorySize);
  // The cast keeps the low 16 bits: -1 and 65535 both store FFFF.
  PokeWord(linear + PbCallerWord, static_cast<uint16_t>(options.iCallerWord));
  PokeWord(linear + PbCompared685, 43);
  PokeWord(linear + PbCompletionFlag, static_cast<uint16_t>(options.iCompletionFlag));
  PokeWord(linear + PbOperationCode, static_cast<uint16_t>(options.iOperationCode));
  PokeWord(linear + PbOpenModeSwitch, static_cast<uint16_t>(options.iOpenModeSwitch));
  PokeDword(linear + PbTodayDate, static_cast<uint32_t>(options.lTodayDate));
  PokeDword(linear + PbWorkingDate, static_cast<uint32_t>(options.lWorkingDate));
}

namespace {

// Text past column 79 is dropped, as it would otherwise run on into the next row's cells.
void PutMenuText(int row, int column, const char* text, uint8_t attribute) {
  for (int i = 0; text[i] != '\0' && column + i < 80; ++i) {
    uint32_t cell = BiosCellAddress(0, row, column + i);
    PokeByte(cell, static_cast<uint8_t>(text[i]));
    PokeByte(cell + 1, attribute);
  }
}

// All four bounds are inclusive.
void FillMenuRect(int top, int left, int bottom, int right, uint8_t character, uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    uint32_t cell = BiosCellAddress(0, row, left);  // the row's cells lie one after the other
    for (int column = left; column <= right; ++column, cell += 2) {
      PokeByte(cell, character);
      PokeByte(cell + 1, attribute);
    }
  }
}

}  // namespace

void DrawMenuBackground(const MenuOptions& options) {
  bool mono = options.bMonochrome;
  uint8_t desk = mono ? 0x07 : 0x17;
  uint8_t bar = mono ? 0x70 : 0x70;
  uint8_t box = mono ? 0x07 : 0x1F;
  uint8_t chosen = mono ? 0x70 : 0x4F;
  // Painted from back to front: later calls overwrite cells of earlier ones, so the order matters.
  FillMenuRect(0, 0, 24, 79, 177, desk);
  FillMenuRect(0, 0, 0, 79, ' ', bar);
  PutMenuText(0, 2, "Main Menu", bar);
  // The menu box with the chosen entry highlighted.
  FillMenuRect(2, 2, 8, 21, ' ', box);
  PutMenuText(2, 2, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", box);
  for (int row = 3; row <= 7; ++row) {
    PutMenuText(row, 2, "\xB3", box);
    PutMenuText(row, 21, "\xB3", box);
  }
  PutMenuText(8, 2, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", box);
  PutMenuText(3, 4, " Utilities ", box);
  // Any code other than 4 highlights the restore entry, as the help text describes.
  bool backup = options.iOperationCode == 4;
  PutMenuText(5, 4, " Backup data    ", backup ? chosen : box);
  PutMenuText(6, 4, " Restore data   ", backup ? box : chosen);
  FillMenuRect(24, 0, 24, 79, ' ', bar);
  PutMenuText(24, 1, backup ? "Running the backup module..." : "Running the restore module...", bar);
}

void PrintRunResult(std::FILE* out, uint32_t linear, int exitStatus) {
  std::fprintf(out, "exit status: %d\n", exitStatus);
  // The signed cast makes a stored FFFF print as -1; CallerWord below is printed unsigned, as
  // 65535.
  std::fprintf(out, "CompletionFlag: %d\n", static_cast<int16_t>(PeekWord(linear + PbCompletionFlag)));
  std::string directory;
  char utf8[4];
  for (uint32_t i = 0; i < static_cast<uint32_t>(DirectorySize); ++i) {
    uint8_t c = PeekByte(linear + PbDataDirectory + i);
    if (c == 0) break;
    int n = Cp437ToUtf8(c, utf8);
    // The length is passed because it is taken from the conversion's return value and not from a
    // closing NUL in utf8.
    directory.append(utf8, static_cast<size_t>(n));
  }
  std::fprintf(out, "DataDirectory: %s\n", directory.c_str());
  std::fprintf(out, "TodayDate: %d\n", static_cast<int32_t>(PeekDword(linear + PbTodayDate)));
  std::fprintf(out, "WorkingDate: %d\n", static_cast<int32_t>(PeekDword(linear + PbWorkingDate)));
  std::fprintf(out, "CallerWord: %u\n", PeekWord(linear + PbCallerWord));
  std::fprintf(out, "ColourTable: ");
  for (int i = 0; i < ColourTableSize; ++i) std::fprintf(out, "%02X", PeekByte(linear + PbColourTable + i));
  std::fprintf(out, "\nCallerBlock: ");
  for (int i = 0; i < CallerBlockSize; ++i) std::fprintf(out, "%02X", PeekByte(linear + PbCallerBlock + i));
  std::fprintf(out, "\n");
}

// Segment goes in the high half, offset in the low: 2F00:0010 is 0x2F000010, written 788529168.
// From segment 8000 up the number turns negative, so 9000:0000 is -1879048192.
std::string BlockArgument(uint16_t segment, uint16_t offset) {
  uint32_t packed = (static_cast<uint32_t>(segment) << 16) | offset;
  return std::to_string(static_cast<int32_t>(packed));
}
