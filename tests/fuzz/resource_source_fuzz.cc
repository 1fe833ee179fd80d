// The resource compiler's source parser on any text: parsing never breaks;
// what it accepts compiles into a pair that its own listing reads without
// a fault and that the program's resource reader hands back byte for byte.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/core/allocator.h"
#include "screen/resource_file.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/resource_pair.h"
#include "tools/mox4rc/resource_listing.h"
#include "tools/mox4rc/resource_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::map<int, SourceResource> resources;
  std::vector<std::string> errors;
  if (!ParseResourceSource("fuzz.src", text, resources, errors) || resources.empty()) return 0;
  std::vector<uint8_t> file, index;
  BuildResourcePair(resources, file, index);
  std::vector<int> numbers;
  for (const auto& [n, r] : resources) numbers.push_back(n);
  std::string listing;
  if (!ListResourcePair(file, index, numbers, listing)) FuzzFault("a compiled pair lists with faults", listing);

  StartFuzzMachine();
  FuzzDisplay display({});
  if (OpenFuzzResourcePair(std::string(file.begin(), file.end()), std::string(index.begin(), index.end())) != 0) {
    FuzzFault("a compiled pair does not open");
  }
  for (const auto& [n, r] : resources) {
    uint8_t* buffer = nullptr;
    uint16_t length = 0;
    if (LoadResource(n, &buffer, &length) != 0) FuzzFault("a compiled resource does not load", std::to_string(n));
    if (length != r.aPayload.size() || std::memcmp(buffer, r.aPayload.data(), length) != 0) {
      FuzzFault("a compiled resource loads differently", std::to_string(n));
    }
    FarFree(buffer);
  }
  CloseResourceFile();
  return 0;
}
