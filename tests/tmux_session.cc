/*
 * Drives a private tmux server for each object by running the tmux program once for each request,
 * so the session's state lives in that server and in a small status file. The constructor writes a
 * configuration, starts the server and wraps the command in a shell that records its exit status;
 * the destructor kills the server and removes the files. Input goes out as send-keys, and the
 * waiting methods poll captured text, formats or the status file until they match or time runs
 * out. The window must run the command from RunThenShell before ShownPid and ExpectTerminalPutBack
 * can find their text.
 */
#include "tests/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Joined with the process id in the socket name, so sessions of one test process, or of several
// running at once, do not meet on the same server.
std::atomic<int> gSessionCount {0};

// Runs argv with standard input from /dev/null and without TMUX in the
// environment (a test may itself run inside tmux); returns standard output.
std::string RunProgram(const std::vector<std::string>& argv, int* exitStatus) {
  int out[2];
  if (pipe(out) != 0) {
    if (exitStatus != nullptr) *exitStatus = -1;
    return "";
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    // Standard error is dropped too, so a complaint from tmux reaches the caller only as a nonzero
    // exit status.
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 2);
    }
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    unsetenv("TMUX");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the exit handlers and the stdio buffers copied
    // from the test process by fork; 127 makes Available() return false when there is no tmux.
    _exit(127);
  }
  // The parent must give up its write end, or read would never see the end of the output and the
  // loop below would hang.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  // The output is drained before waitpid: a child with more text than the pipe holds would block
  // in write, and waiting for it first would never end.
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (exitStatus != nullptr) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, Clang through __has_feature. That test is
// nested because a compiler without __has_feature could not parse it in the same condition.
constexpr int TimeoutScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int TimeoutScale = 4;
#else
constexpr int TimeoutScale = 1;
#endif
#else
constexpr int TimeoutScale = 1;
#endif

// One word for /bin/sh, whatever it holds.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the quoting is closed, an
      // escaped quote added and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

bool TmuxSession::Available() {
  int status = -1;
  RunProgram({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& command, const std::vector<std::string>& environment, int columns,
                         int rows, const std::string& term) {
  sSocket = "mox4-test-" + std::to_string(getpid()) + "-" + std::to_string(gSessionCount++);
  char configName[] = "/tmp/mox4-tmux-XXXXXX";
  int fd = mkstemp(configName);
  // The early returns here and below leave bStarted false, which is how a caller learns of the
  // failure through Started().
  if (fd < 0) return;
  sConfig = configName;
  // With escape-time 0 a lone Escape is passed on at once instead of being held as the possible
  // start of a sequence, and with the status line off the program gets all the rows asked for.
  std::string config =
      "set -g remain-on-exit on\n"
      "set -g default-terminal \"" + term + "\"\n"
      "set -g escape-time 0\n"
      "set -g status off\n"
      "set -g history-limit 0\n";
  if (write(fd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) {
    close(fd);
    return;
  }
  close(fd);
  std::vector<std::string> args = {"tmux", "-L", sSocket, "-f", sConfig, "new-session", "-d", "-s", "test",
                                   "-x", std::to_string(columns), "-y", std::to_string(rows)};
  for (const std::string& e : environment) {
    args.push_back("-e");
    args.push_back(e);
  }
  args.push_back("-e");
  args.push_back("TERM=" + term);
  // A UTF-8 locale unless the test names one, whatever the machine's own.
  bool locale = false;
  for (const std::string& e : environment) {
    // rfind with position 0 can match only at the start, so this is a prefix test: MY_LANG=x does
    // not count as LANG=.
    locale = locale || e.rfind("LC_ALL=", 0) == 0 || e.rfind("LC_CTYPE=", 0) == 0 || e.rfind("LANG=", 0) == 0;
  }
  if (!locale) {
    args.push_back("-e");
    args.push_back("LC_ALL=C.UTF-8");
  }
  // tmux does not always learn the exit status of a command that ends very
  // soon, so a shell around the command writes it down (128 + signal for a
  // signal, as the shell reports it).
  sStatusFile = sConfig + ".status";
  // The command and the status file arrive as $0 and $1, so neither is pasted into the script. The
  // status is written under a temporary name and then renamed, so WaitForExit cannot read a
  // half-written file.
  args.push_back("sh -c 'sh -c \"$0\"; echo $? >\"$1.tmp\" && mv \"$1.tmp\" \"$1\"' " + ShellQuote(command) + " " +
                 ShellQuote(sStatusFile));
  int status = -1;
  RunProgram(args, &status);
  bStarted = status == 0;
}

TmuxSession::~TmuxSession() {
  if (!sSocket.empty()) RunProgram({"tmux", "-L", sSocket, "kill-server"}, nullptr);
  if (!sConfig.empty()) unlink(sConfig.c_str());
  // The .tmp file can be left over when the server is killed between the write and the rename.
  if (!sStatusFile.empty()) {
    unlink(sStatusFile.c_str());
    unlink((sStatusFile + ".tmp").c_str());
  }
}

std::string TmuxSession::Tmux(const std::vector<std::string>& arguments, int* exitStatus) {
  std::vector<std::string> args = {"tmux", "-L", sSocket};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return RunProgram(args, exitStatus);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "test"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendText(const std::string& text) { Tmux({"send-keys", "-t", "test", "-l", text}); }

void TmuxSession::Click(int row, int column, int button) {
  // The report puts the column first and counts from 1, while the arguments count from 0: Click(5,
  // 10) sends 0;11;6, ending in M for the press and m for the release.
  std::string at = std::to_string(button) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1);
  SendText("\x1b[<" + at + "M");
  SendText("\x1b[<" + at + "m");
}

std::string TmuxSession::Capture(bool attributes) {
  std::vector<std::string> args = {"capture-pane", "-p", "-N", "-t", "test"};
  if (attributes) args.push_back("-e");
  return Tmux(args);
}

std::string TmuxSession::Row(int row) {
  std::string screen = Capture();
  size_t at = 0;
  // Each pass moves to just behind the next newline. A row past the end of the capture gives an
  // empty string.
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  size_t end = screen.find('\n', at);
  return screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int TmuxSession::Scaled(int timeoutMs) { return timeoutMs * TimeoutScale; }

bool TmuxSession::WaitForText(const std::string& text, int timeoutMs) {
  timeoutMs = Scaled(timeoutMs);
  // The screen is looked at before the time is checked, so even a timeout of 0 gets one try. Only
  // the sleeps are counted, not the time tmux takes, so the real wait can be longer.
  for (int waited = 0;; waited += 20) {
    if (Capture().find(text) != std::string::npos) return true;
    if (waited >= timeoutMs) return false;
    Sleep(20);
  }
}

bool TmuxSession::WaitForExit(int* status, int timeoutMs) {
  timeoutMs = Scaled(timeoutMs);
  for (int waited = 0;; waited += 20) {
    std::ifstream in(sStatusFile);
    int code = -1;
    // Reading a number fails as long as the file does not exist, which means the command is still
    // running.
    if (in >> code) {
      if (status != nullptr) *status = code;
      return true;
    }
    if (waited >= timeoutMs) return false;
    Sleep(20);
  }
}

bool TmuxSession::KeyUntilExit(const std::string& key, int* status, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Scaled(timeoutMs));
  do {
    SendKeys({key});
    // WaitForExit scales its 200 ms itself. The key goes out at least once, and again after each
    // such wait.
    if (WaitForExit(status, 200)) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

std::string TmuxSession::Format(const std::string& format) {
  // tmux ends the value with a newline, which has to go before callers compare it with text such
  // as "1 0 0".
  std::string out = Tmux({"display-message", "-p", "-t", "test", format});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxSession::WaitForFormat(const std::string& format, const std::string& value, int timeoutMs) {
  timeoutMs = Scaled(timeoutMs);
  for (int waited = 0;; waited += 20) {
    if (Format(format) == value) return true;
    if (waited >= timeoutMs) return false;
    Sleep(20);
  }
}

int TmuxSession::PanePid() { return std::atoi(Format("#{pane_pid}").c_str()); }

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "test", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::RunThenShell(const std::string& program) {
  // The single quotes keep $! and $? for the inner shell, which owns the background job. After
  // SIGTERM, for example, it shows "ended 143", which is 128 + 15.
  return "sh -c '" + program + " & echo \"pid $!\"; wait $!; echo \"ended $?\"; exec cat'";
}

int TmuxSession::ShownPid() {
  // The whole screen, the normal one too while a program uses the alternate.
  std::string screen = Tmux({"capture-pane", "-p", "-a", "-t", "test"}) + Capture();
  // Without an alternate screen the first capture fails and adds nothing, and the line is found in
  // the ordinary one.
  size_t at = screen.find("pid ");
  return at == std::string::npos ? 0 : std::atoi(screen.c_str() + at + 4);
}

void TmuxSession::ExpectTerminalPutBack(int status) {
  std::string ended = "ended " + std::to_string(status);
  // A failed ASSERT_TRUE leaves only this method; the calling test goes on.
  ASSERT_TRUE(WaitForText(ended)) << Capture();
  EXPECT_EQ(Format("#{cursor_flag} #{alternate_on} #{mouse_any_flag}"), "1 0 0")
      << "cursor visible, normal screen, no mouse reports";
  // No Enter follows, so with the terminal in line mode cat has not received the text yet, and
  // what appears is the terminal's own echo.
  SendText("echo-is-back");
  EXPECT_TRUE(WaitForText("echo-is-back")) << Capture();
}
