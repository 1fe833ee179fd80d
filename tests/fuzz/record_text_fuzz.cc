// The record text on any input and record length: parsing never breaks,
// every record has the record length, and records that parse are written
// back as a text that reads as the same records. A text that would build
// more than the bound is refused before it builds them (a small bound here,
// so that the fuzzer meets the refusal without spending seconds).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_machine.h"
#include "tools/mox4db/record_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint16_t length = static_cast<uint16_t>(in.Word() % 600);
  std::string text = in.Rest();
  std::vector<std::string> records;
  std::string error;
  constexpr uint64_t Bound = 256 * 1024;
  if (!ParseRecordText(text, length, records, error, Bound)) return 0;
  if (records.size() * (length > 0 ? length : 1) > Bound) FuzzFault("records past the bound were built");
  for (const std::string& r : records) {
    if (r.size() != length) FuzzFault("a record of the wrong length", std::to_string(r.size()));
  }
  std::string written = FormatRecordText(records);
  std::vector<std::string> again;
  if (!ParseRecordText(written, length, again, error)) FuzzFault("written records do not parse", written + error);
  if (again != records) FuzzFault("records change when read back", written);
  return 0;
}
