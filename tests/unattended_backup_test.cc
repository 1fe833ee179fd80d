// Backups with nobody at the keyboard: mox4menu --unattended run as cron or
// a systemd timer runs it, with no terminal (setsid), standard input closed
// and an environment of PATH alone; what it keeps in the target, what it
// tells on standard output and error, in its log and in its exit status.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "backup/kept_list.h"
#include "backup/set_walk.h"
#include "tests/fresh_test_directory.h"
#include "tests/shared_directory_fixture.h"
#include "tests/tmux_session.h"

namespace fs = std::filesystem;

namespace {

using shared_directory::Barrier;
using shared_directory::Child;
using shared_directory::HaveSqliteShell;
using shared_directory::Spawn;
using shared_directory::SqliteShell;
using shared_directory::WaitFor;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// One member of a one-line JSON object, as written: a string with its
// quotes, a number, true, false, null, or an array.
std::string Member(const std::string& json, const std::string& name) {
  std::smatch m;
  std::regex member("\"" + name + "\": (\"(?:[^\"\\\\]|\\\\.)*\"|\\[[^\\]]*\\]|[-0-9a-z]+)");
  return std::regex_search(json, m, member) ? m[1].str() : "<missing " + name + ">";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// The names of the dated folders under a target, oldest first.
std::vector<std::string> Generations(const fs::path& target) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(target)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The company's files by name, with their bytes (the books a restore kept
// aside left out).
std::map<std::string, std::string> Books(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_directory() && IsKeptBooksName(e.path().filename().c_str())) continue;
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out[name] = ReadAll(e.path());
  }
  return out;
}

long long DataBytes(const fs::path& dir) {
  long long n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += static_cast<long long>(fs::file_size(e.path()));
  return n;
}

class UnattendedBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestDirectory("mox4-unattended");
    fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
    fs::create_directories(dir_ / "target");
    today_ = Today();
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  static std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
  }

  // The command line as cron starts it: no terminal, standard input
  // closed, nothing in the environment but PATH (and what env adds).
  std::string Command(const std::string& options, const std::string& env = "") const {
    return "cd " + ShellQuote(dir_.string()) + " && " + Invocation(options, env);
  }
  static std::string Invocation(const std::string& options, const std::string& env = "") {
    return "setsid env -i PATH=/usr/bin:/bin " + env + " " + std::string(MOX4_BINARY_DIR) +
           "/mox4menu --unattended --program " + ShellQuote(MOX4_PROGRAM_DIR) + " --data company " + options +
           " backup";
  }

  RunResult Run(const std::string& options, const std::string& env = "") {
    std::string command = Command(options, env) + " <&- >out.txt 2>err.txt";
    RunResult r;
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(dir_ / "out.txt");
    r.err = ReadAll(dir_ / "err.txt");
    return r;
  }

  // The set in a folder, read back as mox4set verify reads it.
  static SetFindings Verify(const fs::path& folder) { return VerifySet({folder.string()}); }

  fs::path dir_;
  std::string today_;
};

}  // namespace

// Five nights with --keep 3: each night's set in a dated folder of its
// own, the oldest going once the new one has read back; the log and the
// JSON summary field by field; then a restore of the newest generation
// through the ordinary form gives back the books byte for byte.
TEST_F(UnattendedBackup, FiveNightsKeepThreeGenerationsThenTheNewestRestores) {
  const std::map<std::string, std::string> books = Books(dir_ / "company");
  const long long bytes = DataBytes(dir_ / "company");
  const std::string target = (dir_ / "target").string();
  const std::vector<std::string> names = {today_, today_ + ".001", today_ + ".002", today_ + ".003",
                                          today_ + ".004"};
  for (int night = 0; night < 5; ++night) {
    SCOPED_TRACE("night " + std::to_string(night + 1));
    // Night 2 runs with standard output and error closed as well: the log
    // still tells.
    std::string options = "--to target --keep 3 --log run.log" + std::string(night == 0 ? "" : " --json");
    RunResult r = night == 1 ? RunResult{} : Run(options);
    if (night == 1) {
      int raw = std::system((Command(options) + " <&- >&- 2>&-").c_str());
      r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::string set = target + "/" + names[static_cast<size_t>(night)];
    if (night == 0) {
      EXPECT_EQ(r.out, "backup of " + (dir_ / "company").string() + " to " + set + ": " +
                           std::to_string(books.size()) + " files, " + std::to_string(bytes) +
                           " bytes, set verified\n");
    }
    std::vector<std::string> kept(names.begin() + std::max(0, night - 2), names.begin() + night + 1);
    EXPECT_EQ(Generations(dir_ / "target"), kept);

    std::vector<std::string> log = Lines(ReadAll(dir_ / "run.log"));
    ASSERT_EQ(log.size(), static_cast<size_t>(night + 1));
    const std::string& line = log.back();
    if (night > 1) {
      EXPECT_EQ(r.out, line + "\n");  // --json: the log's own object
    }
    const std::regex isoTime("\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[-+]\\d{4}\"");
    EXPECT_TRUE(std::regex_match(Member(line, "start"), isoTime)) << line;
    EXPECT_GE(Member(line, "end"), Member(line, "start"));
    EXPECT_EQ(Member(line, "operation"), "\"backup\"");
    EXPECT_EQ(Member(line, "data"), Quoted((dir_ / "company").string()));
    EXPECT_EQ(Member(line, "target"), Quoted(target));
    EXPECT_EQ(Member(line, "set"), Quoted(set));
    EXPECT_EQ(Member(line, "outcome"), "\"complete\"");
    EXPECT_EQ(Member(line, "status"), "0");
    EXPECT_EQ(Member(line, "files"), std::to_string(books.size()));
    EXPECT_EQ(Member(line, "bytes"), std::to_string(bytes));
    EXPECT_EQ(Member(line, "verified"), "true");
    EXPECT_EQ(Member(line, "left_out"), "[]");
    EXPECT_EQ(Member(line, "removed"), night >= 3 ? "[" + Quoted(names[static_cast<size_t>(night - 3)]) + "]" : "[]");
    EXPECT_EQ(Member(line, "reason"), "null");
    EXPECT_EQ(Member(line, "boxes"), "[]");
  }
  for (const std::string& name : Generations(dir_ / "target")) {
    SetFindings f = Verify(dir_ / "target" / name);
    EXPECT_TRUE(f.bSound) << name;
    EXPECT_EQ(f.aEntries.size(), books.size()) << name;
  }

  // The books are damaged after the last night; the newest set brings them
  // back, through the form as a person restores.
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed: the restore is not tried";
  for (const auto& e : fs::directory_iterator(dir_ / "company")) std::ofstream(e.path()) << "damaged";
  std::string command = "cd " + ShellQuote(dir_.string()) + " && exec " + std::string(MOX4_BINARY_DIR) +
                        "/mox4menu --program " + ShellQuote(MOX4_PROGRAM_DIR) +
                        " --data company --drive E=target restore >result.txt 2>errors.txt";
  TmuxSession tmux(command, {"TZ=UTC"});
  ASSERT_TRUE(tmux.WaitForText(" File Restore ")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForFormat("#{cursor_y}", "7")) << tmux.Capture();
  tmux.SendText("E:\\" + names.back());
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Harbour Lane Trading Co.")) << tmux.Capture();
  int status = -1;
  ASSERT_TRUE(tmux.KeyUntilExit("Space", &status)) << tmux.Capture();
  EXPECT_EQ(status, 0) << ReadAll(dir_ / "errors.txt");
  EXPECT_EQ(Books(dir_ / "company"), books);
}

// A data file that a writer holds (the sqlite3 shell inside a write
// transaction) is left out, said on standard error and in the log, and the
// run ends with the status of a complete set with something left out.
TEST_F(UnattendedBackup, AFileHeldByAWriterIsLeftOutAndSaid) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  SqliteShell writer(dir_ / "company", "Mox4Cust.db");
  writer.Run("BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS held(a);");
  RunResult r = Run("--to target --keep 3 --json --log run.log");
  writer.Run("ROLLBACK;");
  writer.Close();

  EXPECT_EQ(r.status, 23) << r.out << r.err;
  // The notice that the run waits for the file, then the box that leaves it out.
  const std::string waiting = "Another program is using C:\\MOX4CUST.DB - waiting until it is free.";
  const std::string leftOut = "Another program kept the data file C:\\MOX4CUST.DB busy for too long. It is not in "
                              "this backup: make the backup again when the file is free. Press Enter to continue.";
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"mox4menu: message 667: " + waiting,
                                                    "mox4menu: message 662: " + leftOut}));
  std::string json = Lines(r.out).at(0);
  EXPECT_EQ(json, Lines(ReadAll(dir_ / "run.log")).at(0));
  EXPECT_EQ(Member(json, "outcome"), "\"left-out\"");
  EXPECT_EQ(Member(json, "status"), "23");
  EXPECT_EQ(Member(json, "verified"), "true");
  EXPECT_EQ(Member(json, "left_out"), "[\"C:\\\\MOX4CUST.DB\"]");
  auto escaped = [](std::string text) { return std::regex_replace(text, std::regex("\\\\"), "\\\\"); };
  EXPECT_EQ(Member(json, "boxes"), "[{\"message\": 667, \"text\": \"" + escaped(waiting) + "\"}, {\"message\": 662, \"text\": \"" +
                                       escaped(leftOut) + "\"}]");
  size_t files = Books(dir_ / "company").size();
  EXPECT_EQ(Member(json, "files"), std::to_string(files - 1));
  SetFindings f = Verify(dir_ / "target" / today_);
  EXPECT_TRUE(f.bSound);
  EXPECT_EQ(f.aEntries.size(), files - 1);
  for (const SetEntry& e : f.aEntries) {
    EXPECT_STRNE(e.sHeader.caName, "MOX4CUST.DB");
  }
}

// A target that is full (too little room for the set, or a write that fails
// in the middle) fails the run: nothing new is kept, no dated folder is
// left, and the sets of the nights before are as they were.
TEST_F(UnattendedBackup, AFullTargetFailsAndKeepsTheSetsBefore) {
  ASSERT_EQ(Run("--to target --keep 3").status, 0);
  ASSERT_EQ(Generations(dir_ / "target"), std::vector<std::string>{today_});
  const std::string before = ReadAll(dir_ / "target" / today_ / "KOP4BACK.@@@");
  struct Case {
    const char* name;
    std::string options;
    std::string env;
    std::string box;  // the start of the box that says why
  } cases[] = {
      {"no room for the set", "--drive E=target,size=300000", "", "message 29: There is not enough free space"},
      {"a write fails in the middle", "--drive E=target", "MOX4_DOS_FAULTS=write:3:fail", "box: Write Error E:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Run("--to target --keep 3 --log run.log " + c.options, c.env);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("mox4menu: " + c.box, 0), 0u) << r.err;
    EXPECT_EQ(r.out.rfind("backup of " + (dir_ / "company").string() + " to " + (dir_ / "target").string() + " failed: ", 0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("; nothing new kept\n"), std::string::npos) << r.out;
    std::string line = Lines(ReadAll(dir_ / "run.log")).back();
    EXPECT_EQ(Member(line, "outcome"), "\"failed\"");
    EXPECT_EQ(Member(line, "status"), "1");
    EXPECT_EQ(Member(line, "set"), "null");
    EXPECT_EQ(Member(line, "verified"), "false");
    EXPECT_NE(Member(line, "reason"), "null");
    EXPECT_EQ(Generations(dir_ / "target"), std::vector<std::string>{today_});
    EXPECT_EQ(ReadAll(dir_ / "target" / today_ / "KOP4BACK.@@@"), before);
    EXPECT_TRUE(Verify(dir_ / "target" / today_).bSound);
  }
}

// A second run while one holds the directories is refused with its own
// status and changes nothing: on the same target (the target's lock), and
// on another target of the same books (the module's message 660).
TEST_F(UnattendedBackup, ASecondRunWhileOneHoldsTheDirectoryIsRefused) {
  fs::create_directories(dir_ / "other");
  Barrier barrier(dir_ / "pause");
  // The first run stops at its first write, with the directories held.
  Child first = Spawn(dir_,
                      {"setsid", "env", "-i", "PATH=/usr/bin:/bin", "MOX4_DOS_FAULTS=write:1:pause", barrier.Env(),
                       std::string(MOX4_BINARY_DIR) + "/mox4menu", "--unattended", "--program", MOX4_PROGRAM_DIR,
                       "--data", "company", "--to", "target", "--keep", "3", "--log", "run.log", "backup"},
                      {}, dir_ / "first.txt", false);
  ASSERT_GT(barrier.Reached(), 0);
  struct Case {
    const char* name;
    std::string options;
    std::string reason;
  } cases[] = {
      {"the same target", "--to target --keep 3", "another run holds the target " + (dir_ / "target").string()},
      {"another target, the same books", "--to other", "Another backup or restore is using C: Try again when it has finished."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Run(c.options + " --json --log run.log");
    EXPECT_EQ(r.status, 75) << r.out << r.err;
    std::string json = Lines(r.out).at(0);
    EXPECT_EQ(Member(json, "outcome"), "\"refused\"");
    EXPECT_EQ(Member(json, "status"), "75");
    EXPECT_EQ(Member(json, "reason"), Quoted(c.reason));
    EXPECT_EQ(Member(json, "set"), "null");
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "other"));
  barrier.Release();
  EXPECT_EQ(WaitFor(first.pid), 0) << ReadAll(dir_ / "first.txt.err");
  EXPECT_EQ(Generations(dir_ / "target"), std::vector<std::string>{today_});
  EXPECT_TRUE(Verify(dir_ / "target" / today_).bSound);
  std::vector<std::string> log = Lines(ReadAll(dir_ / "run.log"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(Member(log[2], "outcome"), "\"complete\"");
}

// What needs a person, or names nothing to back up into, is bad usage:
// one line on standard error, status 2, nothing made.
TEST_F(UnattendedBackup, DiskettesRestoresAndAMissingTargetAreBadUsage) {
  fs::create_directories(dir_ / "floppy");
  struct Case {
    std::string options;
    std::string line;
  } cases[] = {
      {"--to A:", "mox4menu: --to A:: diskettes need a person to change them; give a directory"},
      {"--to floppy --drive A=floppy", "mox4menu: --to " + (dir_ / "floppy").string() +
                                           " lies on diskette drive A:, and diskettes need a person"},
      {"", "mox4menu: --unattended needs --to TARGET, the directory to back up into"},
      {"--to target --keep 0", "mox4menu: --keep needs a whole number from 1 to 999, not \"0\""},
      {"--to target --keys keys.txt", "mox4menu: --unattended runs headless with its own operator: --headless, "
                                      "--keys and --screen-dump do not go with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    RunResult r = Run(c.options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line + "\n");
  }
  std::string restore = Command("--to target");
  restore.replace(restore.rfind(" backup"), 7, " restore");
  int raw = std::system((restore + " <&- >out.txt 2>err.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_NE(ReadAll(dir_ / "err.txt").find("--unattended runs a backup only"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir_ / "target"));
  EXPECT_TRUE(fs::is_empty(dir_ / "floppy"));

  // Without --unattended and without a terminal, the way on is named in
  // mox4menu's own options.
  std::string plain = Command("--to target");
  plain.replace(plain.find(" --unattended"), 13, "");
  plain.replace(plain.find(" --to target"), 12, "");
  raw = std::system((plain + " <&- >out.txt 2>err.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_NE(ReadAll(dir_ / "err.txt").find("mox4menu --unattended --data DIR --to TARGET backup"), std::string::npos)
      << ReadAll(dir_ / "err.txt");
}

// The examples that are installed for running it every night: the systemd
// units pass systemd-analyze verify, and the cron line's command backs up.
TEST_F(UnattendedBackup, TheInstalledNightlyExamplesWork) {
  fs::path examples = fs::path(MOX4_SOURCE_DIR) / "doc" / "examples";
  std::string cron;
  for (const std::string& line : Lines(ReadAll(examples / "mox4bkup-nightly.cron"))) {
    if (!line.empty() && line[0] != '#' && line.find('=') == std::string::npos) cron = line;
  }
  // minute hour day month weekday user command
  std::smatch m;
  ASSERT_TRUE(std::regex_match(cron, m, std::regex("30 2 \\* \\* \\* (\\S+) (mox4menu .*)"))) << cron;
  std::string command = m[2].str();
  command = std::regex_replace(command, std::regex("--data \\S+"), "--data company");
  command = std::regex_replace(command, std::regex("--to \\S+"), "--to target");
  command = std::regex_replace(command, std::regex("--log \\S+"), "--log run.log");
  command.replace(0, 8, std::string(MOX4_BINARY_DIR) + "/mox4menu --program " + ShellQuote(MOX4_PROGRAM_DIR));
  int raw = std::system(("cd " + ShellQuote(dir_.string()) + " && setsid env -i PATH=/usr/bin:/bin " + command +
                         " <&- 2>err.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadAll(dir_ / "err.txt");
  EXPECT_EQ(Member(Lines(ReadAll(dir_ / "run.log")).at(0), "outcome"), "\"complete\"");

  if (std::system("systemd-analyze --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed: the units are not verified";
  }
  // The units as installed, with mox4menu where this build has it.
  for (const char* unit : {"mox4bkup-nightly.service", "mox4bkup-nightly.timer"}) {
    std::string text = std::regex_replace(ReadAll(examples / unit), std::regex("/usr/local/bin/mox4menu"),
                                          std::string(MOX4_BINARY_DIR) + "/mox4menu");
    std::ofstream(dir_ / unit) << text;
  }
  raw = std::system(("cd " + ShellQuote(dir_.string()) +
                     " && systemd-analyze verify --man=no mox4bkup-nightly.service mox4bkup-nightly.timer "
                     ">verify.txt 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadAll(dir_ / "verify.txt");
}

// --syslog tells the system log: the run sees a /dev/log of the test's own
// (a mount namespace of its own, where /dev holds what it held and the
// test's socket as log), and the line that comes there is the summary at
// the user facility, info for a complete run and error for a failure.
TEST_F(UnattendedBackup, SyslogGetsTheSummary) {
  if (geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and unshare for a /dev/log of its own";
  }
  fs::path socketPath = dir_ / "log.sock";
  int log = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(log, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(log, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // /dev again on a tmpfs, each of its entries bound back, and log added.
  std::string ownDev =
      "mkdir old && mount --rbind /dev old && mount -t tmpfs none /dev && "
      "for f in old/* old/.[!.]*; do [ -e \"$f\" ] || [ -L \"$f\" ] || continue; n=/dev/${f#old/}; "
      "if [ -L \"$f\" ]; then cp -P \"$f\" \"$n\"; continue; fi; "
      "if [ -d \"$f\" ]; then mkdir \"$n\"; else touch \"$n\"; fi; mount --rbind \"$f\" \"$n\"; done && "
      "touch /dev/log && mount --bind log.sock /dev/log && ";
  struct Case {
    std::string options;
    int status;
    std::string priority;
    std::string text;
  } cases[] = {
      {"--to target", 0, "<14>", "]: backup of " + (dir_ / "company").string() + " to " + (dir_ / "target").string() + ": "},
      {"--to missing", 1, "<11>", "]: backup of " + (dir_ / "company").string() + " to " + (dir_ / "missing").string() +
                                      " failed: the target directory "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string command = "cd " + ShellQuote(dir_.string()) + " && unshare -m --propagation private sh -c " +
                          ShellQuote(ownDev + "exec " + Invocation(c.options + " --syslog")) +
                          " <&- >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << ReadAll(dir_ / "err.txt");
    char buffer[4096];
    ssize_t n = recv(log, buffer, sizeof buffer, MSG_DONTWAIT);
    ASSERT_GT(n, 0) << "nothing came to the log; " << ReadAll(dir_ / "err.txt");
    std::string line(buffer, static_cast<size_t>(n));
    EXPECT_EQ(line.rfind(c.priority, 0), 0u) << line;
    EXPECT_NE(line.find("mox4menu["), std::string::npos) << line;
    EXPECT_NE(line.find(c.text), std::string::npos) << line;
    // The namespace took its mounts with it: what was /dev there is an
    // empty folder here (never remove a folder that still shows /dev).
    if (!fs::is_empty(dir_ / "old")) {
      dir_.clear();
      FAIL() << "the namespace's /dev is still mounted";
    }
    fs::remove(dir_ / "old");
  }
  close(log);
}
