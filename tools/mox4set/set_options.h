// The command line of mox4set.
#pragma once

#include <string>
#include <vector>

struct SetOptions {
  std::string sCommand;              // list, verify, compare or extract
  std::vector<std::string> aDisks;   // disks in order, or the one drive folder with --prompt
  std::string sDirectory;            // compare: the directory; extract: --into
  std::vector<std::string> aNames;   // extract: the files wanted (all when empty)
  bool bJson = false;
  bool bPrompt = false;
};

// 0 when the options are usable, otherwise 2 with a one-line reason in
// errorOut. --help and --version are answered before (common/command_line.h).
int ParseSetOptions(const std::vector<std::string>& args, SetOptions& out, std::string& errorOut);

extern const char* const SetHelpText;
