// Several Unix users on one company: a group shares the company's directory
// (setgid, 2770) and its data files (0660). Real users and a real group,
// made for the test and removed after it; the runs go through mox4menu as
// those users (runuser), the books are written back through the sqlite3
// shell as another of them.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/fresh_test_directory.h"
#include "tests/host_file_text.h"

namespace fs = std::filesystem;

namespace {

int Shell(const std::string& command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A shell command line in a child process of its own.
pid_t Spawn(const std::string& command) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A process of user uid that takes a hold (take: true when it has it)
// and keeps it until killed; -1 when it could not take it.
template <typename Take>
pid_t HoldAs(uid_t uid, gid_t gid, Take take) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
    if (!take()) _exit(2);
    if (write(ready[1], "1", 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  bool held = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (!held) {
    WaitFor(pid);
    return -1;
  }
  return pid;
}

// An flock on a directory.
pid_t HoldDirectoryAs(uid_t uid, gid_t gid, const std::string& directory) {
  return HoldAs(uid, gid, [&] {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  });
}

// The lock file at path, made for its user alone and held as a run holds it.
pid_t HoldLockFileAs(uid_t uid, gid_t gid, const std::string& path) {
  return HoldAs(uid, gid, [&] {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fd >= 0 && fchmod(fd, 0600) == 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
  });
}

// Whether a process of user uid (group gid alone) can open path so.
bool OpensAs(uid_t uid, gid_t gid, const std::string& path, int flags) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
    _exit(open(path.c_str(), flags | O_CLOEXEC, 0666) >= 0 ? 0 : 1);
  }
  return WaitFor(pid) == 0;
}

bool HaveSqliteShell() { return Shell("sqlite3 -version >/dev/null 2>&1") == 0; }

struct Facts {
  unsigned iMode = 0;  // permission bits and the setgid bit
  uid_t iOwner = 0;
  gid_t iGroup = 0;
  ino_t iInode = 0;
};

Facts FactsOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return Facts{static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid, st.st_ino};
}

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

// The company's three users (A and B of its group, C outside it) and the
// group, with names of this process's own.
class SharedBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the test makes Unix users and a group of its own";
    if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
    std::string pid = std::to_string(getpid());
    group_ = "m4g" + pid;
    a_ = "m4a" + pid;
    b_ = "m4b" + pid;
    c_ = "m4c" + pid;
    ASSERT_EQ(Shell("groupadd " + group_), 0);
    made_ = true;
    for (const std::string& user : {a_, b_}) ASSERT_EQ(Shell("useradd -M -N -s /bin/sh -G " + group_ + " " + user), 0);
    ASSERT_EQ(Shell("useradd -M -N -s /bin/sh " + c_), 0);
    gid_ = getgrnam(group_.c_str())->gr_gid;
    uidA_ = getpwnam(a_.c_str())->pw_uid;

    dir_ = FreshTestDirectory("mox4-books");
    chmod(dir_.c_str(), 0755);
    company_ = dir_ / "company";
    save_ = dir_ / "save";
    for (const fs::path& shared : {company_, save_}) {
      fs::create_directories(shared);
      ASSERT_EQ(chown(shared.c_str(), 0, gid_), 0);
      ASSERT_EQ(chmod(shared.c_str(), 02770), 0);
    }
    for (const auto& e : fs::directory_iterator(MOX4_DEMO_DATA_DIR)) {
      fs::path to = company_ / e.path().filename();
      fs::copy_file(e.path(), to);
      ASSERT_EQ(chown(to.c_str(), uidA_, gid_), 0);
      ASSERT_EQ(chmod(to.c_str(), 0660), 0);
    }
    for (const std::string& user : {a_, b_, c_}) {
      fs::create_directories(dir_ / user);
      ASSERT_EQ(chown((dir_ / user).c_str(), getpwnam(user.c_str())->pw_uid, 100), 0);
    }
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    if (!made_) return;
    for (const std::string& user : {a_, b_, c_}) Shell("userdel " + user + " 2>/dev/null");
    Shell("groupdel " + group_ + " 2>/dev/null");
  }

  // The command line of a headless mox4menu run of user's (root: "")
  // under umask, in the user's folder; keys from "keys" there.
  std::string MenuCommand(const std::string& user, const std::string& umask, const std::string& operation,
                          const std::string& env = "", const std::string& keys = "Enter \"E:\\\\\" Enter") {
    fs::path home = dir_ / (user.empty() ? "root" : user);
    fs::create_directories(home);
    std::ofstream(home / "keys") << keys << "\n";
    std::string inner = "cd '" + home.string() + "' && umask " + umask + " && TZ=UTC " + env + " exec " +
                        std::string(MOX4_BINARY_DIR) + "/mox4menu --headless --keys keys --screen-dump screen --program '" +
                        MOX4_PROGRAM_DIR + "' --data '" + company_.string() + "' --drive 'E=" + save_.string() +
                        "' --drive 'A=" + (dir_ / "floppy").string() + "' " +
                        operation + " >out 2>err";
    if (user.empty()) return "sh -c \"" + inner + "\"";
    return "runuser -u " + user + " -- sh -c \"" + inner + "\"";
  }
  int Run(const std::string& user, const std::string& umask, const std::string& operation) {
    return Shell(MenuCommand(user, umask, operation));
  }
  std::string Screen(const std::string& user) { return ReadAll(dir_ / (user.empty() ? "root" : user) / "screen"); }

  // Whether user can write the file through the sqlite3 shell.
  bool Writes(const std::string& user, const fs::path& db) {
    return Shell("runuser -u " + user + " -- sqlite3 '" + db.string() + "' 'PRAGMA user_version = 7;' >/dev/null 2>&1") == 0;
  }

  std::vector<fs::path> DataFiles() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(company_)) {
      std::string name = e.path().filename().string();
      if (name.find(".db") != std::string::npos || name.find(".DB") != std::string::npos) out.push_back(e.path());
    }
    return out;
  }

  std::string group_, a_, b_, c_;
  gid_t gid_ = 0;
  uid_t uidA_ = 0;
  bool made_ = false;
  fs::path dir_, company_, save_;
};

// A backup by one user and a restore by another, under the usual umask and
// a strict one: every file stays the group's to read and write, the set is
// no wider than the books, and a file the restore makes anew gets what the
// directory gives new files.
TEST_F(SharedBooks, ARestoreByOneUserLeavesTheBooksWritableByTheOther) {
  for (const char* umask : {"022", "077"}) {
    SCOPED_TRACE(std::string("umask ") + umask);
    ASSERT_EQ(Run(a_, umask, "backup"), 0) << Screen(a_);
    Facts set = FactsOf(save_ / "KOP4BACK.@@@");
    EXPECT_EQ(Octal(set.iMode), "0660") << "the set is as wide as the books";
    EXPECT_EQ(set.iGroup, gid_);

    // One file goes; B restores the set.
    fs::remove(company_ / "Mox4Bank.db");
    ASSERT_EQ(Run(b_, umask, "restore"), 0) << Screen(b_);
    std::vector<fs::path> files = DataFiles();
    EXPECT_EQ(files.size(), 10u);
    for (const fs::path& f : files) {
      SCOPED_TRACE(f.filename().string());
      Facts facts = FactsOf(f);
      EXPECT_EQ(Octal(facts.iMode), "0660");
      EXPECT_EQ(facts.iGroup, gid_);
      EXPECT_TRUE(Writes(a_, f)) << "A writes the books after B's restore";
    }
    EXPECT_TRUE(fs::exists(company_ / "MOX4BANK.DB")) << "made anew";
  }

  // mox4set extract follows the restore: into a new folder of the group's,
  // under the usual umask, every file is the group's to read and write.
  fs::path copy = dir_ / "copy";
  fs::create_directories(copy);
  ASSERT_EQ(chown(copy.c_str(), 0, gid_), 0);
  ASSERT_EQ(chmod(copy.c_str(), 02770), 0);
  ASSERT_EQ(Shell("runuser -u " + b_ + " -- sh -c \"umask 022 && " + MOX4_BINARY_DIR + "/mox4set extract '" +
                  save_.string() + "' --into '" + copy.string() + "' >/dev/null\""),
            0);
  int extracted = 0;
  for (const auto& e : fs::directory_iterator(copy)) {
    SCOPED_TRACE(e.path().filename().string());
    Facts facts = FactsOf(e.path());
    EXPECT_EQ(Octal(facts.iMode), "0660");
    EXPECT_EQ(facts.iGroup, gid_);
    ++extracted;
  }
  EXPECT_EQ(extracted, 10);

  // Run by root, a restore gives each file back its owner as well.
  for (const fs::path& f : DataFiles()) ASSERT_EQ(chown(f.c_str(), uidA_, gid_), 0);
  ASSERT_EQ(Run("", "077", "restore"), 0) << Screen("");
  for (const fs::path& f : DataFiles()) {
    SCOPED_TRACE(f.filename().string());
    Facts facts = FactsOf(f);
    EXPECT_EQ(facts.iOwner, uidA_);
    EXPECT_EQ(Octal(facts.iMode), "0660");
    EXPECT_EQ(facts.iGroup, gid_);
  }

  // Onto a diskette the same, under the usual umask.
  fs::create_directories(dir_ / "floppy");
  ASSERT_EQ(chown((dir_ / "floppy").c_str(), uidA_, 100), 0);
  ASSERT_EQ(Shell(MenuCommand(a_, "022", "backup", "", "Enter Enter Enter Space")), 0) << Screen(a_);
  EXPECT_EQ(Octal(FactsOf(dir_ / "floppy" / "KOP4BACK.@@@").iMode), "0660");

  // A data file for its owner alone makes the set its owner's alone.
  ASSERT_EQ(chmod((company_ / "Mox4Acct.db").c_str(), 0600), 0);
  ASSERT_EQ(Run(a_, "022", "backup"), 0) << Screen(a_);
  EXPECT_EQ(Octal(FactsOf(save_ / "KOP4BACK.@@@").iMode), "0600");
}

// The books a restore by one user keeps stay the group's: the next restore
// by another user keeps the books again, and that user puts them back.
TEST_F(SharedBooks, TheKeptBooksStayTheGroups) {
  ASSERT_EQ(Run(a_, "022", "backup"), 0) << Screen(a_);
  ASSERT_EQ(Run(b_, "022", "restore"), 0) << Screen(b_);
  const fs::path kept = company_ / "KOP4UNDO";
  Facts folder = FactsOf(kept);
  EXPECT_EQ(Octal(folder.iMode), "2770");
  EXPECT_EQ(folder.iGroup, gid_);
  Facts list = FactsOf(kept / "KOP4UNDO.$$$");
  EXPECT_EQ(Octal(list.iMode), "0660");
  EXPECT_EQ(list.iGroup, gid_);

  ASSERT_EQ(Run(a_, "022", "restore"), 0) << Screen(a_);
  EXPECT_EQ(Screen(a_).find("no room to keep the books"), std::string::npos) << Screen(a_);
  EXPECT_NE(Screen(a_).find("Harbour Lane Trading Co."), std::string::npos) << Screen(a_);
  EXPECT_EQ(FactsOf(kept / "KOP4UNDO.$$$").iOwner, uidA_) << "A's restore kept the books anew";

  // B puts back what A's restore replaced; A writes the books after it.
  ASSERT_EQ(Shell("runuser -u " + b_ + " -- sh -c \"cd '" + (dir_ / b_).string() + "' && umask 022 && " +
                  MOX4_BINARY_DIR + "/mox4menu --data '" + company_.string() + "' undo >undo.out 2>&1\""),
            0)
      << ReadAll(dir_ / b_ / "undo.out");
  EXPECT_FALSE(fs::exists(kept)) << ReadAll(dir_ / b_ / "undo.out");
  for (const fs::path& f : DataFiles()) {
    SCOPED_TRACE(f.filename().string());
    EXPECT_EQ(Octal(FactsOf(f).iMode), "0660");
    EXPECT_TRUE(Writes(a_, f));
  }
}

// The lock: only the group's users can open it, a user who may only read
// the directory cannot hold a run off, and a lock file left open to
// everyone by an older run is replaced, not taken over.
TEST_F(SharedBooks, OnlyThoseWhoWriteTheBooksCanLockThem) {
  ASSERT_EQ(chmod(company_.c_str(), 02775), 0);  // C may read the directory
  const fs::path lock = company_ / "KOP4LOCK.$$$";
  const uid_t uidC = getpwnam(c_.c_str())->pw_uid;

  // C can make no lock file, and C's hold on the directory itself stops
  // no run of the group's.
  EXPECT_FALSE(OpensAs(uidC, 100, lock.string(), O_RDWR | O_CREAT));
  {
    pid_t holder = HoldDirectoryAs(uidC, 100, company_.string());
    ASSERT_GT(holder, 0);
    EXPECT_EQ(Run(a_, "022", "backup"), 0) << Screen(a_);
    EXPECT_EQ(Screen(a_).find("Another backup or restore"), std::string::npos) << Screen(a_);
    kill(holder, SIGKILL);
    WaitFor(holder);
  }

  // An older run left the lock file open to everyone; the next run of B's,
  // stopped in the middle, holds a new one that C cannot open.
  std::ofstream(lock).close();
  ASSERT_EQ(chown(lock.c_str(), uidA_, gid_), 0);
  ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
  ino_t old = FactsOf(lock).iInode;
  ASSERT_TRUE(OpensAs(uidC, 100, lock.string(), O_RDWR)) << "anyone could hold the old one";
  fs::path fifo = dir_ / b_ / "barrier";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(chown(fifo.c_str(), getpwnam(b_.c_str())->pw_uid, 100), 0);
  pid_t run = Spawn(MenuCommand(b_, "022", "backup",
                                "MOX4_DOS_FAULTS=create:1:pause MOX4_DOS_PAUSE='" + fifo.string() + "'"));
  ASSERT_GT(run, 0);
  int barrier = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(barrier, 0);
  std::string line;
  while (line.find('\n') == std::string::npos) {
    struct pollfd p = {barrier, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 60000), 0) << "the run reached its first create";
    char buffer[32];
    ssize_t n = read(barrier, buffer, sizeof buffer);
    ASSERT_GT(n, 0) << Screen(b_);
    line.append(buffer, static_cast<size_t>(n));
  }
  Facts held = FactsOf(lock);
  EXPECT_NE(held.iInode, old) << "the wide lock file was replaced";
  EXPECT_EQ(Octal(held.iMode), "0660");
  EXPECT_EQ(held.iGroup, gid_);
  EXPECT_FALSE(OpensAs(uidC, 100, lock.string(), O_RDWR));
  EXPECT_FALSE(OpensAs(uidC, 100, lock.string(), O_RDONLY));
  // A, of the group, is refused while B's run holds it.
  EXPECT_EQ(Run(a_, "022", "restore"), 3);
  EXPECT_NE(Screen(a_).find("Another backup or restore is using"), std::string::npos) << Screen(a_);
  close(barrier);
  EXPECT_EQ(WaitFor(run), 0) << Screen(b_);
  EXPECT_FALSE(fs::exists(lock)) << "the run removes its lock file when it ends";
  EXPECT_EQ(Octal(FactsOf(save_ / "KOP4BACK.@@@").iMode), "0660");
}

// Books that the group may only read: the lock file of a run of their
// owner's is the owner's alone, and a run of another user of the group,
// who cannot open it, is refused while it is held rather than going on
// beside it.
TEST_F(SharedBooks, AReaderOfTheBooksWaitsForTheirWriter) {
  for (const fs::path& f : DataFiles()) ASSERT_EQ(chmod(f.c_str(), 0640), 0);
  const fs::path lock = company_ / "KOP4LOCK.$$$";
  pid_t holder = HoldLockFileAs(uidA_, gid_, lock.string());
  ASSERT_GT(holder, 0);
  EXPECT_EQ(Run(b_, "022", "backup"), 3) << Screen(b_);
  EXPECT_NE(Screen(b_).find("Another backup or restore is using"), std::string::npos) << Screen(b_);
  EXPECT_FALSE(fs::exists(save_ / "KOP4BACK.@@@"));
  kill(holder, SIGKILL);
  WaitFor(holder);
  fs::remove(lock);
  EXPECT_EQ(Run(b_, "022", "backup"), 0) << Screen(b_);
  EXPECT_EQ(Octal(FactsOf(save_ / "KOP4BACK.@@@").iMode), "0640");
}

}  // namespace
