// mox4rc: build the screen-resource pair from source, or list a built pair.
//
//   mox4rc -o Mox4Scr.dat SOURCE...       compile (the index goes beside it)
//   mox4rc --list Mox4Scr.dat [N...]      list all resources, or only N...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "tools/mox4rc/resource_listing.h"
#include "tools/mox4rc/resource_source.h"

namespace {

const char* const UsageText =
    "usage: mox4rc -o DATAFILE SOURCE...\n"
    "       mox4rc --list DATAFILE [NUMBER...]\n"
    "Compiles the readable screen-resource sources into DATAFILE and its index,\n"
    "or lists what a compiled pair holds (all resources, or only NUMBER...).\n"
    "The index file is written and read beside DATAFILE, its name ending in .ndx.\n"
    "  --help     this text\n"
    "  --version  the version\n";

// Returns the status as well as printing, so that main can end with it directly. The text goes to
// standard error, which keeps standard output free for listings.
int Usage() {
  std::cerr << UsageText;
  return UsageErrorStatus;
}

// Returns false with out untouched when the file cannot be opened; an empty file is a success and
// leaves out empty. Binary mode matters because List reads the compiled pair through here too, and
// its bytes must arrive unchanged.
bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Write through a temporary name and rename, so a failed run never leaves a
// half-written file where the old one stood.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file lies in the same folder as the target, which keeps the rename within one
  // file system.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed by hand so that the check below also covers the final flush: a full disk may show up
    // only here, after write() seemed to succeed. The file must be complete before it is renamed.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// Parses all sources into one map and writes only when no source had an error, so bad input leaves
// an existing pair as it was. Returns 0 on success and 1 on failure.
int Compile(const std::string& output, const std::vector<std::string>& sources) {
  std::map<int, SourceResource> resources;
  std::vector<std::string> errors;
  for (const std::string& source : sources) {
    std::string text;
    if (!ReadWhole(source, text)) {
      std::cerr << "mox4rc: cannot read " << source << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    // Errors are collected rather than ending the loop, so one run reports the mistakes of several
    // sources together.
    ParseResourceSource(source, text, resources, errors);
  }
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    std::cerr << "mox4rc: " << errors.size() << (errors.size() == 1 ? " error" : " errors")
              << "; nothing written\n";
    return 1;
  }
  std::vector<uint8_t> data, index;
  BuildResourcePair(resources, data, index);
  std::string indexPath = IndexNameFor(output);
  if (!WriteWhole(output, data)) {
    std::cerr << "mox4rc: cannot write " << output << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (!WriteWhole(indexPath, index)) {
    std::cerr << "mox4rc: cannot write " << indexPath << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

// Checks the number arguments before opening a file, so a mistyped number gives status 2 even when
// the pair is missing. An unreadable file or a damaged entry gives 1.
int List(const std::string& dataPath, const std::vector<std::string>& numberArgs) {
  std::vector<int> numbers;
  for (const std::string& a : numberArgs) {
    char* end = nullptr;
    long n = std::strtol(a.c_str(), &end, 10);
    // The end pointer catches trailing characters: "12x" stops at the x and is refused. A number
    // too large for long comes back from strtol as its limit and fails the range test.
    if (a.empty() || *end != '\0' || n < 1 || n > 32767) {
      std::cerr << "mox4rc: not a resource number: " << a << "\n";
      return 2;
    }
    numbers.push_back(static_cast<int>(n));
  }
  std::string data, index;
  std::string indexPath = IndexNameFor(dataPath);
  if (!ReadWhole(dataPath, data)) {
    std::cerr << "mox4rc: cannot read " << dataPath << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (!ReadWhole(indexPath, index)) {
    std::cerr << "mox4rc: cannot read " << indexPath << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::string out;
  bool ok = ListResourcePair(std::vector<uint8_t>(data.begin(), data.end()),
                             std::vector<uint8_t>(index.begin(), index.end()), numbers, out);
  // Printed even when ok is false, because the error notes are part of the listing text.
  std::cout << out;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  switch (HandleCommonOptions(argc, argv, "mox4rc", UsageText, {"--list"}, {"-o"})) {
    case CommonOptions::Done: return 0;
    case CommonOptions::Bad: return UsageErrorStatus;
    case CommonOptions::Run: break;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // "--" ends the options: what follows is a file name even when it starts with '-'.
  auto end = std::find(args.begin(), args.end(), std::string("--"));
  // Only the first "--" is dropped. With "-o Out.dat -- -a.rc" the arguments become -o, Out.dat
  // and -a.rc, so the tests below still find each at its usual place.
  if (end != args.end()) args.erase(end);
  if (args.size() >= 2 && args[0] == "--list") {
    return List(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  // Needs at least one source after the data file; "-o Out.dat" alone falls through to the usage
  // text.
  if (args.size() >= 3 && args[0] == "-o") {
    return Compile(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  return Usage();
}
