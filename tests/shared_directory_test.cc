// Runs that meet: two mox4menu runs on one directory, a run killed in the
// middle and the run after it, links and stale files planted under the
// engines' temporary names, and other programs holding company files
// (the sqlite3 shell in a write transaction). Real processes, real files;
// a run is stopped in the middle by the DOS fault switch's pause barrier.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>
#include <vector>

#include "backup/kept_list.h"
#include "tests/fresh_test_directory.h"
#include "tests/menu_result.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below a folder: its size and a hash of its bytes (short
// enough to show when trees differ), or where a link points. The books a
// restore keeps aside are left out.
std::map<std::string, std::string> Tree(const fs::path& folder) {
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

Child Spawn(const fs::path& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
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

int WaitFor(pid_t pid) {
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

bool HaveSqliteShell() { return std::system("sqlite3 -version >/dev/null 2>&1") == 0; }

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

// A second run that meets a run in one of its directories shows message
// 660 naming that directory and changes nothing; the first then ends as if
// alone.
TEST_F(SharedDirectory, OneRunAtATimePerDirectory) {
  MakeSet();
  struct Case {
    const char* what;
    const char* firstOperation;  // on C:\COMPANY, with C:\SAVE
    const char* secondOperation;
    const char* secondData;
    const char* secondDrive;
    const char* named;
  };
  const Case cases[] = {
      {"two restores into one directory", "restore", "restore", "C:\\COMPANY", "C:\\\\SAVE", "C:\\COMPANY"},
      {"a backup beside a restore", "restore", "backup", "C:\\COMPANY", "C:\\\\OTHER", "C:\\COMPANY"},
      {"two backups to one target", "backup", "backup", "C:\\COMPANY2", "C:\\\\SAVE", "C:\\SAVE\\"},
      {"a restore from a set being written", "backup", "restore", "C:\\COMPANY2", "C:\\\\SAVE", "C:\\SAVE\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Barrier barrier(dir_ / "barrier");
    // The first run stops as it creates its first temporary file, holding
    // its directories.
    pid_t first = Start("first", c.firstOperation, "C:\\COMPANY", SaveKeys,
                        {"MOX4_DOS_FAULTS=create:1:pause", barrier.Env()});
    ASSERT_GT(barrier.Reached(), 0) << Errors("first");
    std::map<std::string, std::string> before = Tree(C());

    // The second: its box is on the screen when its keys run out (3).
    std::string keys = std::string("Enter \"") + c.secondDrive + "\" Enter";
    EXPECT_EQ(Run("second", c.secondOperation, c.secondData, keys), 3);
    std::string screen = Screen("second");
    EXPECT_NE(screen.find("Another backup or restore is using"), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string(c.named) + " "), std::string::npos) << screen;
    EXPECT_EQ(Tree(C()), before) << "the refused run changed nothing";

    // Dismissed, the refusal is an ordinary end: the company header after
    // it waits while a restore holds the company file.
    pid_t second = Start("second", c.secondOperation, c.secondData, keys + " Enter");
    barrier.Release();
    EXPECT_EQ(WaitFor(first), 0) << Errors("first");
    EXPECT_EQ(WaitFor(second), 0) << Errors("second");
    EXPECT_EQ(Tree(C() / "COMPANY"), original_);
    EXPECT_TRUE(SetIsSound(C() / "SAVE"));
    for (const char* folder : {"COMPANY", "COMPANY2", "SAVE", "OTHER"}) {
      EXPECT_EQ(Leftovers(C() / folder), std::vector<std::string>{}) << folder;
    }
  }
}

// A restore killed in the middle of a file leaves its temporary file and
// its lock file; with links and a thousand stale files planted under the
// temporary names as well, the next restore puts every file back, follows
// no link and leaves nothing behind. The same for a backup to a directory.
TEST_F(SharedDirectory, AKilledRunAndPlantedNamesDoNotStopTheNext) {
  MakeSet();
  for (const char* operation : {"restore", "backup"}) {
    SCOPED_TRACE(operation);
    fs::path folder = C() / (std::string(operation) == "restore" ? "COMPANY" : "SAVE");
    Barrier barrier(dir_ / "barrier");
    pid_t menu = Start("killed", operation, "C:\\COMPANY", SaveKeys, {"MOX4_DOS_FAULTS=write:2:pause", barrier.Env()});
    pid_t module = barrier.Reached();
    ASSERT_GT(module, 0) << Errors("killed");
    kill(module, SIGKILL);
    barrier.Release();
    EXPECT_EQ(WaitFor(menu), 128 + SIGKILL);
    EXPECT_FALSE(Leftovers(folder).empty()) << "the killed run left its files";

    char series = std::string(operation) == "restore" ? 'R' : 'B';
    fs::create_symlink(dir_ / "OUTSIDE" / "nothing", folder / (std::string("KOP4") + series + "001.$$$"));
    fs::create_symlink(dir_ / "OUTSIDE" / "victim", folder / (std::string("KOP4") + series + "002.$$$"));
    for (int i = 3; i < 1000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "KOP4%c%03d.$$$", series, i);
      std::ofstream(folder / name) << "stale " << i;
    }
    EXPECT_EQ(Run("next", operation, "C:\\COMPANY", SaveKeys), 0) << Errors("next");
    EXPECT_EQ(Screen("next").find("Can't create"), std::string::npos);
    EXPECT_EQ(ReadAll(dir_ / "OUTSIDE" / "victim"), "not to be touched");
    EXPECT_FALSE(fs::exists(dir_ / "OUTSIDE" / "nothing"));
    // What is left is the link that leads nowhere: no file of ours.
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{std::string("KOP4") + series + "001.$$$"});
    fs::remove(folder / (std::string("KOP4") + series + "001.$$$"));
    EXPECT_EQ(Tree(C() / "COMPANY"), original_);
    EXPECT_TRUE(SetIsSound(C() / "SAVE"));
  }
}

// The sqlite3 shell writes a company file while the module runs.
TEST_F(SharedDirectory, CompanyFilesInUseByAnotherProgram) {
  if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  // One company file of 500 rows, big enough that the backup's second
  // write falls in the middle of its copy.
  fs::remove_all(C() / "BOOKS");
  fs::create_directories(C() / "BOOKS");
  fs::copy(C() / "COMPANY" / "Mox4Gnrl.db", C() / "BOOKS");  // the company header's file
  fs::path db = C() / "BOOKS" / "Mox4Big.db";
  {
    SqliteShell shell(dir_, db);
    shell.Run("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
              " INSERT INTO t SELECT i, randomblob(400) FROM n;");
  }
  std::string before = ReadAll(db);
  const std::string saveKeys = SaveKeys;

  // A writer whose transaction is open but not committed: the backup reads
  // the file in a read transaction, and while the copy is under way the
  // writer cannot commit. The copy is the file as it was.
  {
    SqliteShell writer(dir_, db);
    writer.Run("BEGIN IMMEDIATE; UPDATE t SET v = zeroblob(400) WHERE id <= 250;");
    Barrier barrier(dir_ / "barrier");
    pid_t backup = Start("backup", "backup", "C:\\BOOKS", saveKeys, {"MOX4_DOS_FAULTS=write:2:pause", barrier.Env()});
    ASSERT_GT(barrier.Reached(), 0) << Errors("backup");
    EXPECT_NE(writer.Run("COMMIT;").find("locked"), std::string::npos) << "no commit in the middle of the copy";
    barrier.Release();
    EXPECT_EQ(WaitFor(backup), 0) << Errors("backup");
    EXPECT_EQ(writer.Run("COMMIT;"), "");
  }
  fs::create_directories(C() / "COPY");
  ASSERT_EQ(Run("restore", "restore", "C:\\COPY", saveKeys), 0) << Errors("restore");
  EXPECT_EQ(ReadAll(C() / "COPY" / "MOX4BIG.DB"), before);

  // A writer that died in the middle of a transaction, its changes half in
  // the file: the backup recovers the file first and copies it whole.
  std::string committed = ReadAll(db);
  {
    SqliteShell writer(dir_, db);
    writer.Run("PRAGMA cache_size = 1; BEGIN; UPDATE t SET v = randomblob(400);");
    writer.Kill();
  }
  ASSERT_TRUE(fs::exists(C() / "BOOKS" / "Mox4Big.db-journal"));
  ASSERT_NE(ReadAll(db), committed) << "the writer's changes reached the file";
  ASSERT_EQ(Run("backup", "backup", "C:\\BOOKS", saveKeys), 0) << Errors("backup");
  fs::remove_all(C() / "COPY");
  fs::create_directories(C() / "COPY");
  ASSERT_EQ(Run("restore", "restore", "C:\\COPY", saveKeys), 0) << Errors("restore");
  EXPECT_EQ(ReadAll(C() / "COPY" / "MOX4BIG.DB"), committed);
  {
    SqliteShell check(dir_, C() / "COPY" / "MOX4BIG.DB");
    EXPECT_EQ(check.Run("PRAGMA integrity_check; SELECT count(*) FROM t;"), "ok\n500\n");
  }

  // A writer that holds the file locked: the backup waits its while, names
  // the file and goes on without it; the restore names it and replaces
  // nothing.
  SqliteShell writer(dir_, db);
  writer.Run("BEGIN EXCLUSIVE; UPDATE t SET v = zeroblob(10) WHERE id = 1;");
  std::ofstream(C() / "BOOKS" / "Mox4Note.db") << "a plain file is copied as it is";
  EXPECT_EQ(Run("busy", "backup", "C:\\BOOKS", saveKeys), 3);
  std::string screen = Screen("busy");
  EXPECT_NE(screen.find("Another program kept the data file"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\BOOKS\\MOX4BIG.DB "), std::string::npos) << screen;
  EXPECT_EQ(Run("busy", "backup", "C:\\BOOKS", saveKeys + " Enter"), 0) << Errors("busy");
  EXPECT_TRUE(SetIsSound(C() / "SAVE"));
  std::string list = std::string(MOX4_BINARY_DIR) + "/mox4set list '" + (C() / "SAVE").string() + "' > list.txt";
  ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && " + list).c_str()), 0);
  EXPECT_EQ(ReadAll(dir_ / "list.txt").find("MOX4BIG.DB"), std::string::npos);
  EXPECT_NE(ReadAll(dir_ / "list.txt").find("MOX4NOTE.DB"), std::string::npos);

  std::map<std::string, std::string> held = Tree(C() / "BOOKS");
  EXPECT_EQ(Run("refused", "restore", "C:\\BOOKS", saveKeys), 3);
  screen = Screen("refused");
  EXPECT_NE(screen.find("Another program is using the data file"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\BOOKS\\MOX4BIG.DB "), std::string::npos) << screen;
  EXPECT_EQ(Tree(C() / "BOOKS"), held) << "nothing replaced";
  EXPECT_EQ(writer.Run("COMMIT;"), "");
}

// The demo company onto 1.44 MB diskettes: a key at the prompt for disk 2
// with disk 1 still in the drive names it and asks again; disk 1 stays.
TEST_F(SharedDirectory, TheDisketteStillInTheDriveIsKept) {
  fs::path floppy = dir_ / "floppy";
  fs::create_directories(floppy);
  EXPECT_EQ(WaitFor(Start("floppy", "backup", "C:\\COMPANY", "Enter Enter Enter Space Space", {}, floppy.string())),
            3);
  std::string screen = Screen("floppy");
  EXPECT_NE(screen.find("This diskette is disk 1 of the backup being made."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Insert disk 2."), std::string::npos) << screen;
  std::string disk = ReadAll(floppy / "KOP4BACK.@@@");
  ASSERT_EQ(disk.size(), 1457664u);
  EXPECT_EQ(disk.substr(0, 4), std::string("\x02\x00\x01\x00", 4)) << "version 2, disk 1";
  EXPECT_EQ(disk[8], 'N');
  EXPECT_EQ(disk.substr(78, 11), std::string("MOX4ACCT.DB", 11)) << "the first entry is still there";
}

}  // namespace
