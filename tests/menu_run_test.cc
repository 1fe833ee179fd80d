// The module started as the menu program starts it: through mox4menu, or
// directly with a hand-made PC image for the refusals.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/pc_memory.h"
#include "settings/run_settings.h"
#include "tests/fresh_test_directory.h"
#include "tests/host_file_text.h"
#include "tests/menu_result.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestDirectory("mox4-menu");
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "program");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a command line with no terminal on standard input; `env` is put in
  // front of it.
  RunResult Run(const std::string& env, const std::vector<std::string>& args) {
    std::string command = "cd " + Quote(dir_.string()) + " && " + env;
    for (const std::string& a : args) command += " " + Quote(a);
    command += " </dev/null >out.txt 2>err.txt";
    RunResult r;
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(dir_ / "out.txt");
    r.err = ReadAll(dir_ / "err.txt");
    return r;
  }

  RunResult Menu(std::vector<std::string> args) {
    args.insert(args.begin(), {std::string(MOX4_BINARY_DIR) + "/mox4menu", "--headless"});
    return Run("", args);
  }


  fs::path dir_;
};

int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

TEST_F(MenuRun, BlockComesBackAsGivenWithTheCompletionFlagRule) {
  struct Case {
    const char* flag;
    const char* keys;      // the form, then what the run shows
    const char* flagAfter;
    bool header;           // the company header drawn and the block written back
  };
  const Case cases[] = {
      {"-1", "Enter D Enter", "1", true},  // accepted, backed up into D:\ -> 1
      {"-1", "Escape", "-1", false},       // left with Esc: nothing goes back
      {"0", "Escape", "0", true},
      {"7", "Escape", "7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("flag ") + c.flag + ", keys " + c.keys);
    fs::remove_all(dir_ / "company");
    fs::remove_all(dir_ / "save");
    fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
    fs::create_directories(dir_ / "save");
    std::ofstream(dir_ / "keys.txt") << c.keys << "\n";
    RunResult r = Menu({"--data", "company", "--program", MOX4_PROGRAM_DIR, "--drive", "D=save", "--keys",
                        "keys.txt", "--screen-dump", "screen.txt", "--completion-flag", c.flag, "--today",
                        "20240229", "--working-date", "20231231", "--caller-word", "4660", "backup"});
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.status, 0);
    auto f = MenuResultFields(r.out);
    EXPECT_EQ(f["exit status"], "0");
    EXPECT_EQ(f["CompletionFlag"], c.flagAfter);
    EXPECT_EQ(f["DataDirectory"], "C:\\");
    EXPECT_EQ(f["TodayDate"], "20240229");
    EXPECT_EQ(f["WorkingDate"], "20231231");
    EXPECT_EQ(f["CallerWord"], "4660");
    EXPECT_EQ(f["ColourTable"], "1F1E303F70742F2E5F4F3F70300770");
    EXPECT_EQ(f["CallerBlock"].size(), 402u);
    // The screen never mixes into the result lines.
    EXPECT_EQ(LineCount(r.out), 8);
    EXPECT_EQ(fs::exists(dir_ / "save" / "KOP4BACK.@@@"), std::string(c.keys) != "Escape");
    std::string screen = ReadAll(dir_ / "screen.txt");
    EXPECT_EQ(screen.find("Harbour Lane Trading Co.") != std::string::npos, c.header) << screen;
    EXPECT_EQ(screen.find("Mox4 Accounting Suite") != std::string::npos, c.header) << screen;
  }
}

TEST_F(MenuRun, DirectoriesBecomeDosPathsOnTheMappedDrives) {
  fs::create_directories(dir_ / "disk" / "Company" / "Books");
  // Esc leaves the restore form; the header then finds no company file and
  // says so (Enter dismisses it).
  std::ofstream(dir_ / "keys.txt") << "Escape Enter\n";
  RunResult r = Menu({"--drive", "C=disk", "--data", "disk/Company/Books", "--program", "program",
                      "--monochrome", "--no-mouse", "--keys", "keys.txt", "--screen-dump", "screen.txt",
                      "restore"});
  SCOPED_TRACE(r.err);
  EXPECT_EQ(r.status, 0);
  auto f = MenuResultFields(r.out);
  EXPECT_EQ(f["DataDirectory"], "C:\\COMPANY\\BOOKS");
  EXPECT_EQ(f["ColourTable"], "070F7070070F070F707007077007" "0F");
  // The headless screen dump shows what the module left: the restore menu
  // behind, the shaded header area, the banner.
  std::string screen = ReadAll(dir_ / "screen.txt");
  EXPECT_EQ(LineCount(screen), 25);
  EXPECT_NE(screen.find("Restore data"), std::string::npos);
  EXPECT_NE(screen.find("\u2591\u2591\u2591"), std::string::npos);  // light shade
  EXPECT_NE(screen.find("Mox4 Accounting Suite"), std::string::npos);
}

TEST_F(MenuRun, BadMenuInputIsRefusedWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--data", "data"}, "name the operation"},
      {{"--operation-code", "x", "--data", "data"}, "needs a whole number"},
      {{"--frobnicate", "backup"}, "unknown option --frobnicate"},
      {{"backup", "--completion-flag"}, "--completion-flag needs a value"},
      {{"--completion-flag", "x1", "backup"}, "needs a whole number"},
      {{"--completion-flag", "40000", "backup"}, "needs a whole number"},
      {{"--today", "20230229", "backup"}, "needs a date"},
      {{"--drive", "A", "backup"}, "X=DIR"},
      {{"--drive", "A=floppy,size=lots", "backup"}, "not a number of bytes"},
      {{"--drive", "D=nowhere", "--data", "data", "backup"}, "not a directory"},
      {{"--drive", "D=data", "--drive", "d=program", "backup"}, "given twice"},
      {{"--data", "missing", "backup"}, "does not exist"},
      {{"backup", "restore"}, "one operation only"},
      {{"--module", "no-such-module", "backup"}, "cannot be run"},
  };
  for (const Case& c : cases) {
    RunResult r = Menu(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The module's own refusals, with a PC image made here as the menu program
// would make it.
TEST_F(MenuRun, ModuleRefusesWhatNamesNoBlock) {
  std::string image;
  std::string error;
  ASSERT_EQ(CreateSharedPcImage(image, error), 0) << error;
  InitialisePcMachine(PcMachineSetup{});
  // An image that others may write.
  std::string open = "/mox4-pc-open-" + std::to_string(getpid());
  int fd = shm_open(open.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, PcImageSize), 0);
  ASSERT_EQ(fchmod(fd, 0666), 0);
  close(fd);

  const std::string module = std::string(MOX4_BINARY_DIR) + "/mox4bkup";
  const std::string withImage = "MOX4_DISPLAY=none MOX4_PC=" + image;
  // The starts that are allowed run the form: Esc leaves it.
  std::ofstream(dir_ / "escape.txt") << "Escape\n";
  const std::string allowed = "MOX4_DISPLAY=headless MOX4_KEYS=escape.txt MOX4_PC=" + image;
  struct Case {
    std::string env;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {withImage, {module}, 2, "no parameter block address"},
      {withImage, {module, "C:\\MOX4"}, 2, "not a decimal block address"},
      {withImage, {module, "99999999999"}, 2, "does not fit"},
      {withImage, {module, "-1"}, 2, "does not lie wholly inside"},            // FFFF:FFFF
      {withImage, {module, "-65536"}, 2, "does not lie wholly inside"},        // FFFF:0000
      {withImage, {module, "-268370620"}, 2, "does not lie wholly inside"},    // F000:FD44, one byte over
      {allowed, {module, "-268370621"}, 0, ""},                              // F000:FD43 ends at 1 MiB
      {allowed, {module, "ignored", "788529168"}, 0, ""},                    // only the last counts
      {"MOX4_DISPLAY=none env -u MOX4_PC", {module, "788529168"}, 2, "MOX4_PC is not set"},
      {"MOX4_DISPLAY=none MOX4_PC=/mox4-pc-missing-image", {module, "788529168"}, 2, "cannot open"},
      {"MOX4_DISPLAY=none MOX4_PC=" + open, {module, "788529168"}, 2, "mode must be 0600"},
      {withImage + " MOX4_DRIVES=bogus", {module, "788529168"}, 2, "drive table"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.env, c.args);
    EXPECT_EQ(r.status, c.status) << c.env << " " << c.args.back() << ": " << r.err;
    if (c.status == 2) {
      EXPECT_EQ(LineCount(r.err), 1) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
  }
  // Refused starts never wrote into the image: the block at 2F00:0010 got
  // only the run that was allowed (an all-zero block, written back as such).
  EXPECT_EQ(PeekWord(0x2F010 + PbCompletionFlag), 0);
  UnlinkSharedPcImage(image);
  shm_unlink(open.c_str());
}

// No memory for the company file when the header is drawn, seen from the
// whole program: message 388, then only the banner over the shaded area, and
// still an ordinary end with the block written back.
TEST_F(MenuRun, WithoutTheRecordManagerTheBackupStillRunsAndTheStatusIsShown) {
  fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
  fs::create_directories(dir_ / "save");
  // Enter dismisses the status message of the form's held file; the backup
  // goes into D:\; Enter dismisses the company header's status message.
  std::ofstream(dir_ / "keys.txt") << "Enter Enter D Enter Enter\n";
  RunResult r = Menu({"--no-record-manager", "--data", "company", "--program", MOX4_PROGRAM_DIR, "--drive", "D=save",
                      "--keys", "keys.txt", "--screen-dump", "screen.txt", "backup"});
  SCOPED_TRACE(r.err);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(MenuResultFields(r.out)["exit status"], "0");
  EXPECT_TRUE(fs::exists(dir_ / "save" / "KOP4BACK.@@@"));
  std::string screen = ReadAll(dir_ / "screen.txt");
  EXPECT_NE(screen.find("Mox4 Accounting Suite"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Harbour Lane"), std::string::npos) << screen;

  // The status message itself, on the screen where the script stops.
  std::ofstream(dir_ / "stop.txt") << "\n";
  RunResult stopped = Menu({"--no-record-manager", "--data", "company", "--program", MOX4_PROGRAM_DIR, "--keys",
                            "stop.txt", "--screen-dump", "screen.txt", "backup"});
  EXPECT_EQ(stopped.status, 3) << stopped.err;
  screen = ReadAll(dir_ / "screen.txt");
  EXPECT_NE(screen.find("The record manager is not loaded (status 20)."), std::string::npos) << screen;
}

TEST_F(MenuRun, HeaderWithoutMemoryLeavesOnlyTheBanner) {
  fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
  // Esc leaves the form; Enter dismisses a message box, wherever one comes.
  std::ofstream(dir_ / "through.txt") << "Escape Enter Escape\n";
  std::ofstream(dir_ / "escape.txt") << "Escape\n";
  auto run = [&](int nth, const char* keys) {
    fs::remove(dir_ / "screen.txt");
    RunResult r = Run("MOX4_ALLOC_FAIL=" + std::to_string(nth),
                      {std::string(MOX4_BINARY_DIR) + "/mox4menu", "--headless", "--data", "company", "--program",
                       MOX4_PROGRAM_DIR, "--keys", keys, "--screen-dump", "screen.txt", "--completion-flag", "0",
                       "--working-date", "20231231", "restore"});
    return std::make_pair(r, ReadAll(dir_ / "screen.txt"));
  };
  // Which allocation is the header's first depends on all that comes before
  // it: the first failure that leaves the banner without the company.
  int nth = 0;
  for (int n = 1; n <= 80 && nth == 0; ++n) {
    std::string screen = run(n, "through.txt").second;
    if (screen.find("Mox4 Accounting Suite") != std::string::npos &&
        screen.find("Harbour Lane") == std::string::npos) {
      nth = n;
    }
  }
  ASSERT_NE(nth, 0);
  {
    SCOPED_TRACE("the message waits for its key");
    auto [r, screen] = run(nth, "escape.txt");
    EXPECT_EQ(r.status, 3) << r.err;  // the key script ran out at the message
    EXPECT_NE(screen.find("There is not enough memory to open a data file."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Mox4 Accounting Suite"), std::string::npos) << screen;
  }
  auto [r, screen] = run(nth, "through.txt");
  SCOPED_TRACE(r.err);
  EXPECT_EQ(r.status, 0);
  auto f = MenuResultFields(r.out);
  EXPECT_EQ(f["exit status"], "0");
  EXPECT_EQ(f["CompletionFlag"], "0");
  EXPECT_EQ(f["WorkingDate"], "20231231");
  std::istringstream lines(screen);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u) << screen;
  EXPECT_NE(rows[24].find("Mox4 Accounting Suite"), std::string::npos);
  // No window, date or time over the shading: rows 7 to 15 hold 35 shade cells.
  const std::string shade = "\u2591";
  std::string band;
  for (int i = 0; i < 35; ++i) band += shade;
  for (int row = 7; row <= 15; ++row) EXPECT_NE(rows[row].find(band), std::string::npos) << row << "\n" << screen;
}

// Every program speaks the usual command-line language: --help on standard
// output with 0, --version with the module's version, an unknown option
// refused on standard error with 2 (never taken for a file name).
TEST_F(MenuRun, EveryProgramAnswersHelpVersionAndUnknownOptions) {
  const char* programs[] = {"mox4menu", "mox4bkup", "mox4set", "mox4rc", "mox4db", "mox4help"};
  for (const char* program : programs) {
    std::string path = std::string(MOX4_BINARY_DIR) + "/" + program;
    SCOPED_TRACE(program);
    RunResult help = Run("", {path, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: "), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    RunResult version = Run("", {path, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(program) + " 4.01 (11/13/89)\n");
    RunResult bogus = Run("", {path, "--bogus", "x"});
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.out, "");
    EXPECT_EQ(bogus.err, std::string(program) + ": unknown option --bogus (see " + program + " --help)\n");
    EXPECT_EQ(LineCount(bogus.err), 1) << bogus.err;
  }
  // The module's help says how it is started.
  RunResult help = Run("", {std::string(MOX4_BINARY_DIR) + "/mox4bkup", "--help"});
  EXPECT_NE(help.out.find("mox4menu"), std::string::npos) << help.out;
  // The demo's diskette changer says how it is used instead of failing.
  RunResult changer = Run("", {std::string(MOX4_SOURCE_DIR) + "/scripts/change-diskette"});
  EXPECT_EQ(changer.status, 2);
  EXPECT_EQ(changer.err.rfind("usage: change-diskette", 0), 0u) << changer.err;
}

// --operation-code N stands in for the word: 4 is a backup, others a restore.
TEST_F(MenuRun, OperationCodeAloneChoosesTheForm) {
  fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
  std::ofstream(dir_ / "keys.txt") << "\n";  // used up in the form: the form stays in the dump
  for (const auto& [code, title] : {std::pair{"4", " File Backup "}, std::pair{"5", " File Restore "}}) {
    RunResult r = Menu({"--data", "company", "--program", MOX4_PROGRAM_DIR, "--keys", "keys.txt", "--screen-dump",
                        "screen.txt", "--operation-code", code});
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.status, 3);
    std::string screen = ReadAll(dir_ / "screen.txt");
    EXPECT_NE(screen.find(title), std::string::npos) << screen;
  }
}

// An installed tree runs on its own: the installed mox4menu finds the module
// and the program directory from where it lies, with no options for them.
TEST_F(MenuRun, InstalledProgramsRunABackupWithNoPathOptions) {
  fs::path prefix = dir_ / "prefix";
  RunResult install = Run("", {"cmake", "--install", MOX4_BINARY_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.status, 0) << install.err;
  for (const char* file : {"bin/mox4menu", "bin/mox4bkup", "bin/mox4set", "bin/mox4rc", "bin/mox4db", "bin/mox4help",
                           "share/mox4bkup/program/Mox4Scr.dat", "share/mox4bkup/program/Mox4Dtl.dat",
                           "share/mox4bkup/demo/Mox4Gnrl.db", "share/man/man1/mox4menu.1",
                           "share/man/man1/mox4bkup.1", "share/man/man1/mox4set.1"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  fs::copy(prefix / "share/mox4bkup/demo", dir_ / "company");
  fs::create_directories(dir_ / "save");
  std::ofstream(dir_ / "keys.txt") << "Enter D Enter\n";
  RunResult r = Run("", {(prefix / "bin/mox4menu").string(), "--headless", "--data", "company", "--drive", "D=save",
                         "--keys", "keys.txt", "--screen-dump", "screen.txt", "backup"});
  SCOPED_TRACE(r.err);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(MenuResultFields(r.out)["exit status"], "0");
  EXPECT_TRUE(fs::exists(dir_ / "save" / "KOP4BACK.@@@"));
  EXPECT_NE(ReadAll(dir_ / "screen.txt").find("Harbour Lane Trading Co."), std::string::npos);
}

// The kill rule through the environment: the module ends at that call as in
// a crash, the menu program says so, and the set of the run before is still
// there; the next run finishes the job and leaves no temporary file.
TEST_F(MenuRun, ACrashedBackupLeavesTheSetBeforeAndTheNextRunFinishes) {
  fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
  fs::create_directories(dir_ / "save");
  std::ofstream(dir_ / "keys.txt") << "Enter D Enter Enter\n";
  auto backup = [&](const std::string& env) {
    return Run(env, {std::string(MOX4_BINARY_DIR) + "/mox4menu", "--headless", "--data", "company", "--program",
                     MOX4_PROGRAM_DIR, "--drive", "D=save", "--keys", "keys.txt", "--screen-dump", "screen.txt",
                     "backup"});
  };
  RunResult first = backup("");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string before = ReadAll(dir_ / "save" / "KOP4BACK.@@@");
  ASSERT_FALSE(before.empty());

  // The set is complete under its temporary name; the kill comes as it
  // would take the old one's place.
  RunResult killed = backup("MOX4_DOS_FAULTS=replace:1:kill");
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_NE(killed.err.find("ended by signal 9"), std::string::npos) << killed.err;
  EXPECT_EQ(ReadAll(dir_ / "save" / "KOP4BACK.@@@"), before);

  RunResult again = backup("");
  EXPECT_EQ(again.status, 0) << again.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "save")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"KOP4BACK.@@@"});
}

// The demo company backed up by the module onto an emulated 2.88 MB
// diskette, then read back with mox4set: verified and listed, extracted into
// a new directory and compared with the company.
TEST_F(MenuRun, ADisketteBackupReadBackByMox4set) {
  fs::copy(MOX4_DEMO_DATA_DIR, dir_ / "company");
  fs::create_directories(dir_ / "drive-a");
  // The form, the warning that the diskette is erased, disk 1, the last screen.
  std::ofstream(dir_ / "keys.txt") << "Enter Enter Enter Space Space\n";
  RunResult r = Menu({"--data", "company", "--program", MOX4_PROGRAM_DIR, "--drive", "A=drive-a,size=2949120",
                      "--keys", "keys.txt", "--screen-dump", "screen.txt", "backup"});
  ASSERT_EQ(r.status, 0) << r.err << ReadAll(dir_ / "screen.txt");
  const std::string tool = std::string(MOX4_BINARY_DIR) + "/mox4set";
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "company")) files += e.path().extension() == ".db";

  r = Run("", {tool, "verify", "drive-a"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("sound: " + std::to_string(files) + " files, "), std::string::npos) << r.out;
  r = Run("", {tool, "--json", "list", "drive-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"sound\": true, \"complete\": true, \"disks_read\": 1, \"files\": " +
                            std::to_string(files) + ",", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\"name\": \"MOX4GNRL.DB\""), std::string::npos) << r.out;
  r = Run("", {tool, "extract", "drive-a", "--into", "new/check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = Run("", {tool, "compare", "drive-a", "new/check"});
  EXPECT_EQ(r.out, std::to_string(files) + " files are the same, 0 differ\n");
  r = Run("", {tool, "compare", "drive-a", "company"});
  EXPECT_EQ(r.status, 0) << r.out;
  for (const auto& e : fs::directory_iterator(dir_ / "company")) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadAll(e.path()), ReadAll(dir_ / "new" / "check" / name)) << name;
  }
}
