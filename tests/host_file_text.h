// A host file's bytes as one string, for tests that look at what a run
// left behind.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Empty when the file is missing or cannot be read (a folder, say): the
// stream takes a read error as the end of what it reads.
inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
