// The stand-in for the suite's menu program: builds the PC image and the
// parameter block, runs the backup and restore module as its child and
// reports what the module handed back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backup/undo_restore.h"
#include "common/command_line.h"
#include "platform/display/display.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/drives.h"
#include "platform/pc/pc_memory.h"
#include "settings/run_settings.h"
#include "tools/mox4menu/menu_block.h"
#include "tools/mox4menu/menu_options.h"
#include "tools/mox4menu/unattended_run.h"

extern char** environ;

namespace {

constexpr int UsageStatus = 2;

int Fail(const std::string& line) {
  std::fprintf(stderr, "mox4menu: %s\n", line.c_str());
  return UsageStatus;
}

// The folder mox4menu itself was started from; empty when unknown.
std::string ExecutableDirectory() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  std::string path(self);
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string DefaultModulePath() {
  std::string here = ExecutableDirectory();
  return here.empty() ? std::string("mox4bkup") : here + "/mox4bkup";
}

// The program directory that came with mox4menu: installed, it lies in
// share/mox4bkup beside the bin folder; in a build tree, in stage/.
std::string DefaultProgramDirectory() {
  std::string here = ExecutableDirectory();
  if (here.empty()) return ".";
  for (const char* candidate : {"/" MOX4_INSTALLED_PROGRAM_DIR, "/stage/program"}) {
    struct stat st {};
    std::string path = here + candidate;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  }
  return ".";
}

// The child's environment: ours, with the machine's variables replaced.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) out.push_back(entry);
  }
  for (const auto& [name, value] : set) out.push_back(name + "=" + value);
  return out;
}

// The module being run, for the signal handler below; 0 when none runs.
volatile sig_atomic_t gChildPid = 0;

// Runs the module and waits for it. Returns its exit status (128 + signal
// when a signal ended it), or -1 with errorOut set when it could not start.
// A line for the user about how it ended goes into lastWords, to be printed
// once the terminal is back.
int RunModule(const std::string& module, const std::string& argument, const std::vector<std::string>& env,
              std::string& errorOut, std::string& lastWords) {
  std::vector<char*> argv = {const_cast<char*>(module.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The module's standard output is not part of the result lines: it joins
  // standard error.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, module.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errorOut = "cannot start the module " + module + ": " + std::strerror(rc);
    return -1;
  }
  gChildPid = pid;
  SetDisplayChild(pid);
  int status = 0;
  unsigned stops = DisplayStopCount();
  for (;;) {
    if (waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      gChildPid = 0;
      SetDisplayChild(0);
      errorOut = "lost the module: " + std::string(std::strerror(errno));
      return -1;
    }
    if (!WIFSTOPPED(status)) break;
    // The module was stopped on its own: stop with it, so that the shell
    // has the terminal; continued, we continue it. When we were stopped
    // since (the whole job, or we first), its stop was part of ours and is
    // over.
    if (DisplayStopCount() == stops) StopDisplayWithChild();
    stops = DisplayStopCount();
  }
  gChildPid = 0;
  SetDisplayChild(0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    lastWords = "the module was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                strsignal(WTERMSIG(status)) + ")";
    return 128 + WTERMSIG(status);
  }
  return -1;
}

bool WriteFile(const std::string& path, const std::string& text, std::string& errorOut) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    errorOut = "cannot write the screen dump " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) errorOut = "cannot write the screen dump " + path;
  return ok;
}

std::string gImageName;
void RemoveImage() {
  if (!gImageName.empty()) UnlinkSharedPcImage(gImageName);
}

// A menu program that is ended by a signal (its terminal closed, a kill)
// ends the module it runs as well and leaves no PC image behind; then the
// display's own handler puts the terminal back and the signal takes its
// course. Only async-signal-safe calls here: the image's name was made
// before the handlers were installed.
constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int EndingSignalCount = sizeof(EndingSignals) / sizeof(EndingSignals[0]);
struct sigaction gDisplayActions[EndingSignalCount];

void EndFromSignal(int signal) {
  if (gChildPid > 0) kill(static_cast<pid_t>(gChildPid), signal);
  if (!gImageName.empty()) shm_unlink(gImageName.c_str());
  for (int i = 0; i < EndingSignalCount; ++i) {
    if (EndingSignals[i] != signal) continue;
    void (*display)(int) = gDisplayActions[i].sa_handler;
    if ((gDisplayActions[i].sa_flags & SA_SIGINFO) == 0 && display != SIG_DFL && display != SIG_IGN) display(signal);
  }
  raise(signal);  // the disposition is the default again (SA_RESETHAND)
}

void InstallEndingHandlers() {
  struct sigaction action {};
  action.sa_handler = EndFromSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int i = 0; i < EndingSignalCount; ++i) {
    sigaction(EndingSignals[i], nullptr, &gDisplayActions[i]);
    if (gDisplayActions[i].sa_handler == SIG_IGN) continue;  // ignored by our parent: stays so
    sigaction(EndingSignals[i], &action, nullptr);
  }
}

// The undo commands work on the data directory in this process, through
// the same DOS layer as the module, with no screen.
int RunUndoCommand(const MenuOptions& options, std::string& error) {
  std::vector<DriveMapping> drives = options.vDrives;
  std::string dataDos;
  if (!CheckDrives(drives, error) || !DirectoryToDosPath(options.sData, "data", drives, dataDos, error)) {
    return Fail(error);
  }
  SetDriveTable(drives);
  std::vector<std::string> lines;
  int status = options.sOperation == "undo"        ? UndoRestore(dataDos.c_str(), lines)
               : options.sOperation == "undo-list" ? ListKeptBooks(dataDos.c_str(), lines)
                                                   : LetKeptBooksGo(dataDos.c_str(), lines);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return status;
}

// Standard input, output and error that were closed (cron, a service) are
// opened on /dev/null, so that no file of ours takes their numbers.
void OpenClosedStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardFiles();
  MenuOptions options;
  std::string error;
  if (ParseMenuOptions(argc, argv, options, error) != 0) return Fail(error);
  if (options.bHelp) {
    std::fputs(MenuHelpText, stdout);
    return 0;
  }
  if (options.bVersion) {
    std::printf("mox4menu %s (%s)\n", ProgramVersion, ProgramVersionDate);
    return 0;
  }
  if (IsUndoOperation(options.sOperation)) return RunUndoCommand(options, error);
  if (options.bUnattended && CheckUnattendedOptions(options, error) != 0) return Fail(error);
  // Nobody watches: the module runs headless, with the built-in operator.
  if (options.bUnattended) options.bHeadless = true;
  if (!options.bTodayGiven) options.lTodayDate = TodayStoredDate();
  if (!options.bWorkingGiven) options.lWorkingDate = options.lTodayDate;
  if (options.sModule.empty()) options.sModule = DefaultModulePath();
  if (options.sProgram.empty()) options.sProgram = DefaultProgramDirectory();
  if (access(options.sModule.c_str(), X_OK) != 0) {
    return Fail("the module " + options.sModule + " cannot be run: " + std::strerror(errno));
  }
  std::string keys = options.sKeys.empty() ? "/dev/null" : options.sKeys;
  if (options.bHeadless && access(keys.c_str(), R_OK) != 0) {
    return Fail("the key script " + keys + " cannot be read: " + std::strerror(errno));
  }
  std::vector<DriveMapping> drives = options.vDrives;
  if (!CheckDrives(drives, error)) return Fail(error);
  std::string dataDos;
  std::string programDos;
  if (!DirectoryToDosPath(options.sData, "data", drives, dataDos, error) ||
      !DirectoryToDosPath(options.sProgram, "program", drives, programDos, error)) {
    return Fail(error);
  }
  uint32_t block = LinearAddress(options.iBlockSegment, options.iBlockOffset);
  if (block < 0x500 || block + ParentBlockSize > 0xA0000) {
    return Fail("--block must lie in conventional memory above the BIOS data area "
                "(0050:0000 up to the 640 KiB line)");
  }

  UnattendedRun unattended;
  if (options.bUnattended) {
    int ended = PrepareUnattendedRun(options, drives, unattended);
    if (ended >= 0) return ended;
  }
  if (CreateSharedPcImage(gImageName, error) != 0) return Fail(error);
  if (options.bHeadless) setenv("MOX4_KEYS", keys.c_str(), 1);
  const char* displayError = nullptr;
  if (StartMenuDisplay(options.bHeadless, !options.bNoMouse, &displayError) != 0) {
    RemoveImage();
    std::string why = displayError != nullptr ? displayError : "the display cannot be started";
    // The way on without a terminal, in this program's own options.
    std::string::size_type hint = why.find("; run it in a terminal");
    if (hint != std::string::npos) {
      why = why.substr(0, hint) +
            "; run mox4menu in a terminal, or back up with nobody at it: "
            "mox4menu --unattended --data DIR --to TARGET backup (--headless --keys FILE for a key script)";
    }
    return Fail(why);
  }
  InstallEndingHandlers();
  // The machine is set up once the display is known: a terminal without
  // colours gets a monochrome adapter.
  if (DisplayIsMonochrome()) options.bMonochrome = true;
  PcMachineSetup setup;
  setup.bMonochrome = options.bMonochrome;
  setup.bMousePresent = !options.bNoMouse;
  setup.bRecordManagerLoaded = !options.bNoRecordManager;
  setup.bRecordManagerMultiUser = !options.bNoRecordManager;
  InitialisePcMachine(setup);
  FillParentBlock(block, options, dataDos, programDos);
  DrawMenuBackground(options);

  std::vector<std::pair<std::string, std::string>> set = {
      {PcImageEnvName, gImageName},
      {DriveTableEnvName, DriveTableToEnvironment(drives)},
      {"MOX4_DISPLAY", options.bHeadless ? "headless" : "terminal"},
      {"MOX4_KEEP_SCREEN", "1"},
  };
  if (options.bHeadless) set.push_back({"MOX4_KEYS", keys});
  if (options.bUnattended) {
    for (const auto& entry : UnattendedEnvironment(unattended)) set.push_back(entry);
  }
  Display().Present();
  SuspendDisplayForChild();
  std::string lastWords;
  int status = RunModule(options.sModule, BlockArgument(options.iBlockSegment, options.iBlockOffset),
                         ChildEnvironment(set), error, lastWords);
  ResumeDisplayAfterChild();
  if (status >= 0) WaitForAnyKey();
  StopMenuDisplay();
  RemoveImage();
  // Said on the terminal as it was before, where it stays to be read.
  if (!lastWords.empty()) std::fprintf(stderr, "mox4menu: %s\n", lastWords.c_str());
  if (options.bUnattended) return FinishUnattendedRun(options, unattended, status, error, lastWords);
  if (status < 0) return Fail(error);
  if (!options.sScreenDump.empty() && !WriteFile(options.sScreenDump, ScreenDumpText(), error)) {
    std::fprintf(stderr, "mox4menu: %s\n", error.c_str());
  }
  PrintRunResult(stdout, block, status);
  std::fflush(stdout);
  return status;
}
