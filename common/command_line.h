// The options every program of the suite understands the same way:
// --help prints the usage on standard output, --version the version the
// module's version screen shows, and an option the program does not know is
// refused on standard error with status 2. Header-only, so that each tool
// can use it whatever it links.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>

inline constexpr const char* ProgramVersion = "4.01";
inline constexpr const char* ProgramVersionDate = "11/13/89";
inline constexpr int UsageErrorStatus = 2;

// What the common options decided.
enum class CommonOptions {
  Run,   // none of them: go on with the program's own arguments
  Done,  // --help or --version answered: exit with status 0
  Bad,   // an unknown option, already reported: exit with UsageErrorStatus
};

// Whether an argument is an option: "-x" or "--name", but not "-" (standard
// input) nor a negative number.
inline bool LooksLikeOption(const char* arg) {
  return arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
}

// Looks at every argument up to "--". takesValue lists the program's own
// options that are followed by a value (so that the value is not taken for
// an option); known lists the ones that stand alone. "--name=value" counts
// as --name.
inline CommonOptions HandleCommonOptions(int argc, char** argv, const char* program, const char* usage,
                                         std::initializer_list<const char*> known,
                                         std::initializer_list<const char*> takesValue = {}) {
  auto listed = [](const char* arg, std::initializer_list<const char*> names) {
    size_t length = std::strcspn(arg, "=");
    for (const char* name : names) {
      if (std::strlen(name) == length && std::strncmp(arg, name, length) == 0) return true;
    }
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) break;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(usage, stdout);
      return CommonOptions::Done;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("%s %s (%s)\n", program, ProgramVersion, ProgramVersionDate);
      return CommonOptions::Done;
    }
    if (!LooksLikeOption(arg)) continue;
    if (listed(arg, takesValue)) {
      if (std::strchr(arg, '=') == nullptr) ++i;
      continue;
    }
    if (listed(arg, known)) continue;
    std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", program, arg, program);
    return CommonOptions::Bad;
  }
  return CommonOptions::Run;
}
