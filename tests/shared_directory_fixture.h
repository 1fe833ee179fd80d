// The fixture of the tests where runs meet other runs and other programs:
// started processes (mox4menu, the sqlite3 shell), the fault switch's pause
// barrier, and a folder with the demo company for them. Header only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backup/kept_list.h"
#include "tests/fresh_test_directory.h"
#include "tests/host_file_text.h"

namespace shared_directory {

namespace fs = std::filesystem;

// Every entry below a folder: its size and a hash of its bytes (short
// enough to show when trees differ), or where a link points. The books a
// restore keeps aside are left out.
inline std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (auto e = fs::recursive_directory_iterator(folder); e != fs::recursive_directory_iterator(); ++e) {
    if (e->is_directory() && IsKeptBooksName(e->path().filename().c_str())) {
      e.disable_recursion_pending();
      continue;
    }
    std::string name = fs::relative(e->path(), folder).string();
    if (e->is_symlink()) {
      out[name] = "-> " + fs::read_symlink(e->path()).string();
    } else if (e->is_regular_file()) {
      std::string bytes = ReadAll(e->path());
      out[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    } else {
      out[name] = "/";
    }
  }
  return out;
}

// A started process with its standard input, output and error.
struct Child {
  pid_t pid = -1;
  int in = -1;   // our end of its standard input, or -1
  int out = -1;  // our end of its standard output, or -1
};

inline Child Spawn(const fs::path& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& outFile, bool pipes) {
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
  explicit Barrier(const fs::path& path) : path_(path) { mkfifo(path.c_str(), 0600); }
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
  fs::path path_;
  int fd_ = -1;
};

// The sqlite3 shell on a company file, fed line by line.
class SqliteShell {
 public:
  SqliteShell(const fs::path& cwd, const fs::path& db) {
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

// C: is the test's folder; the demo company is C:\COMPANY, a second one
// C:\COMPANY2; sets go to C:\SAVE and C:\OTHER; OUTSIDE is for what links
// point at.
class SharedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestDirectory("mox4-shared");
    fs::create_directories(dir_ / "C");
    fs::copy(MOX4_DEMO_DATA_DIR, C() / "COMPANY");
    fs::copy(MOX4_DEMO_DATA_DIR, C() / "COMPANY2");
    fs::create_directories(C() / "SAVE");
    fs::create_directories(C() / "OTHER");
    fs::create_directories(dir_ / "OUTSIDE");
    std::ofstream(dir_ / "OUTSIDE" / "victim") << "not to be touched";
    original_ = Tree(C() / "COMPANY");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path C() const { return dir_ / "C"; }

  // Starts mox4menu on the headless display: the operation, the data
  // directory (a DOS path), the keys and what the environment adds.
  pid_t Start(const std::string& name, const std::string& operation, const std::string& data,
              const std::string& keys, const std::vector<std::string>& env = {},
              const std::string& diskette = "") {
    std::ofstream(dir_ / (name + ".keys")) << keys << "\n";
    std::vector<std::string> environment = {"TZ=UTC"};
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<std::string> args = {std::string(MOX4_BINARY_DIR) + "/mox4menu", "--headless", "--drive",
                                     "C=" + C().string()};
    if (!diskette.empty()) args.insert(args.end(), {"--drive", "A=" + diskette + ",size=1457664"});
    args.insert(args.end(), {"--data", data, "--program", MOX4_PROGRAM_DIR, "--keys", name + ".keys",
                             "--screen-dump", name + ".screen", operation});
    return Spawn(dir_, args, environment, dir_ / (name + ".out"), false).pid;
  }
  // Runs it to its end: the exit status mox4menu reports.
  int Run(const std::string& name, const std::string& operation, const std::string& data,
          const std::string& keys, const std::vector<std::string>& env = {}) {
    return WaitFor(Start(name, operation, data, keys, env));
  }
  std::string Screen(const std::string& name) { return ReadAll(dir_ / (name + ".screen")); }
  std::string Errors(const std::string& name) { return ReadAll(dir_ / (name + ".out.err")); }

  // A backup of the demo company into C:\SAVE, for the restores.
  void MakeSet() {
    ASSERT_EQ(Run("setup", "backup", "C:\\COMPANY", SaveKeys), 0) << Errors("setup");
    ASSERT_TRUE(fs::exists(C() / "SAVE" / "KOP4BACK.@@@"));
  }
  bool SetIsSound(const fs::path& folder) {
    std::string command = std::string(MOX4_BINARY_DIR) + "/mox4set verify '" + folder.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  // Nothing of the engines' own is left in a folder.
  static std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      if (name.find(".$$$") != std::string::npos) out.push_back(name);
    }
    return out;
  }

  static constexpr const char* SaveKeys = "Enter \"C:\\\\SAVE\" Enter";

  fs::path dir_;
  std::map<std::string, std::string> original_;
};

}  // namespace shared_directory
