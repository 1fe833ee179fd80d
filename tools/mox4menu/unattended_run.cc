/*
 * Wraps one unattended backup, from checking its options to judging what the module left on disk.
 * CheckUnattendedOptions comes first, then PrepareUnattendedRun locks the target, picks the set's
 * directory and opens a report file; UnattendedEnvironment hands both names to the module, and
 * FinishUnattendedRun reads the report, checks the set and settles the outcome. UnattendedRun
 * carries the state between these calls: the lock, the report descriptor, the set's directory and
 * the marks of an older set. Outcomes go out through Tell, while usage errors go to standard error
 * alone.
 */
#include "tools/mox4menu/unattended_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "backup/set_walk.h"
#include "backup/volume_header.h"
#include "common/json_text.h"
#include "platform/display/cp437.h"
#include "platform/display/headless/unattended_backup.h"
#include "tools/mox4menu/generations.h"
#include "tools/mox4menu/menu_block.h"

namespace fs = std::filesystem;

namespace {

// Messages whose boxes say something about the run as a whole.
constexpr int HeldByAnotherRunMessage = 660;
constexpr int FileHeldMessage = 662;
// The trailing space belongs to the prefix: what follows it in an unnumbered box is taken as the
// file's name.
constexpr const char* CannotOpenText = "Can Not Open ";
// The limit counts the closing backslash that PrepareUnattendedRun adds.
constexpr size_t DosFieldWidth = 40;  // the form's drive field

// One box from the report, its text already in UTF-8. Number 0 marks a box without a message
// number.
struct ShownBox {
  int iNumber = 0;
  std::string sText;
};

// Starts out as a failure, so a failing branch sets only sOutcome and sReason; the other branches
// must set iStatus too. sOutcome itself has no default and must be filled before Tell.
struct Outcome {
  std::string sOutcome;  // complete, left-out, failed, refused
  int iStatus = UnattendedFailed;
  std::string sReason;   // why it failed or was refused
  std::string sSet;      // the set's directory, when one was kept
  int iFiles = 0;
  long long lBytes = 0;
  // Set only after VerifySet found the set sound.
  bool bVerified = false;
  std::vector<std::string> aLeftOut;
  std::vector<ShownBox> aBoxes;
  std::vector<std::string> aRemoved;  // generations removed
  std::string sEnd;
};

// Local time with its numeric offset, as in 2024-03-07T09:05:00+0100. secondsOut receives the same
// instant, so text and seconds cannot disagree.
std::string IsoNow(long long* secondsOut = nullptr) {
  std::time_t now = std::time(nullptr);
  if (secondsOut != nullptr) *secondsOut = static_cast<long long>(now);
  std::tm local {};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

// The local calendar day as one number: 7 March 2024 gives 2024 * 10000 + 3 * 100 + 7 = 20240307.
int LocalDate() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Takes the marks by which a rewritten volume file is told from the old one. Returns false, with
// both outputs untouched, when the file cannot be examined. Nanoseconds let two writes within one
// second differ where the file system records them.
bool StatVolume(const std::string& directory, unsigned long long& inode, long long& modifiedNs) {
  struct stat st {};
  if (stat((directory + "/" + VolumeFileName).c_str(), &st) != 0) return false;
  inode = static_cast<unsigned long long>(st.st_ino);
  modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

std::vector<std::string> ReportLines(int fd) {
  std::vector<std::string> lines;
  // The module inherits this descriptor and shares its file position, so its writing leaves the
  // position at the end; without the rewind nothing would be read.
  if (fd < 0 || lseek(fd, 0, SEEK_SET) < 0) return lines;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder this run made for its set, and all a failed run left in it.
void RemoveSetDirectory(const UnattendedRun& run) {
  // Without dated generations the set lies in the target itself, which was there before the run.
  // This test keeps remove_all away from it.
  if (!run.bMadeSetDirectory) return;
  std::error_code ec;
  fs::remove_all(run.sSetDirectory, ec);
}

// Only 1 takes the singular: "0 files", "1 file", "2 files".
std::string Plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Refused and failed runs return early; complete and left-out share the last form, for example
// "backup of /d to /t: 3 files, 512 bytes, set verified; 1 file left out: C:\X.DBF".
std::string SummaryText(const UnattendedRun& run, const Outcome& o) {
  std::string head = "backup of " + run.sData + " to " + (o.sSet.empty() ? run.sTarget : o.sSet);
  if (o.sOutcome == "refused") return head + " refused: " + o.sReason;
  if (o.sOutcome == "failed") return head + " failed: " + o.sReason + "; nothing new kept";
  std::string text = head + ": " + Plural(o.iFiles, "file", "files") + ", " + Plural(o.lBytes, "byte", "bytes") +
                     ", set verified";
  if (!o.aLeftOut.empty()) {
    text += "; " + Plural(static_cast<long long>(o.aLeftOut.size()), "file", "files") + " left out:";
    for (const std::string& name : o.aLeftOut) text += " " + name;
  }
  return text;
}

std::string JsonStrings(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonUtf8String(items[i]);
  return out + "]";
}

// One JSON object on one line: the summary of --json and the log's line.
std::string OutcomeJson(const UnattendedRun& run, const Outcome& o) {
  std::string boxes = "[";
  for (size_t i = 0; i < o.aBoxes.size(); ++i) {
    boxes += std::string(i ? ", " : "") + "{\"message\": " + std::to_string(o.aBoxes[i].iNumber) +
             ", \"text\": " + JsonUtf8String(o.aBoxes[i].sText) + "}";
  }
  boxes += "]";
  // An empty set or reason becomes null rather than an empty string, so a reader can tell that
  // there was none.
  return "{\"start\": " + JsonUtf8String(run.sStart) + ", \"end\": " + JsonUtf8String(o.sEnd) +
         ", \"operation\": \"backup\", \"data\": " + JsonUtf8String(run.sData) + ", \"target\": " +
         JsonUtf8String(run.sTarget) + ", \"set\": " + (o.sSet.empty() ? std::string("null") : JsonUtf8String(o.sSet)) +
         ", \"outcome\": " + JsonUtf8String(o.sOutcome) + ", \"status\": " + std::to_string(o.iStatus) +
         ", \"files\": " + std::to_string(o.iFiles) + ", \"bytes\": " + std::to_string(o.lBytes) +
         ", \"verified\": " + (o.bVerified ? "true" : "false") + ", \"left_out\": " + JsonStrings(o.aLeftOut) +
         ", \"removed\": " + JsonStrings(o.aRemoved) + ", \"reason\": " +
         (o.sReason.empty() ? std::string("null") : JsonUtf8String(o.sReason)) + ", \"boxes\": " + boxes + "}";
}

// Tells the outcome everywhere it was asked for; returns its status.
int Tell(const MenuOptions& options, const UnattendedRun& run, Outcome& o) {
  // Must be set before OutcomeJson runs, which copies it into the object.
  o.sEnd = IsoNow();
  for (const ShownBox& b : o.aBoxes) {
    const std::string& text = b.sText;
    // Boxes go to standard error, so that standard output carries nothing but the one result line.
    if (b.iNumber != 0) std::fprintf(stderr, "mox4menu: message %d: %s\n", b.iNumber, text.c_str());
    else std::fprintf(stderr, "mox4menu: box: %s\n", text.c_str());
  }
  std::string summary = SummaryText(run, o);
  std::string json = OutcomeJson(run, o);
  if (options.bJson) std::printf("%s\n", json.c_str());
  else std::printf("%s\n", summary.c_str());
  std::fflush(stdout);
  if (!options.sLog.empty()) {
    // Append mode puts each line at the log's current end, even when several runs share it.
    // O_NOFOLLOW makes the open fail if the log's last path component is a symbolic link.
    int fd = open(options.sLog.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    std::string line = json + "\n";
    // The line goes out in a single write; a short one counts as failure. A log that cannot be
    // written is reported but leaves the run's status as it was.
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::fprintf(stderr, "mox4menu: cannot write the log %s: %s\n", options.sLog.c_str(), std::strerror(errno));
    }
    if (fd >= 0) close(fd);
  }
  if (options.bSyslog) {
    std::string line = summary;
    for (const ShownBox& b : o.aBoxes) {
      line += " | " + (b.iNumber != 0 ? "message " + std::to_string(b.iNumber) + ": " : std::string()) + b.sText;
    }
    openlog("mox4menu", LOG_PID, LOG_USER);
    // Complete is logged as information and failed as an error; left-out and refused fall to
    // warning. The fixed "%s" keeps percent signs in file names from being read as formats.
    syslog(o.iStatus == UnattendedComplete ? LOG_INFO : (o.iStatus == UnattendedFailed ? LOG_ERR : LOG_WARNING),
           "%s", line.c_str());
    closelog();
  }
  std::fflush(stderr);
  return o.iStatus;
}

// A host path as a log should name it: absolute, without . and .. parts.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  // Works on the text alone: "/srv/./bk/" becomes "/srv/bk". The loop below spares a lone "/".
  std::string out = ec ? path : p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// A box's text as a reason: without the closing line that asks for a key.
std::string ReasonOf(const ShownBox& box) {
  // At most one closing line is cut, with the blanks before it: "Disk full. Press any Key" gives
  // "Disk full." A box that holds nothing but that line keeps it, so the reason does not end up
  // empty.
  std::string text = box.sText;
  for (const char* tail : {"Press Enter to continue.", "Press any Key"}) {
    size_t n = std::strlen(tail);
    if (text.size() > n && text.compare(text.size() - n, n, tail) == 0) {
      text.erase(text.size() - n);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      break;
    }
  }
  return text;
}

bool IsDosDiskettePath(const std::string& text) {
  if (text.size() < 2 || text[1] != ':') return false;
  // Clearing bit 0x20 turns a lower-case ASCII letter into its capital: 'a' (0x61) becomes 'A'
  // (0x41).
  char c = static_cast<char>(text[0] & ~0x20);
  return c == 'A' || c == 'B';
}

}  // namespace

// Returns 0, or UnattendedUsage with the reason in errorOut. It has to run before the caller
// switches bHeadless on for the run, because a bHeadless already set is taken as a conflicting
// option.
int CheckUnattendedOptions(const MenuOptions& options, std::string& errorOut) {
  if (options.iOperationCode != 4) {
    errorOut = "--unattended runs a backup only: a restore needs a person to check what it brings back";
    return UnattendedUsage;
  }
  if (options.sTo.empty()) {
    errorOut = "--unattended needs --to TARGET, the directory to back up into";
    return UnattendedUsage;
  }
  // Tested before the general drive-letter check below, which would refuse "A:" as well but with a
  // less fitting reason.
  if (IsDosDiskettePath(options.sTo)) {
    errorOut = "--to " + options.sTo + ": diskettes need a person to change them; give a directory";
    return UnattendedUsage;
  }
  // A relative host name with a colon in second place is refused too; written as "./x:dir" it
  // passes.
  if (options.sTo.size() >= 2 && options.sTo[1] == ':') {
    errorOut = "--to takes a host directory, not a DOS path (" + options.sTo + ")";
    return UnattendedUsage;
  }
  if (options.bHeadless || !options.sKeys.empty() || !options.sScreenDump.empty()) {
    errorOut = "--unattended runs headless with its own operator: --headless, --keys and --screen-dump do not go with it";
    return UnattendedUsage;
  }
  return 0;
}

// Returns -1 when the module may be started; a value of 0 or more is the final exit status,
// already explained to the user. On the ways out after the folder was made, that folder is removed
// again.
int PrepareUnattendedRun(const MenuOptions& options, std::vector<DriveMapping>& drives, UnattendedRun& run) {
  run.sData = AbsolutePath(options.sData);
  run.sTarget = AbsolutePath(options.sTo);
  run.sStart = IsoNow(&run.lStartSeconds);
  Outcome o;
  struct stat st {};
  if (stat(run.sTarget.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    o.sOutcome = "failed";
    o.sReason = "the target directory " + run.sTarget + " is not there";
    return Tell(options, run, o);
  }
  // The whole run holds the target: a second run on it (making, reading
  // back and removing generations) waits for no one and is refused.
  run.iTargetLockFd = open(run.sTarget.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, which means refused; other errors
  // mean failed. The descriptor is close-on-exec, so the module gets no copy that could keep the
  // lock alive, and it stays open until FinishUnattendedRun closes it.
  if (run.iTargetLockFd < 0 || flock(run.iTargetLockFd, LOCK_EX | LOCK_NB) != 0) {
    bool busy = errno == EWOULDBLOCK;
    o.sOutcome = busy ? "refused" : "failed";
    o.iStatus = busy ? UnattendedRefused : UnattendedFailed;
    o.sReason = busy ? "another run holds the target " + run.sTarget
                     : "the target " + run.sTarget + " cannot be opened: " + std::strerror(errno);
    return Tell(options, run, o);
  }
  run.sSetDirectory = run.sTarget;
  if (options.iKeep > 0) {
    // Chosen while the lock is held, so another run that takes the same lock cannot pick this name
    // before the folder is made.
    std::string name = NextGenerationName(run.sTarget, LocalDate());
    if (name.empty()) {
      o.sOutcome = "failed";
      o.sReason = "the day's generation names in " + run.sTarget + " are used up";
      return Tell(options, run, o);
    }
    run.sSetDirectory = (fs::path(run.sTarget) / name).string();
    // mkdir fails on a name that already exists, so an existing folder is not adopted as this
    // run's own.
    if (mkdir(run.sSetDirectory.c_str(), 0777) != 0) {
      o.sOutcome = "failed";
      o.sReason = "cannot make " + run.sSetDirectory + ": " + std::strerror(errno);
      return Tell(options, run, o);
    }
    // Set only once mkdir has succeeded, since it permits RemoveSetDirectory to delete the whole
    // folder.
    run.bMadeSetDirectory = true;
  }
  for (const DriveMapping& m : drives) {
    if (!IsDisketteDrive(m.cLetter)) continue;
    std::error_code ec;
    // Both paths are resolved through symbolic links, so a target that reaches a diskette drive's
    // directory by a link is found as well.
    fs::path root = fs::weakly_canonical(m.sHostDir, ec);
    fs::path set = fs::weakly_canonical(run.sSetDirectory, ec);
    std::string r = root.string(), s = set.string();
    // The added "/" makes the match end at a path component: with root "/mnt/a", "/mnt/a/set"
    // matches and "/mnt/ab" does not.
    if (!r.empty() && (s == r || s.rfind(r + "/", 0) == 0)) {
      RemoveSetDirectory(run);
      std::fprintf(stderr, "mox4menu: --to %s lies on diskette drive %c:, and diskettes need a person\n",
                   run.sTarget.c_str(), m.cLetter);
      return UnattendedUsage;
    }
  }
  std::string dos;
  std::string error;
  if (!DirectoryToDosPath(run.sSetDirectory, "target", drives, dos, error) || IsDosDiskettePath(dos)) {
    RemoveSetDirectory(run);
    o.sOutcome = "failed";
    // error is empty when the path was converted but turned out to lie on a diskette drive.
    o.sReason = error.empty() ? "the target cannot be given to the module" : error;
    return Tell(options, run, o);
  }
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  // Measured with the closing backslash: "C:\BACKUP" becomes "C:\BACKUP\" and counts 10. Exactly
  // 40 still fits.
  if (dos.size() > DosFieldWidth) {
    RemoveSetDirectory(run);
    std::fprintf(stderr, "mox4menu: the target's DOS path %s is longer than the form's %zu characters\n",
                 dos.c_str(), DosFieldWidth);
    return UnattendedUsage;
  }
  run.sTargetDos = dos;
  // Taken before the module runs, so that FinishUnattendedRun can tell a new volume file from one
  // that was already there.
  run.bHadSet = StatVolume(run.sSetDirectory, run.lOldInode, run.lOldModifiedNs);

  char name[] = "/tmp/mox4menu-report-XXXXXX";
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts only when it is an absolute path; otherwise /tmp is used.
  std::string pattern = (tmp != nullptr && *tmp == '/') ? std::string(tmp) + "/mox4menu-report-XXXXXX" : name;
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  // mkstemp writes the final name into the buffer, hence the writable copy. It does not set
  // close-on-exec, and that is needed here: the module inherits the descriptor under the same
  // number.
  run.iReportFd = mkstemp(path.data());
  if (run.iReportFd < 0) {
    RemoveSetDirectory(run);
    o.sOutcome = "failed";
    o.sReason = std::string("cannot make the run's report file: ") + std::strerror(errno);
    return Tell(options, run, o);
  }
  // With its name gone the file lives only as long as a descriptor is open, so nothing is left
  // behind even if the run is killed.
  unlink(path.data());
  return -1;
}

// Needs a run that PrepareUnattendedRun has completed. The report is passed as a descriptor
// number, which means something only to a child that inherits it.
std::vector<std::pair<std::string, std::string>> UnattendedEnvironment(const UnattendedRun& run) {
  return {{UnattendedTargetEnvName, run.sTargetDos}, {UnattendedReportEnvName, std::to_string(run.iReportFd)}};
}

// Call once after the module has ended, or after it failed to start, which a negative moduleStatus
// tells. Removes or keeps the set's folder, reports the outcome, releases the target and returns
// the exit status.
int FinishUnattendedRun(const MenuOptions& options, UnattendedRun& run, int moduleStatus,
                        const std::string& startError, const std::string& lastWords) {
  Outcome o;
  std::string gaveUp;
  for (const std::string& line : ReportLines(run.iReportFd)) {
    if (line.rfind("box ", 0) == 0) {
      ShownBox b;
      char* end = nullptr;
      // For "box 662 text" the number is read from offset 4 and end stops at the blank, which is
      // skipped. Without digits strtol gives 0 and leaves end at the text's start.
      b.iNumber = static_cast<int>(std::strtol(line.c_str() + 4, &end, 10));
      // The module's texts are in the PC's character set; from here on all is UTF-8.
      b.sText = Cp437TextToUtf8(*end == ' ' ? std::string(end + 1) : std::string(end));
      o.aBoxes.push_back(b);
    } else if (line.rfind("gave-up ", 0) == 0 && gaveUp.empty()) {
      gaveUp = line.substr(8);
    }
  }
  if (run.iReportFd >= 0) close(run.iReportFd);
  run.iReportFd = -1;

  // Both pointers refer into o.aBoxes, so the list must not grow from here on.
  const ShownBox* refused = nullptr;
  const ShownBox* last = nullptr;
  for (const ShownBox& b : o.aBoxes) {
    if (b.iNumber == HeldByAnotherRunMessage && refused == nullptr) refused = &b;
    if (b.iNumber == FileHeldMessage || (b.iNumber == 0 && b.sText.rfind(CannotOpenText, 0) == 0)) {
      // The box names the file; keep the name alone where it can be told.
      std::string name = b.sText;
      if (b.iNumber == 0) name = name.substr(std::strlen(CannotOpenText));
      else {
        size_t at = name.find(":\\");
        size_t stop = at == std::string::npos ? std::string::npos : name.find(' ', at);
        // Cuts from the drive letter to the next blank. In "File D:\DATA\X.DBF is open" the colon
        // is at 6 and the blank at 18, so 13 characters from 5 give "D:\DATA\X.DBF". A text
        // without a path is kept whole.
        if (at != std::string::npos && at > 0) name = name.substr(at - 1, stop == std::string::npos ? stop : stop - at + 1);
      }
      while (!name.empty() && name.back() == ' ') name.pop_back();
      o.aLeftOut.push_back(name);
    }
    last = &b;
  }

  unsigned long long inode = 0;
  long long modifiedNs = 0;
  bool haveSet = StatVolume(run.sSetDirectory, inode, modifiedNs);
  // An older set in the target must not pass for this run's work: the volume file has to be new,
  // or differ in inode or modification time.
  bool newSet = haveSet && (!run.bHadSet || inode != run.lOldInode || modifiedNs != run.lOldModifiedNs);

  // The order of these branches matters: a held-by-another-run box makes the run refused whatever
  // status the module ended with, and only a run that passes all the tests has its set read back.
  if (moduleStatus < 0) {
    o.sOutcome = "failed";
    o.sReason = startError;
  } else if (refused != nullptr) {
    o.sOutcome = "refused";
    o.iStatus = UnattendedRefused;
    o.sReason = ReasonOf(*refused);
  } else if (moduleStatus != 0) {
    o.sOutcome = "failed";
    // Takes the most telling source there is: the signal that ended the module, then the
    // operator's reason for giving up with the last box, then that box alone, then the bare
    // status.
    o.sReason = !lastWords.empty() ? lastWords
                : !gaveUp.empty()  ? gaveUp + (last != nullptr ? " (" + ReasonOf(*last) + ")" : "")
                : last != nullptr  ? ReasonOf(*last)
                                   : "the module ended with status " + std::to_string(moduleStatus);
  } else if (!gaveUp.empty()) {
    // Giving up is a failure even when the module ended with status 0.
    o.sOutcome = "failed";
    o.sReason = gaveUp + (last != nullptr ? " (" + ReasonOf(*last) + ")" : "");
  } else if (!newSet) {
    o.sOutcome = "failed";
    o.sReason = last != nullptr ? ReasonOf(*last) : "the module wrote no set";
  } else {
    SetFindings f = VerifySet({run.sSetDirectory});
    if (!f.bSound) {
      o.sOutcome = "failed";
      o.sReason = "the set in " + run.sSetDirectory + " does not read back sound" +
                  (f.aProblems.empty() ? std::string() : ": " + f.aProblems.front());
    } else {
      o.bVerified = true;
      o.sSet = run.sSetDirectory;
      o.iFiles = static_cast<int>(f.aEntries.size());
      o.lBytes = f.lDataBytes;
      // A sound set is kept even when files were left out; only the outcome and the exit status
      // show the difference.
      o.sOutcome = o.aLeftOut.empty() ? "complete" : "left-out";
      o.iStatus = o.aLeftOut.empty() ? UnattendedComplete : UnattendedLeftOut;
    }
  }
  if (o.sOutcome == "complete" || o.sOutcome == "left-out") {
    if (options.iKeep > 0) {
      std::vector<std::string> failed;
      // Old generations go only after the new set has read back sound, so a failed run costs none
      // of them. The new folder's name is passed along with the number to keep.
      o.aRemoved = PruneGenerations(run.sTarget, options.iKeep, fs::path(run.sSetDirectory).filename().string(),
                                    failed);
      // A generation that could not be removed is mentioned on standard error but does not change
      // the outcome.
      for (const std::string& name : failed) {
        std::fprintf(stderr, "mox4menu: the old generation %s/%s could not be removed whole\n",
                     run.sTarget.c_str(), name.c_str());
      }
    }
  } else {
    // A dated folder of a run that kept nothing goes; a set that does not
    // read back is no generation.
    RemoveSetDirectory(run);
  }
  // The outcome is told while the lock is still held, so another run on this target cannot start
  // its work before this one has been reported.
  int status = Tell(options, run, o);
  if (run.iTargetLockFd >= 0) close(run.iTargetLockFd);
  run.iTargetLockFd = -1;
  return status;
}
