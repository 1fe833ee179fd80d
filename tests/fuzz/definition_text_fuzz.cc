// The record-manager definition text on any input: parsing never breaks,
// and a definition that parses is written back as a text that parses to
// the same definition.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_machine.h"
#include "tools/mox4db/definition_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  FileDefinition first;
  std::string error;
  if (!ParseDefinitionText(text, first, error)) return 0;
  std::string written = FormatDefinitionText(first);
  FileDefinition second;
  if (!ParseDefinitionText(written, second, error)) FuzzFault("a written definition does not parse", written + error);
  if (FormatDefinitionText(second) != written) FuzzFault("a definition changes when read back", written);
  return 0;
}
