// A host file's bytes as one string, for tests that look at what a run
// left behind.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Empty when the file is missing or cannot be read.
inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
