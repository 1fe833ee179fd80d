/*
 * Turns the arguments of mox4set into a SetOptions, or into a reason for refusing them. One pass
 * separates options from operands; the command, which is the first operand, then decides which
 * options fit and how the remaining operands divide into disks, names and a directory. The first
 * rule broken ends the parse, so out may be partly filled when 2 is returned.
 */
#include "tools/mox4set/set_options.h"

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this file. The command and option rules described here are
// enforced in ParseSetOptions, so change both together.
const char* const SetHelpText =
    "usage: mox4set [--json] [--prompt] list DISK...\n"
    "       mox4set [--json] [--prompt] verify DISK...\n"
    "       mox4set [--json] [--prompt] compare DISK... DIR\n"
    "       mox4set [--prompt] extract DISK... --into DIR [NAME...]\n"
    "\n"
    "Reads a backup set without touching the company's data. DISK is a\n"
    "directory holding KOP4BACK.@@@ (a diskette's folder, a backup directory)\n"
    "or that file itself; the disks of a set are given in order, 1, 2, 3 ...\n"
    "\n"
    "  list      every file of the set: name, size, date and time, attributes\n"
    "            (RHSA), the disks it lies on; a total line\n"
    "  verify    reads every disk header, entry header and checksum; a line\n"
    "            per file and a summary\n"
    "  compare   which files of the set differ from those in DIR (bytes, date\n"
    "            and time, attributes) or are missing on either side\n"
    "  extract   writes the set's files, or the NAMEs given, into DIR (made\n"
    "            when missing); a file already there is replaced, except by a\n"
    "            damaged copy, which is kept beside it as NAME.BAD\n"
    "\n"
    "  --prompt   with one drive folder: asks on the terminal for disk 1, 2,\n"
    "             3 ... in turn and reads the set across them\n"
    "  --json     list, verify and compare write one JSON object instead\n"
    "  --help     this text\n"
    "  --version  the module's version\n"
    "\n"
    "Exit status: 0 when the set is sound (and for compare, when nothing\n"
    "differs), 1 when it is damaged or something differs or could not be\n"
    "written, 2 for a bad command line (disks out of order or one given twice\n"
    "too).\n";

int ParseSetOptions(const std::vector<std::string>& args, SetOptions& out, std::string& errorOut) {
  // Starts from the defaults, so nothing from an earlier parse into the same object survives.
  out = SetOptions();
  std::vector<std::string> operands;
  bool intoGiven = false;
  size_t intoAt = 0;  // operands before --into
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument, a lone "-" and everything after "--" are operands, which lets a disk or
    // file name begin with a dash.
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--json") {
      out.bJson = true;
    } else if (arg == "--prompt") {
      out.bPrompt = true;
    } else if (arg == "--into" || arg.rfind("--into=", 0) == 0) {
      if (intoGiven) {
        errorOut = "--into is given twice";
        return 2;
      }
      if (arg == "--into") {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
          errorOut = "--into needs a directory (see --help)";
          return 2;
        }
        // The increment steps over the value so that the loop does not read it again. The value is
        // taken as it stands, even when it begins with a dash.
        out.sDirectory = args[++i];
      } else {
        // Seven is the length of "--into=", so "--into=OUT" leaves "OUT".
        out.sDirectory = arg.substr(7);
        if (out.sDirectory.empty()) {
          errorOut = "--into needs a directory (see --help)";
          return 2;
        }
      }
      intoGiven = true;
      // The count includes the command itself. For "extract A B --into OUT X" it is 3: A and B are
      // disks, and X, the operand after them, is a wanted name.
      intoAt = operands.size();
    } else {
      errorOut = "unknown option " + arg + " (see --help)";
      return 2;
    }
  }
  if (operands.empty()) {
    errorOut = "name a command: list, verify, compare or extract (see --help)";
    return 2;
  }
  out.sCommand = operands[0];
  const std::string& c = out.sCommand;
  if (c != "list" && c != "verify" && c != "compare" && c != "extract") {
    errorOut = "unknown command \"" + c + "\": name list, verify, compare or extract (see --help)";
    return 2;
  }
  if (intoGiven && c != "extract") {
    errorOut = "--into belongs to extract";
    return 2;
  }
  if (out.bJson && c == "extract") {
    errorOut = "--json belongs to list, verify and compare";
    return 2;
  }
  if (c == "extract") {
    if (!intoGiven) {
      errorOut = "extract needs --into DIR: it never writes into a directory it was not given";
      return 2;
    }
    out.aDisks.assign(operands.begin() + 1, operands.begin() + static_cast<long>(intoAt));
    out.aNames.assign(operands.begin() + static_cast<long>(intoAt), operands.end());
  } else if (c == "compare") {
    // Three operands are the least: the command, one disk and the directory. "compare A B D" gives
    // disks A and B and directory D.
    if (operands.size() < 3) {
      errorOut = "compare needs the disks and a directory: compare DISK... DIR";
      return 2;
    }
    out.aDisks.assign(operands.begin() + 1, operands.end() - 1);
    out.sDirectory = operands.back();
  } else {
    out.aDisks.assign(operands.begin() + 1, operands.end());
  }
  // Catches a command given alone, such as "list"; compare has already been refused above in that
  // case.
  if (out.aDisks.empty()) {
    errorOut = c + " needs the disks of the set, in order (see --help)";
    return 2;
  }
  // Only disks are counted, so "--prompt compare A D" passes: A is the drive folder, and D has
  // already been split off as the directory.
  if (out.bPrompt && out.aDisks.size() != 1) {
    errorOut = "--prompt takes one drive folder, which holds each disk in turn";
    return 2;
  }
  return 0;
}
