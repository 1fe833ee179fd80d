// mox4help: turns a readable help source into the record text from which
// mox4db builds a help file.
//
//   mox4help SOURCE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/command_line.h"
#include "tools/mox4help/help_source.h"

namespace {

const char* const UsageText =
    "usage: mox4help SOURCE OUTPUT\n"
    "Turns a readable help source into the record text from which mox4db\n"
    "builds a help file.\n"
    "  --help     this text\n"
    "  --version  the version\n";

}  // namespace

int main(int argc, char** argv) {
  switch (HandleCommonOptions(argc, argv, "mox4help", UsageText, {})) {
    case CommonOptions::Done: return 0;
    case CommonOptions::Bad: return UsageErrorStatus;
    case CommonOptions::Run: break;
  }
  // A leading -- is dropped, so that a source whose name begins with a dash can be given.
  // "mox4help -- -a out" has argc 4; after the shift argv[1] is "-a" and argc is 3, as in the
  // plain form.
  if (argc == 4 && std::string(argv[1]) == "--") {
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fputs(UsageText, stderr);
    return UsageErrorStatus;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mox4help: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  HelpSource source;
  std::string error;
  // The source is parsed in full before the output is opened, because opening truncates: a source
  // with an error leaves an existing output file as it was.
  if (!ParseHelpSource(text.str(), argv[1], source, error)) {
    std::fprintf(stderr, "mox4help: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << HelpRecordText(source);
  // A failed open is caught here too, since it leaves the stream in a failed state. The flush
  // pushes out buffered text, so a full disk shows before the status is chosen.
  if (!out.flush()) {
    std::fprintf(stderr, "mox4help: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
