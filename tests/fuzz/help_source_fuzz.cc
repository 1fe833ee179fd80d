// The help compiler's source parser on any text: parsing never breaks, and
// a source it accepts gives a record text that the database tool reads as
// help records of the stored length.
#include <cstdint>
#include <string>
#include <vector>

#include "messages/help.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tools/mox4db/record_text.h"
#include "tools/mox4help/help_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  HelpSource source;
  std::string error;
  if (!ParseHelpSource(text, "fuzz.hlp", source, error)) return 0;
  std::string records = HelpRecordText(source);
  std::vector<std::string> parsed;
  if (!ParseRecordText(records, HelpRecordLength, parsed, error)) {
    FuzzFault("an accepted help source gives records the database tool refuses", error + "\n" + records);
  }
  size_t expected = source.titles.size();
  for (const HelpTopicSource& t : source.topics) expected += 1 + t.lines.size();
  if (parsed.size() != expected) FuzzFault("help records lost or added", records);
  return 0;
}
