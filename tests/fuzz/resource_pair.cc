/*
 * Puts a data file and its index on a mapped drive for the resource reader, and builds a one-entry
 * index.
 */
#include "tests/fuzz/resource_pair.h"

#include "platform/dos/drives.h"
#include "screen/resource_file.h"
#include "tests/fuzz/fuzz_machine.h"

int OpenFuzzResourcePair(const std::string& data, const std::string& index) {
  // Closes any earlier pair before its files are replaced.
  CloseResourceFile();
  std::string dir = FuzzDirectory("resources");
  WriteHostFile(dir + "/SCR.dat", data);
  WriteHostFile(dir + "/SCR.ndx", index);
  DriveMapping r;
  r.cLetter = 'R';
  r.sHostDir = dir;
  SetDriveTable({r});
  return OpenResourceFile("R:\\SCR.dat");
}

void OneResourcePair(const std::string& payload, std::string& data, std::string& index) {
  data = payload;
  index.assign(6, '\0');
  // Offset stays 0; length goes low byte first: 300 gives 0x2C, 0x01.
  index[4] = static_cast<char>(payload.size());
  index[5] = static_cast<char>(payload.size() >> 8);
}
