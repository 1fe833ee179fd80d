// The result lines mox4menu prints on its standard output ("Name: value",
// one per line), read into a map for the tests. Header only.
#pragma once

#include <map>
#include <sstream>
#include <string>

inline std::map<std::string, std::string> MenuResultFields(const std::string& out) {
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::string::size_type colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}
