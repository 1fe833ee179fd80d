// The drive mapping (mox4menu --drive, MOX4_DRIVES) on any text: an entry
// is taken with a letter from A to Z, an absolute directory without a
// trailing slash and a capacity that is none or not negative, or refused
// with a reason; a table that is taken goes through the environment and
// back unchanged.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<DriveMapping> table;
  // Options and the environment are C strings: a NUL ends an entry as a
  // line break does.
  for (char& c : text) {
    if (c == '\0') c = '\n';
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    DriveMapping m;
    std::string error;
    if (!ParseDriveOption(line, m, error)) {
      if (error.empty()) FuzzFault("a refusal without a reason", line);
      continue;
    }
    if (m.cLetter < 'A' || m.cLetter > 'Z') FuzzFault("a drive letter outside A to Z", line);
    if (m.sHostDir.empty() || m.sHostDir[0] != '/' || (m.sHostDir.size() > 1 && m.sHostDir.back() == '/')) {
      FuzzFault("a drive directory that is not absolute or ends in a slash", m.sHostDir);
    }
    if (m.lCapacity < -1) FuzzFault("a negative capacity", line);
    if (m.sHostDir.find('\n') != std::string::npos) FuzzFault("a directory with a line break", line);
    table.push_back(m);
  }
  std::string environment = DriveTableToEnvironment(table);
  setenv(DriveTableEnvName, environment.c_str(), 1);
  std::string error;
  bool loaded = LoadDriveTableFromEnvironment(error);
  unsetenv(DriveTableEnvName);
  if (!loaded) FuzzFault("a table does not read back from the environment", environment + "\n" + error);
  const std::vector<DriveMapping>& back = DriveTable();
  bool same = back.size() == table.size();
  for (size_t i = 0; same && i < table.size(); ++i) {
    same = back[i].cLetter == table[i].cLetter && back[i].sHostDir == table[i].sHostDir &&
           back[i].lCapacity == table[i].lCapacity;
  }
  if (!same) FuzzFault("the table changed on its way through the environment", environment);
  // A letter mapped twice keeps its first mapping.
  for (const DriveMapping& m : table) {
    const DriveMapping* found = FindDrive(static_cast<char>(m.cLetter - 'A' + 'a'));
    if (found == nullptr || found->cLetter != m.cLetter) FuzzFault("a mapped letter is not found", environment);
  }
  SetDriveTable({});
  return 0;
}
