/*
 * Keeps one process-wide table of drive letters and host directories, filled from the environment
 * at its first use unless a caller has set or loaded it before. Each entry of the environment text
 * goes through the same parser as a single option, and a table can be turned back into that text.
 * Lookups ignore the case of the letter, and readiness is tested by opening the mapped directory.
 */
#include "platform/dos/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace {
bool gTableSet = false;

// The table the environment gives, unless one was set or loaded already.
std::vector<DriveMapping>& Table() {
  static std::vector<DriveMapping> table;
  if (!gTableSet) {
    // Set before the load, which calls Table() itself and would otherwise recurse without end.
    gTableSet = true;
    std::string ignored;
    // Drops the good entries that were added before the malformed one.
    if (!LoadDriveTableFromEnvironment(ignored)) table.clear();
  }
  return table;
}
}  // namespace

bool ParseDriveOption(const std::string& text, DriveMapping& out, std::string& errorOut) {
  if (text.size() < 3 || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != '=') {
    errorOut = "a drive is given as X=DIR[,size=BYTES]: " + text;
    return false;
  }
  out = DriveMapping{};
  out.cLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  std::string rest = text.substr(2);
  // The last ",size=" counts, so a directory name may hold one itself: C=/a,size=1,size=20 gives
  // /a,size=1 with 20 bytes.
  std::string::size_type comma = rest.rfind(",size=");
  if (comma != std::string::npos) {
    std::string number = rest.substr(comma + 6);
    rest = rest.substr(0, comma);
    // At most fifteen digits keep the value inside int64_t, and refusing a sign leaves -1 free to
    // mean no capacity.
    if (number.empty() || number.size() > 15 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      errorOut = "the size of drive " + std::string(1, out.cLetter) + ": is not a number of bytes: " + number;
      return false;
    }
    out.lCapacity = std::strtoll(number.c_str(), nullptr, 10);
  }
  if (rest.empty()) {
    errorOut = "drive " + std::string(1, out.cLetter) + ": names no directory";
    return false;
  }
  if (rest[0] != '/') {
    char* cwd = realpath(".", nullptr);
    if (cwd != nullptr) {
      rest = std::string(cwd) + "/" + rest;
      std::free(cwd);
    }
  }
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  // Newlines separate the entries in the environment, so such a name would be split there.
  if (rest.find('\n') != std::string::npos) {
    errorOut = "a drive directory may not contain a newline";
    return false;
  }
  out.sHostDir = rest;
  return true;
}

void SetDriveTable(const std::vector<DriveMapping>& table) {
  // Set first, so that Table() does not read the environment only to be overwritten.
  gTableSet = true;
  Table() = table;
}

bool LoadDriveTableFromEnvironment(std::string& errorOut) {
  gTableSet = true;
  Table().clear();
  const char* text = std::getenv(DriveTableEnvName);
  if (text == nullptr) return true;
  std::string all(text);
  std::string::size_type start = 0;
  while (start <= all.size()) {
    std::string::size_type end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty()) {
      DriveMapping m;
      if (!ParseDriveOption(line, m, errorOut)) return false;
      Table().push_back(m);
    }
    start = end + 1;
  }
  return true;
}

std::string DriveTableToEnvironment(const std::vector<DriveMapping>& table) {
  std::string out;
  for (const DriveMapping& m : table) {
    if (!out.empty()) out += '\n';
    out += m.cLetter;
    out += '=';
    out += m.sHostDir;
    // Zero is a capacity too and is written; only a negative value is left out.
    if (m.lCapacity >= 0) out += ",size=" + std::to_string(m.lCapacity);
  }
  return out;
}

const std::vector<DriveMapping>& DriveTable() { return Table(); }

// The pointer leads into the table and holds only until the table changes. Of duplicate letters
// the first entry wins.
const DriveMapping* FindDrive(char letter) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const DriveMapping& m : Table()) {
    if (m.cLetter == upper) return &m;
  }
  return nullptr;
}

bool IsDisketteDrive(char letter) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return upper == 'A' || upper == 'B';
}

bool DriveIsReady(char letter) {
  const DriveMapping* m = FindDrive(letter);
  if (m == nullptr) return false;
  // Opened as opendir opens it, without the status and the buffer that
  // reading would need.
  int fd = open(m->sHostDir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}
