/*
 * Names, lists and thins out the dated backup folders under a target directory. IsGenerationName
 * is the one test of what belongs here, and both NextGenerationName and PruneGenerations work from
 * the sorted list that ListGenerations builds with it. Nothing is cached, so each call reads the
 * directory afresh.
 */
#include "tools/mox4menu/generations.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool AllDigits(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool IsGenerationName(const std::string& name) {
  if (name.size() == 8) return AllDigits(name, 0, 8);
  // Suffix 000 is refused, since the day's first folder carries no suffix at all.
  return name.size() == 12 && AllDigits(name, 0, 8) && name[8] == '.' && AllDigits(name, 9, 3) &&
         name.compare(9, 3, "000") != 0;
}

std::vector<std::string> ListGenerations(const std::string& target) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Only real folders: a link of that name is somebody else's.
    if (IsGenerationName(name) && it->is_directory(ec) && !it->is_symlink(ec)) names.push_back(name);
  }
  // A plain text sort is enough: 20240105 comes before 20240105.001 because it is a prefix of it.
  std::sort(names.begin(), names.end());
  return names;
}

std::string NextGenerationName(const std::string& target, int yyyymmdd) {
  std::string day = std::to_string(yyyymmdd % 100000000);
  day.insert(0, 8 - day.size(), '0');
  // After the day's newest, so that the names keep sorting by age when
  // older ones of the day have gone.
  int next = 0;
  for (const std::string& name : ListGenerations(target)) {
    if (name.compare(0, 8, day) != 0) continue;
    int n = name.size() == 8 ? 0 : std::atoi(name.c_str() + 9);
    // With 20240105 and 20240105.002 present, next ends as 3; once .999 exists it is 1000 and the
    // loop below does not run.
    if (n + 1 > next) next = n + 1;
  }
  std::error_code ec;
  for (int n = next; n <= 999; ++n) {
    std::string name = day;
    if (n > 0) {
      std::string number = std::to_string(n);
      name += "." + std::string(3 - number.size(), '0') + number;
    }
    // symlink_status does not follow links, so a dangling link or a plain file also makes the name
    // taken.
    if (!fs::exists(fs::symlink_status(fs::path(target) / name, ec))) return name;
  }
  return "";
}

std::vector<std::string> PruneGenerations(const std::string& target, int keep, const std::string& newest,
                                          std::vector<std::string>& failed) {
  std::vector<std::string> removed;
  std::vector<std::string> names = ListGenerations(target);
  names.erase(std::remove(names.begin(), names.end(), newest), names.end());
  // The run's own set counts as one of those kept.
  int older = keep - 1;
  if (older < 0) older = 0;
  while (static_cast<int>(names.size()) > older) {
    std::string name = names.front();
    names.erase(names.begin());
    std::error_code ec;
    // The name has already left the list, so a failed removal cannot keep the loop going. With
    // keep 3 and five older folders, the three oldest go.
    fs::remove_all(fs::path(target) / name, ec);
    if (ec) failed.push_back(name);
    else removed.push_back(name);
  }
  return removed;
}
