// Used only until the DOS layer's own path resolution is linked in: drive
// letters through the drive table, backslashes as separators, each existing
// component matched without regard to case.
#include <dirent.h>
#include <strings.h>

#include <string>

#include "platform/dos.h"
#include "platform/drives.h"

__attribute__((weak)) int DosHostPath(const char* dosPath, std::string& hostOut) {
  std::string path = dosPath;
  std::string base;
  if (path.size() >= 2 && path[1] == ':') {
    const DriveMapping* drive = FindDrive(path[0]);
    if (drive == nullptr) return 15;
    base = drive->sHostDir;
    path = path.substr(2);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string out = base.empty() && !path.empty() && path[0] == '/' ? "" : base;
  if (!base.empty() && (path.empty() || path[0] != '/')) out += '/';
  size_t at = 0;
  bool first = true;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty()) {
      std::string dir = out.empty() ? "." : out;
      std::string found = part;
      if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
          if (strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
          }
        }
        closedir(d);
      }
      if (!out.empty() && out.back() != '/') out += '/';
      out += found;
    } else if (first && at == 0 && slash == 0) {
      out += '/';
    }
    first = false;
    at = slash + 1;
  }
  hostOut = out;
  return 0;
}
