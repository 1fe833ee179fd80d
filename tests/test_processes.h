// Processes for the end-to-end tests: a program started with its own
// environment and files, the fault switch's pause barrier, and the sqlite3
// shell holding company files. Header only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A started process with its standard input, output and error.
struct Child {
  pid_t pid = -1;
  int in = -1;   // our end of its standard input, or -1
  int out = -1;  // our end of its standard output, or -1
};

inline Child Spawn(const std::filesystem::path& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::filesystem::path& outFile, bool pipes) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (pipes) {
      // Its answers and its errors alike come back on the pipe.
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
    } else {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      int f = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(f, 1);
      int err = open((outFile.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Child c;
  c.pid = pid;
  if (pipes) {
    close(in[0]);
    close(out[1]);
    c.in = in[1];
    c.out = out[0];
  }
  return c;
}

inline int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The pause barrier of the fault switch: a run that reaches it says so on a
// FIFO and waits until the FIFO is closed.
class Barrier {
 public:
  explicit Barrier(const std::filesystem::path& path) : path_(path) { mkfifo(path.c_str(), 0600); }
  ~Barrier() { Release(); }
  // Waits until a run stands at the barrier; its process id, or -1 when
  // none came within a minute (the run ended or went elsewhere).
  pid_t Reached() {
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return -1;
    std::string line;
    while (line.find('\n') == std::string::npos) {
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return -1;
      char buffer[32];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return -1;
      line.append(buffer, static_cast<size_t>(n));
    }
    return static_cast<pid_t>(std::stol(line));
  }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::string Env() const { return "MOX4_DOS_PAUSE=" + path_.string(); }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// The sqlite3 shell on a company file, fed line by line.
class SqliteShell {
 public:
  SqliteShell(const std::filesystem::path& cwd, const std::filesystem::path& db) {
    child_ = Spawn(cwd, {"sqlite3", db.string()}, {}, "", true);
  }
  ~SqliteShell() { Close(); }
  // Runs SQL and waits until the shell has done it; what it printed.
  std::string Run(const std::string& sql) {
    std::string text = sql + "\n.print @done\n";
    if (write(child_.in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
    std::string got;
    while (got.find("@done\n") == std::string::npos) {
      char buffer[256];
      ssize_t n = read(child_.out, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got.substr(0, got.find("@done\n"));
  }
  void Kill() {
    if (child_.pid > 0) {
      kill(child_.pid, SIGKILL);
      WaitFor(child_.pid);
    }
    child_.pid = -1;
  }
  void Close() {
    if (child_.in >= 0) close(child_.in);
    if (child_.pid > 0) WaitFor(child_.pid);
    if (child_.out >= 0) close(child_.out);
    child_ = Child{};
  }

 private:
  Child child_;
};

inline bool HaveSqliteShell() { return std::system("sqlite3 -version >/dev/null 2>&1") == 0; }
