/*
 * Turns the command line into a MenuOptions and holds the help text that describes it.
 * ParseMenuOptions walks the arguments once, taking values through small local helpers that rest
 * on ParseInteger, ParseHex16 and ParseStoredDate. Rules that link several options are checked
 * only after the walk, so options and operation may come in any order. The result is 0 or 2, and
 * on 2 errorOut holds the message for the user.
 */
#include "tools/mox4menu/menu_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Kept by hand beside the parser: an option added, renamed or given another range in
// ParseMenuOptions needs its change here as well.
const char* const MenuHelpText =
    "usage: mox4menu [options] backup|restore\n"
    "       mox4menu [options] --operation-code N\n"
    "       mox4menu [--data DIR] [--drive X=DIR ...] undo|undo-list|undo-drop\n"
    "       mox4menu --unattended --data DIR --to TARGET [--keep N] [--log FILE] backup\n"
    "\n"
    "Stands in for the suite's menu program: builds the shared PC memory image\n"
    "and the parameter block, draws a menu screen, runs the backup and restore\n"
    "module as its child, keeps the module's last screen until a key is pressed,\n"
    "then puts the terminal back and prints the outcome on standard output:\n"
    "\n"
    "    exit status: N\n"
    "    CompletionFlag: N\n"
    "    DataDirectory: TEXT\n"
    "    TodayDate: YYYYMMDD\n"
    "    WorkingDate: YYYYMMDD\n"
    "    CallerWord: N\n"
    "    ColourTable: 30 hex digits\n"
    "    CallerBlock: 402 hex digits\n"
    "\n"
    "The screen goes to the terminal itself (/dev/tty), so the result lines can\n"
    "be redirected apart from it: mox4menu ... backup > result.txt\n"
    "mox4menu exits with the module's exit status (0 after every ordinary end,\n"
    "1 after a fatal input/output error, 2 when the start was refused), or with\n"
    "2 itself when its own options are wrong.\n"
    "\n"
    "backup | restore      which operation the block asks for (operation code 4\n"
    "                      or 0)\n"
    "\n"
    "A restore keeps the books as they were before it in the folder KOP4UNDO of\n"
    "the data directory until the next restore there has finished. Without the\n"
    "module and its screen, one line per step on standard output:\n"
    "  undo                put the kept books back (every kept file under its\n"
    "                      own name, with its date, time and attributes) and\n"
    "                      remove the files the restore made; refused, with\n"
    "                      nothing changed, while a backup, a restore or another\n"
    "                      program uses the directory (status 3)\n"
    "  undo-list           show what is kept\n"
    "  undo-drop           let the kept books go (their room is freed)\n"
    "  Status 0 when done, 1 when nothing is kept or a step failed (undo again\n"
    "  goes on where it stopped).\n"
    "\n"
    "Directories and drives:\n"
    "  --data DIR          the company's data directory (default: the current\n"
    "                      directory)\n"
    "  --program DIR       the suite's program directory, with the screen\n"
    "                      resources and help files (default: the one that\n"
    "                      was installed with mox4menu, ../share/mox4bkup/\n"
    "                      program beside its bin folder, or in a build\n"
    "                      tree stage/program beside it)\n"
    "  --drive X=DIR[,size=BYTES]\n"
    "                      map DOS drive X: to the host directory DIR; may be\n"
    "                      repeated. A: and B: are diskette drives: DIR plays\n"
    "                      the diskette (a missing DIR is an empty drive) and\n"
    "                      size= gives its capacity, e.g. size=1457664 for a\n"
    "                      1.44 MB diskette. Other drives must exist.\n"
    "\n"
    "  The module sees DOS paths only. DIR of --data and --program may be a DOS\n"
    "  path (C:\\MOX4\\DATA) on a drive you mapped, or a host directory. A host\n"
    "  directory that lies inside a mapped drive becomes a path on that drive;\n"
    "  otherwise it gets a drive of its own, the first free letter from C:\n"
    "  upward, whose root it is (so --data ./demo alone shows as C:\\).\n"
    "\n"
    "Parameter block:\n"
    "  --operation-code N  the raw operation code instead of backup/restore\n"
    "                      (4 = backup, any other value = restore); given\n"
    "                      with backup or restore, N is what the block gets\n"
    "  --completion-flag N CompletionFlag (-1 asks whether the form was\n"
    "                      accepted; default 0)\n"
    "  --open-mode-switch N\n"
    "                      OpenModeSwitch (default 0)\n"
    "  --caller-word N     CallerWord, carried through by the module\n"
    "                      (default 19764)\n"
    "  --today YYYYMMDD    TodayDate (default: today; 0 = none)\n"
    "  --working-date YYYYMMDD\n"
    "                      WorkingDate (default: today; 0 = none)\n"
    "  --block SEG:OFF     where the block lies, in hex (default 2F00:0010)\n"
    "\n"
    "Machine and screen:\n"
    "  --no-mouse          the block says no mouse is in use (mode 4), no\n"
    "                      mouse driver is installed and the terminal is not\n"
    "                      asked for mouse reports (default: mode 3)\n"
    "  --no-record-manager no record manager is loaded: every record-manager\n"
    "                      call answers status 20 (for trying that message)\n"
    "  --monochrome        a monochrome adapter (mode 7) and the suite's\n"
    "                      monochrome colour table (default: colour, unless\n"
    "                      the terminal shows no colours or NO_COLOR is set)\n"
    "  --headless          no terminal: keys come from --keys, the final\n"
    "                      screen can be written with --screen-dump, and the\n"
    "                      module's last screen is not held for a key\n"
    "  --keys FILE         headless key script (default: no keys)\n"
    "  --screen-dump FILE  headless: write the final screen as text to FILE\n"
    "  --module PATH       the module to run (default: mox4bkup beside\n"
    "                      mox4menu)\n"
    "\n"
    "Unattended backups (cron, systemd timers; no terminal needed):\n"
    "  --unattended        back up with the operator built into the program: it\n"
    "                      fills the form with --to, answers every box with its\n"
    "                      default after writing its text to standard error,\n"
    "                      then the new set is read back; a summary goes to\n"
    "                      standard output. Exit status: 0 complete and read\n"
    "                      back sound, 23 the same but files were left out\n"
    "                      (held by another program, not openable), 1 failed\n"
    "                      and nothing new kept, 75 refused (another run held\n"
    "                      a directory), 2 bad usage\n"
    "  --to DIR            the host directory to back up into (no diskettes)\n"
    "  --keep N            each run's set in a dated folder of its own under\n"
    "                      DIR (YYYYMMDD, then YYYYMMDD.001 ...); once the new\n"
    "                      one reads back sound, the oldest beyond N go\n"
    "  --json              the summary as one JSON object\n"
    "  --log FILE          append one JSON line per run to FILE\n"
    "  --syslog            tell the system log (user facility) as well\n"
    "\n"
    "  --help              this text\n"
    "  --version           the module's version\n";

namespace {

// Takes a whole decimal text within low and high, both inclusive. On failure out keeps its value.
// The bounds must themselves fit an int, since the result is narrowed at the end.
bool ParseInteger(const std::string& text, long low, long high, int& out) {
  if (text.empty()) return false;
  // strtol reports overflow through errno but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // The test on *end refuses trailing text: 12x stops at the x.
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high) return false;
  // strtol accepts leading blanks; an option value does not.
  if (text[0] == ' ' || text[0] == '\t') return false;
  out = static_cast<int>(value);
  return true;
}

bool ParseHex16(const std::string& text, uint16_t& out) {
  // Checking the digits first rules out what strtoul would let through, such as a sign, blanks or
  // a 0x prefix. At most four digits means the value cannot exceed FFFF, so the cast loses
  // nothing.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return false;
  }
  out = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

}  // namespace

// Accepts a real calendar date or a single 0 for none. Eight zeros are not another way to write
// none: they fail on the year. On failure out is left alone.
bool ParseStoredDate(const std::string& text, int32_t& out) {
  if (text == "0") {
    out = 0;
    return true;
  }
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  int year = std::atoi(text.substr(0, 4).c_str());
  int month = std::atoi(text.substr(4, 2).c_str());
  int day = std::atoi(text.substr(6, 2).c_str());
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes the table of days below.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  // Gregorian rule: 20240229 and 20000229 pass, 19000229 does not, because 1900 divides by 100 but
  // not by 400.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = days[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) return false;
  out = year * 10000 + month * 100 + day;
  return true;
}

bool IsUndoOperation(const std::string& operation) {
  return operation == "undo" || operation == "undo-list" || operation == "undo-drop";
}

// Starts from a fresh MenuOptions, so nothing from an earlier call survives. After a result of 0
// the caller must look at bHelp and bVersion first, because those return before the operation and
// the linked options are checked.
int ParseMenuOptions(int argc, char** argv, MenuOptions& out, std::string& errorOut) {
  out = MenuOptions{};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInlineValue = false;
    // Only arguments with two dashes are split, at the first equals sign, so --drive=C=/srv gives
    // the name --drive and the value C=/srv. An operation name is compared whole.
    if (arg.rfind("--", 0) == 0) {
      std::string::size_type eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    // Fetches the option's value, from "--name=value" or the next argument.
    auto needValue = [&](std::string& into) -> bool {
      // An empty inline value is accepted: --to= leaves sTo empty, which the checks at the end
      // read as not given.
      if (hasInlineValue) {
        into = value;
        return true;
      }
      if (i + 1 >= argc) {
        errorOut = arg + " needs a value (see mox4menu --help)";
        return false;
      }
      // Moves the main loop past the value. It is taken even when it starts with a dash, which is
      // what lets --completion-flag -1 work.
      into = argv[++i];
      return true;
    };
    auto flag = [&](bool& into) -> bool {
      // An inline value is an error even if it looks like yes or no; a flag can only be switched
      // on.
      if (hasInlineValue) {
        errorOut = arg + " takes no value";
        return false;
      }
      into = true;
      return true;
    };
    auto integer = [&](long low, long high, int& into) -> bool {
      std::string text;
      // needValue has already set errorOut here, so the message about the range is only for a
      // value that was present but wrong.
      if (!needValue(text)) return false;
      if (!ParseInteger(text, low, high, into)) {
        errorOut = arg + " needs a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + text + "\"";
        return false;
      }
      return true;
    };
    auto date = [&](int32_t& into, bool& given) -> bool {
      std::string text;
      if (!needValue(text)) return false;
      if (!ParseStoredDate(text, into)) {
        errorOut = arg + " needs a date as YYYYMMDD (or 0 for none), not \"" + text + "\"";
        return false;
      }
      // Records that the option was used, which the value alone cannot tell: --today 0 asks for no
      // date, while leaving the option out has another default.
      given = true;
      return true;
    };
    // Branches that fail through a helper only clear ok; the single test at the end of the loop
    // body returns 2, with errorOut already filled in.
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      // Ends the parsing at once: later arguments are not read, but an error in an earlier one has
      // already returned 2.
      out.bHelp = true;
      return 0;
    } else if (arg == "--version") {
      out.bVersion = true;
      return 0;
    } else if (arg == "--data") {
      ok = needValue(out.sData);
    } else if (arg == "--program") {
      ok = needValue(out.sProgram);
    } else if (arg == "--drive") {
      std::string text;
      DriveMapping mapping;
      // ParseDriveOption runs only when there is a value, so the message about a missing value is
      // not overwritten.
      ok = needValue(text) && ParseDriveOption(text, mapping, errorOut);
      if (ok) {
        // A second mapping for a letter is refused instead of replacing the first, since
        // DirectoryToDosPath would otherwise see two roots for one drive.
        for (const DriveMapping& m : out.vDrives) {
          if (m.cLetter == mapping.cLetter) {
            errorOut = std::string("drive ") + mapping.cLetter + ": is given twice";
            return 2;
          }
        }
        out.vDrives.push_back(mapping);
      }
    } else if (arg == "--operation-code") {
      // The range covers both the signed and the unsigned reading of a 16-bit word, because
      // FillParentBlock stores only the low 16 bits: -1 and 65535 end up the same.
      ok = integer(-32768, 65535, out.iOperationCode);
      // Remembered apart from the number, since 0 is a valid code. It lets a raw code stand in for
      // an operation name and win over one.
      out.bOperationCodeGiven = true;
    } else if (arg == "--completion-flag") {
      // Signed range only, matching the way PrintRunResult shows the flag; 65535 is refused here.
      ok = integer(-32768, 32767, out.iCompletionFlag);
    } else if (arg == "--open-mode-switch") {
      ok = integer(-32768, 65535, out.iOpenModeSwitch);
    } else if (arg == "--caller-word") {
      ok = integer(-32768, 65535, out.iCallerWord);
    } else if (arg == "--today") {
      ok = date(out.lTodayDate, out.bTodayGiven);
    } else if (arg == "--working-date") {
      ok = date(out.lWorkingDate, out.bWorkingGiven);
    } else if (arg == "--block") {
      std::string text;
      ok = needValue(text);
      if (ok) {
        std::string::size_type colon = text.find(':');
        // Each half needs one to four hex digits. 2F00:10 is the same as 2F00:0010, while 2F00:
        // fails on its empty half and a second colon fails as a character that is not hex.
        if (colon == std::string::npos || !ParseHex16(text.substr(0, colon), out.iBlockSegment) ||
            !ParseHex16(text.substr(colon + 1), out.iBlockOffset)) {
          errorOut = "--block needs SEG:OFF in hex, such as 2F00:0010, not \"" + text + "\"";
          ok = false;
        }
      }
    } else if (arg == "--no-mouse") {
      ok = flag(out.bNoMouse);
    } else if (arg == "--no-record-manager") {
      ok = flag(out.bNoRecordManager);
    } else if (arg == "--monochrome") {
      ok = flag(out.bMonochrome);
    } else if (arg == "--headless") {
      ok = flag(out.bHeadless);
    } else if (arg == "--keys") {
      ok = needValue(out.sKeys);
    } else if (arg == "--screen-dump") {
      ok = needValue(out.sScreenDump);
    } else if (arg == "--unattended") {
      ok = flag(out.bUnattended);
    } else if (arg == "--to") {
      ok = needValue(out.sTo);
    } else if (arg == "--keep") {
      // Starts at 1 so that 0 stays free to mean not given, which the check after the loop relies
      // on.
      ok = integer(1, 999, out.iKeep);
    } else if (arg == "--json") {
      ok = flag(out.bJson);
    } else if (arg == "--log") {
      ok = needValue(out.sLog);
    } else if (arg == "--syslog") {
      ok = flag(out.bSyslog);
    } else if (arg == "--module") {
      ok = needValue(out.sModule);
    } else if (arg.rfind("-", 0) == 0) {
      // Must stay behind every known option name. Negative numbers do not get here, as the option
      // before them has already taken them as its value.
      errorOut = "unknown option " + arg + " (see mox4menu --help)";
      return 2;
    } else if (arg == "backup" || arg == "restore" || IsUndoOperation(arg)) {
      // Naming the same operation twice is refused as well, not only two different ones.
      if (!out.sOperation.empty()) {
        errorOut = "name one operation only, backup, restore, undo, undo-list or undo-drop";
        return 2;
      }
      out.sOperation = arg;
    } else {
      errorOut = "unknown operation \"" + arg + "\": name backup, restore, undo, undo-list or undo-drop (see mox4menu --help)";
      return 2;
    }
    if (!ok) return 2;
  }
  // Can be decided only now, since either of the two may come last on the command line.
  if (out.sOperation.empty() && !out.bOperationCodeGiven) {
    errorOut = "name the operation, backup or restore, or give --operation-code N (see mox4menu --help)";
    return 2;
  }
  // A given code wins whatever its position: --operation-code 7 backup leaves 7 in the block.
  // Without one, backup gets 4 and every other operation, the undo ones included, gets 0.
  if (!out.bOperationCodeGiven) out.iOperationCode = out.sOperation == "backup" ? 4 : 0;
  // Refused instead of ignored, so that a forgotten --unattended does not start an interactive run
  // that drops the target or the log.
  if (!out.bUnattended && (!out.sTo.empty() || out.iKeep != 0 || out.bJson || !out.sLog.empty() || out.bSyslog)) {
    errorOut = "--to, --keep, --json, --log and --syslog belong to --unattended runs";
    return 2;
  }
  // An unattended run may carry these two as well; only a run with neither switch is turned away.
  if (!out.bUnattended && !out.bHeadless && (!out.sKeys.empty() || !out.sScreenDump.empty())) {
    errorOut = "--keys and --screen-dump belong to --headless runs";
    return 2;
  }
  return 0;
}
