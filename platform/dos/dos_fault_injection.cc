/*
 * Makes chosen DOS calls fail, fall short, wait or kill the process, and limits how far a drive
 * may grow, so that error paths can be tested. Rules come from an environment variable, from rule
 * text or from direct calls, and all end up in one process-wide state. File services ask
 * DosFaultForCall before doing their work; it tells the hook, advances the count of that call kind
 * and uses up the rule whose target equals the count. Growth budgets are separate: they are asked
 * for and charged by drive letter and stay until replaced or cleared. There is no locking.
 */
#include "platform/dos/dos_fault_injection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/core/process_exit.h"

namespace {

constexpr int CallKinds = DosFaultCallKinds;

// A rule fires once and is then erased. In a parsed rule lTarget is still relative; AddRules makes
// it absolute.
struct FaultRule {
  DosFaultCall eCall = DosFaultCall::Write;
  uint64_t lTarget = 0;  // fires on this count of its call kind
  int iCode = 0;
  bool bPause = false;
  bool bShort = false;
  int64_t lShortBytes = -1;
  bool bKill = false;  // end the process with SIGKILL before the call
};

// The counts run for the life of the process, and the budget keys are upper-case letters.
struct FaultState {
  bool bEnvironmentRead = false;
  uint64_t laCount[CallKinds] = {};
  std::vector<FaultRule> rules;
  std::map<char, int64_t> budgets;
};

FaultState& State();

// The code for a rule that names none. Without a default label, a compiler can warn when a new
// kind is missing here.
int DefaultCode(DosFaultCall call) {
  switch (call) {
    case DosFaultCall::Open: return DosErrorFileNotFound;
    case DosFaultCall::Create: return DosErrorAccessDenied;
    case DosFaultCall::Read: return DosErrorReadFault;
    case DosFaultCall::Write: return DosErrorWriteFault;
    case DosFaultCall::Seek: return DosErrorSeek;
    case DosFaultCall::Close: return DosErrorInvalidHandle;
    case DosFaultCall::Commit: return DosErrorWriteFault;
    case DosFaultCall::Delete: return DosErrorAccessDenied;
    case DosFaultCall::Rename: return DosErrorAccessDenied;
    case DosFaultCall::Replace: return DosErrorAccessDenied;
    case DosFaultCall::SetAttributes: return DosErrorAccessDenied;
    case DosFaultCall::SetTime: return DosErrorAccessDenied;
    case DosFaultCall::MakeDirectory: return DosErrorAccessDenied;
    case DosFaultCall::FindFirst: return DosErrorFileNotFound;
    case DosFaultCall::FindNext: return DosErrorNoMoreFiles;
    case DosFaultCall::Link: return DosErrorAccessDenied;
  }
  return DosErrorGeneralFailure;
}

// Read in both directions: rule text to kind, and kind to the name the hook is told.
const struct {
  const char* pName;
  DosFaultCall eCall;
} gCallNames[] = {
    {"open", DosFaultCall::Open},           {"create", DosFaultCall::Create},
    {"read", DosFaultCall::Read},           {"write", DosFaultCall::Write},
    {"seek", DosFaultCall::Seek},           {"close", DosFaultCall::Close},
    {"commit", DosFaultCall::Commit},       {"delete", DosFaultCall::Delete},
    {"rename", DosFaultCall::Rename},       {"replace", DosFaultCall::Replace},
    {"setattr", DosFaultCall::SetAttributes}, {"settime", DosFaultCall::SetTime},
    {"mkdir", DosFaultCall::MakeDirectory}, {"findfirst", DosFaultCall::FindFirst},
    {"findnext", DosFaultCall::FindNext},   {"link", DosFaultCall::Link},
};
// Catches a kind added without a row, though not a row entered twice in place of another.
static_assert(sizeof gCallNames / sizeof gCallNames[0] == DosFaultCallKinds);

bool CallFromName(const std::string& name, DosFaultCall& call) {
  for (const auto& n : gCallNames) {
    if (name == n.pName) {
      call = n.eCall;
      return true;
    }
  }
  return false;
}

// A whole non-negative number (decimal, or hex after 0x), at most 15 digits.
bool ParseCount(const std::string& text, int64_t& value) {
  // The limit covers the 0x prefix too, leaving 13 hex digits (52 bits) or 15 decimal ones, so
  // strtoll below cannot overflow.
  if (text.empty() || text.size() > 15) return false;
  int base = 10;
  std::string digits = text;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    digits = text.substr(2);
  }
  if (digits.empty()) return false;
  for (char c : digits) {
    // strtoll would accept a sign or leading spaces and stop quietly at a bad character; checking
    // each one first refuses them.
    if (base == 10 ? !std::isdigit(static_cast<unsigned char>(c)) : !std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  value = std::strtoll(digits.c_str(), nullptr, base);
  return true;
}

// Empty parts are kept and there is at least one part, so f[0] in ParseRules exists even for a
// rule without a colon.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

struct ParsedRules {
  std::vector<FaultRule> rules;     // lTarget holds N, relative
  std::map<char, int64_t> budgets;
};

// Stops at the first bad rule, leaving earlier ones in out, so callers use out only on success.
// For example, "write:3:short=512; full:c:0x400" gives a write rule with lTarget 3 and lShortBytes
// 512, and a budget of 1024 for drive C.
bool ParseRules(const std::string& text, ParsedRules& out, std::string& errorOut) {
  for (std::string rule : Split(text, ';')) {
    while (!rule.empty() && std::isspace(static_cast<unsigned char>(rule.front()))) rule.erase(0, 1);
    while (!rule.empty() && std::isspace(static_cast<unsigned char>(rule.back()))) rule.pop_back();
    // Allows a trailing or doubled semicolon.
    if (rule.empty()) continue;
    std::vector<std::string> f = Split(rule, ':');
    if (f[0] == "full") {
      // Stays 0 when BYTES is left out: the drive has no room to grow at all.
      int64_t bytes = 0;
      if (f.size() < 2 || f.size() > 3 || f[1].size() != 1 || !std::isalpha(static_cast<unsigned char>(f[1][0])) ||
          (f.size() == 3 && !ParseCount(f[2], bytes))) {
        errorOut = "a full rule is full:X[:BYTES]: " + rule;
        return false;
      }
      out.budgets[static_cast<char>(std::toupper(static_cast<unsigned char>(f[1][0])))] = bytes;
      continue;
    }
    FaultRule r;
    int64_t nth = 0;
    // The size test comes first because the later ones index f. N starts at 1, since a target
    // equal to the present count has already gone by.
    if (f.size() != 3 || !CallFromName(f[0], r.eCall) || !ParseCount(f[1], nth) || nth < 1) {
      errorOut = "a fault rule is CALL:N:fail[=CODE], CALL:N:kill, CALL:N:pause, write:N:short[=BYTES] or "
                 "full:X[:BYTES]: " + rule;
      return false;
    }
    r.lTarget = static_cast<uint64_t>(nth);
    std::string action = f[2];
    std::string argument;
    std::string::size_type eq = action.find('=');
    bool hasArgument = eq != std::string::npos;
    if (hasArgument) {
      argument = action.substr(eq + 1);
      action = action.substr(0, eq);
    }
    int64_t value = 0;
    // Also refuses an equals sign with nothing after it, as ParseCount rejects empty text.
    if (hasArgument && !ParseCount(argument, value)) {
      errorOut = "not a number in fault rule: " + rule;
      return false;
    }
    if (action == "fail") {
      // Zero is refused because an outcome with code 0 means that the call goes ahead.
      if (hasArgument && (value < 1 || value > 0xFF)) {
        errorOut = "a fault's error code lies between 1 and 255: " + rule;
        return false;
      }
      r.iCode = hasArgument ? static_cast<int>(value) : DefaultCode(r.eCall);
    } else if (action == "pause" && !hasArgument) {
      r.bPause = true;
    } else if (action == "short" && r.eCall == DosFaultCall::Write) {
      r.bShort = true;
      r.lShortBytes = hasArgument ? value : -1;
    } else if (action == "kill" && !hasArgument) {
      r.bKill = true;
    } else {
      errorOut = "a fault rule ends in fail[=CODE], kill, pause, or short[=BYTES] for write: " + rule;
      return false;
    }
    out.rules.push_back(r);
  }
  return true;
}

void AddRules(FaultState& s, const ParsedRules& parsed) {
  for (FaultRule r : parsed.rules) {
    // Turns "the Nth from now" into an absolute count: after 5 writes, a write rule with N = 2
    // gets target 7.
    r.lTarget += s.laCount[static_cast<int>(r.eCall)];
    s.rules.push_back(r);
  }
  // A new budget replaces what was left of the old one; the two are not added.
  for (const auto& [letter, bytes] : parsed.budgets) s.budgets[letter] = bytes;
}

// The environment is read at the first use of the state, before a call has been counted, so N in
// those rules counts from the start of the process.
FaultState& State() {
  static FaultState state;
  if (!state.bEnvironmentRead) {
    state.bEnvironmentRead = true;
    if (const char* text = std::getenv("MOX4_DOS_FAULTS")) {
      ParsedRules parsed;
      std::string error;
      if (!ParseRules(text, parsed, error)) {
        // A test that asked for faults must not run without them.
        std::fprintf(stderr, "MOX4_DOS_FAULTS: %s\n", error.c_str());
        ProcessExit(2);
      }
      AddRules(state, parsed);
    }
  }
  return state;
}

// The barrier of a pause rule: the reader of the FIFO learns that the
// process has come this far, and the process waits until the reader closes
// its end (poll reports an error on a FIFO without readers).
void PauseAtBarrier() {
  const char* path = std::getenv("MOX4_DOS_PAUSE");
  // Without a FIFO named, a pause rule is used up with no wait.
  if (path == nullptr || *path == 0) return;
  // Opening a FIFO for writing blocks until a reader has it open, so the wait may begin here.
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string line = std::to_string(getpid()) + "\n";
  if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
    // No events are requested because poll reports the error condition regardless. A signal only
    // restarts the wait.
    struct pollfd end = {fd, 0, 0};
    while (poll(&end, 1, -1) < 0 && errno == EINTR) {
    }
  }
  close(fd);
}

}  // namespace

namespace {
DosCallHook gCallHook = nullptr;
void* gCallHookContext = nullptr;
}  // namespace

void DosSetCallHook(DosCallHook hook, void* context) {
  gCallHook = hook;
  gCallHookContext = context;
}

void DosTellCallHook(const char* call, const char* path) {
  if (gCallHook != nullptr) gCallHook(call, path, gCallHookContext);
}

// At most one rule fires per call; if two share a target, the one added first wins and the other
// can no longer match. The count advances whether or not a rule fires.
DosFaultOutcome DosFaultForCall(DosFaultCall call) {
  FaultState& s = State();
  // Before the count, so that a rule the hook adds with N = 1 fires here.
  DosTellCallHook(DosFaultCallName(call), "");
  uint64_t count = ++s.laCount[static_cast<int>(call)];
  DosFaultOutcome outcome;
  // The iteration starts only after the hook has run, as a rule added by the hook may reallocate
  // the vector.
  for (auto it = s.rules.begin(); it != s.rules.end(); ++it) {
    if (it->eCall == call && it->lTarget == count) {
      // A crash at this point, as a power cut or kill -9 would leave it:
      // nothing of this call is done and nothing is tidied up.
      if (it->bKill) kill(getpid(), SIGKILL);
      if (it->bPause) {
        // Erased before the wait; the outcome stays at its defaults, so the call proceeds normally
        // once released.
        s.rules.erase(it);
        PauseAtBarrier();
        break;
      }
      outcome.iCode = it->iCode;
      outcome.bShort = it->bShort;
      outcome.lShortBytes = it->lShortBytes;
      s.rules.erase(it);
      break;
    }
  }
  return outcome;
}

// -1 means no limit is set, while 0 means the drive is full.
int64_t DosFaultGrowthBudget(char letter) {
  FaultState& s = State();
  auto it = s.budgets.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  return it == s.budgets.end() ? -1 : it->second;
}

void DosFaultChargeGrowth(char letter, int64_t bytes) {
  FaultState& s = State();
  auto it = s.budgets.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  if (it == s.budgets.end() || bytes <= 0) return;
  // Stops at 0: growth of 150 against a budget of 100 leaves 0, not -50, which could be mistaken
  // for no limit.
  it->second = bytes >= it->second ? 0 : it->second - bytes;
}

uint64_t DosCallCount(DosFaultCall call) { return State().laCount[static_cast<int>(call)]; }

const char* DosFaultCallName(DosFaultCall call) {
  for (const auto& n : gCallNames) {
    if (n.eCall == call) return n.pName;
  }
  return "";
}

// A count below 1 is ignored silently. Code 0 selects the kind's default, and other codes are
// taken without the 1 to 255 check made on rule text.
void DosFailNthCall(DosFaultCall call, int nth, int code) {
  if (nth < 1) return;
  FaultState& s = State();
  FaultRule r;
  r.eCall = call;
  r.lTarget = s.laCount[static_cast<int>(call)] + static_cast<uint64_t>(nth);
  r.iCode = code != 0 ? code : DefaultCode(call);
  s.rules.push_back(r);
}

// A negative size becomes -1, which asks for half of the write.
void DosShortNthWrite(int nth, int64_t bytes) {
  if (nth < 1) return;
  FaultState& s = State();
  FaultRule r;
  r.eCall = DosFaultCall::Write;
  r.lTarget = s.laCount[static_cast<int>(DosFaultCall::Write)] + static_cast<uint64_t>(nth);
  r.bShort = true;
  r.lShortBytes = bytes < 0 ? -1 : bytes;
  s.rules.push_back(r);
}

// Sets the remaining room outright; a negative amount counts as a full drive.
void DosFillDrive(char letter, int64_t bytesLeft) {
  State().budgets[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] =
      bytesLeft < 0 ? 0 : bytesLeft;
}

bool DosSetFaults(const std::string& rules, std::string& errorOut) {
  // Parsed into a local first, so a bad rule anywhere in the text leaves the active rules and
  // budgets as they were.
  ParsedRules parsed;
  if (!ParseRules(rules, parsed, errorOut)) {
    // The reason quotes the rule: it stays one line whatever the rule holds.
    for (char& c : errorOut) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return false;
  }
  AddRules(State(), parsed);
  return true;
}

// Counts are kept, so rules added later still count from the present call. The environment's rules
// do not come back, since it is read only once.
void DosClearFaults() {
  FaultState& s = State();
  s.rules.clear();
  s.budgets.clear();
}
