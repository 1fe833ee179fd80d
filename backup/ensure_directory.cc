/*
 * Turns a path into upper case with forward slashes, asks DOS to make each level from the top
 * down, and then judges success only by whether the path exists.
 */
#include "backup/ensure_directory.h"

#include <string>

#include "platform/dos/dos.h"

int EnsureDirectory(const char* path) {
  std::string copy;
  for (const char* p = path; *p; ++p) {
    char c = *p;
    if (c == '\\') c = '/';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    copy.push_back(c);
  }
  size_t start = copy.find_first_not_of(' ');
  // A path of blanks alone becomes "/", for which the loop below makes no directory.
  if (start == std::string::npos) {
    copy.clear();
  } else {
    copy = copy.substr(start, copy.find_last_not_of(' ') - start + 1);
  }
  if (copy.empty() || copy.back() != '/') copy.push_back('/');

  // C:/DATA/NEW/ tries C:, C:/DATA and C:/DATA/NEW.
  for (size_t i = 1; i < copy.size(); ++i) {
    if (copy[i] == '/') DosMakeDirectory(copy.substr(0, i).c_str());
  }

  DosFileInfo info;
  return DosGetFileStatus(path, &info) == DosOk ? 0 : 1;
}
