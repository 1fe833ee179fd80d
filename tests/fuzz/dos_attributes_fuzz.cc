// The DOS attributes of host files whose user.DOSATTRIB holds any bytes:
// only the read-only, hidden, system and archive bits ever show on a file,
// read-only follows the owner's write permission, a file is listed by a
// search without hidden and system files exactly when it has neither, and
// attributes set afterwards read back as set, the file's bytes unchanged.
//
// Input: the attributes to set afterwards, a byte choosing the file's name
// (and whether it may be written), then the text of the attribute.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

const char* const Names[] = {"DATA.DB", ".hidden", "A", "MOX4GNRL.DB"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint16_t later = in.Byte() & (DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive);
  uint8_t choice = in.Byte();
  std::string name = Names[choice % 4];
  std::string text = in.Rest();
  std::string dir = FuzzDirectory("attributes");
  std::string host = dir + "/" + name;
  WriteHostFile(host, "contents");
  if (!text.empty() && setxattr(host.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0) != 0) return 0;
  bool writable = (choice & 4) == 0;
  if (!writable) chmod(host.c_str(), 0444);
  DriveMapping f;
  f.cLetter = 'F';
  f.sHostDir = dir;
  SetDriveTable({f});

  std::string path = "F:\\" + name;
  uint16_t attributes = 0;
  if (DosGetAttributes(path.c_str(), &attributes) != DosOk) FuzzFault("an existing file has no attributes", name);
  if (attributes & ~(DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive)) {
    FuzzFault("a file shows a directory or volume bit", std::to_string(attributes));
  }
  if (((attributes & DosAttrReadOnly) != 0) == writable) FuzzFault("read-only does not follow the write permission");
  if (name[0] == '.' && !(attributes & DosAttrHidden)) FuzzFault("a dot name is not hidden");
  DosFindRecord found;
  bool listed = DosFindFirst("F:\\*.*", 0, &found) == DosOk;
  if (listed != ((attributes & (DosAttrHidden | DosAttrSystem)) == 0)) {
    FuzzFault("a plain search lists a hidden or system file, or misses a plain one", std::to_string(attributes));
  }
  if (DosFindFirst("F:\\*.*", DosAttrHidden | DosAttrSystem, &found) != DosOk || found.iAttrib != attributes) {
    FuzzFault("a search shows other attributes than the file has");
  }

  if (DosSetAttributes(path.c_str(), later) != DosOk) FuzzFault("attributes cannot be set", std::to_string(later));
  uint16_t back = 0;
  DosGetAttributes(path.c_str(), &back);
  uint16_t expected = static_cast<uint16_t>(later | (name[0] == '.' ? DosAttrHidden : 0));
  if (back != expected) FuzzFault("attributes read back otherwise", std::to_string(later) + " " + std::to_string(back));
  chmod(host.c_str(), 0644);
  if (ReadHostFile(host) != "contents") FuzzFault("setting attributes changed the file");
  SetDriveTable({});
  return 0;
}
