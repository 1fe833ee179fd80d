// Small screen-resource pairs written byte by byte for unit tests, in a
// fresh directory per test. Header only.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Turns lists of items into payload bytes and writes them as a data file and an index file.
// WriteResources joins the payloads and records where each one starts; WriteRaw stores both
// strings, or bytes a test has made itself. The directory lasts as long as its ResourcePairDir.
struct FixtureItem {
  uint8_t cA;
  uint8_t cB;
  uint8_t cC;
  std::string sText;
};

// Byte 0, the items, the end mark.
inline std::string ResourcePayload(const std::vector<FixtureItem>& items) {
  // Items {1, 2, 3, "Hi"} give 00 01 02 03 48 69 00 40; no items give 00 40.
  std::string p(1, '\0');
  for (const FixtureItem& i : items) {
    p.push_back(static_cast<char>(i.cA));
    p.push_back(static_cast<char>(i.cB));
    p.push_back(static_cast<char>(i.cC));
    p += i.sText;
    p.push_back('\0');
  }
  p.push_back('@');
  return p;
}

inline void AppendIndexEntry(std::string& index, uint32_t offset, uint16_t length) {
  // Low byte first, six bytes an entry: offset 0x0102 and length 8 give 02 01 00 00 08 00.
  for (int i = 0; i < 4; ++i) index.push_back(static_cast<char>(offset >> (8 * i)));
  index.push_back(static_cast<char>(length & 0xFF));
  index.push_back(static_cast<char>(length >> 8));
}

class ResourcePairDir {
 public:
  ResourcePairDir() {
    // Null outside a running test, so construct this only inside one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("mox4res_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // A killed run with the same process id may have left files here.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ResourcePairDir() { std::filesystem::remove_all(dir_); }

  const std::filesystem::path& Dir() const { return dir_; }
  std::string DataPath() const { return (dir_ / "Mox4Scr.dat").string(); }
  std::string IndexPath() const { return (dir_ / "Mox4Scr.ndx").string(); }

  // Resources 1..highest in number order, gaps as empty entries.
  void WriteResources(const std::map<int, std::string>& payloads) {
    std::string data, index;
    // The map is sorted, so its last key is the highest. Payloads of 8 and 5 bytes at 1 and 3 give
    // entries (0,8), (0,0), (8,5).
    int highest = payloads.empty() ? 0 : payloads.rbegin()->first;
    for (int n = 1; n <= highest; ++n) {
      auto found = payloads.find(n);
      if (found == payloads.end()) {
        AppendIndexEntry(index, 0, 0);
        continue;
      }
      AppendIndexEntry(index, static_cast<uint32_t>(data.size()), static_cast<uint16_t>(found->second.size()));
      data += found->second;
    }
    WriteRaw(data, index);
  }
  void WriteRaw(const std::string& data, const std::string& index) {
    std::ofstream(DataPath(), std::ios::binary) << data;
    std::ofstream(IndexPath(), std::ios::binary) << index;
  }

 private:
  std::filesystem::path dir_;
};
