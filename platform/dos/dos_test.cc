#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/core/allocator.h"
#include "platform/dos/dos_name_index.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_flushes.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"

namespace fs = std::filesystem;

namespace {

// 2847 sectors of 512 bytes, so the cluster counts checked below come out without a remainder.
constexpr int64_t DisketteBytes = 1457664;

// Works past the DOS layer, so a call in the middle of a test stands for a change made by another
// program. Missing folders are made, an old file is emptied first, and the stream is closed on
// return, so the next call sees the bytes.
void WriteHostFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as an empty string. Comparing with text that is not empty
// therefore also proves that the file exists; comparing with "" would not.
std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A temporary tree with drive C: (fixed) and A: (a 1.44 MB diskette).
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/mox4-dos-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "c" / "Data");
    fs::create_directories(root_ / "a");
    std::vector<DriveMapping> table(2);
    table[0].cLetter = 'C';
    table[0].sHostDir = (root_ / "c").string();
    table[1].cLetter = 'A';
    table[1].sHostDir = (root_ / "a").string();
    table[1].lCapacity = DisketteBytes;
    SetDriveTable(table);
    // Rules set by an earlier test would otherwise fire on the calls of this one.
    DosClearFaults();
  }
  // The order matters: handles are closed while their files and the drive table still exist, then
  // the table is emptied, and the tree goes last.
  void TearDown() override {
    DosCloseAll();
    DosClearFaults();
    SetDriveTable({});
    // Read-only files and directories must not stop the clean-up.
    for (auto& entry : fs::recursive_directory_iterator(root_)) {
      // The iterator enters a directory only when it is advanced, after this line has run, so a
      // directory whose permissions were taken away is opened up before it is read. Failures, as
      // for a link that leads nowhere, are ignored.
      chmod(entry.path().c_str(), 0755);
    }
    fs::remove_all(root_);
  }
  // The host path of a name on C:. The spelling must be the exact one on disk, since the host
  // tells case apart where the DOS paths do not.
  fs::path C(const std::string& rel) const { return root_ / "c" / rel; }
  fs::path A(const std::string& rel) const { return root_ / "a" / rel; }

  // Another process (this test program again) tries the lock: it answers
  // with its exit status (ending without unlocking, as a killed run), or
  // with `hold` says on a pipe that it holds the lock and waits to be
  // killed; returns its process id.
  pid_t StartLockChild(const char* path, bool hold, int* answer) {
    // The pipe is used only with hold; out[0] stays with the parent and out[1] goes to the child.
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      // The exec below throws away all memory, the drive table included, so the child learns the
      // folder and the path from the environment. These calls come after the fork and leave the
      // parent's environment as it was.
      setenv("MOX4_LOCK_TEST_C", (root_ / "c").c_str(), 1);
      setenv("MOX4_LOCK_TEST_PATH", path, 1);
      if (hold) setenv("MOX4_LOCK_TEST_HOLD", "1", 1);
      // Descriptor 3 is agreed with RunLockChild, which writes its answer there.
      dup2(out[1], 3);  // standard output is gtest's
      execl("/proc/self/exe", "lock_child", "--gtest_filter=RunLockChild.*", static_cast<char*>(nullptr));
      // Reached only when the exec failed. _exit keeps the copied gtest state from running its
      // exit routines, and 127 comes back as an answer that is no expected result.
      _exit(127);
    }
    // Without this the parent would hold a writing end itself, and the read below would wait for
    // ever on a child that ended without answering.
    close(out[1]);
    if (hold) {
      char c = 0;
      *answer = read(out[0], &c, 1) == 1 && c == 'y' ? DosOk : -1;
    } else {
      int status = 0;
      // The exit status carries the DOS result, which works because only its low 8 bits are passed
      // and the codes compared here are small. A child ended by a signal gives -1.
      waitpid(pid, &status, 0);
      *answer = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    return pid;
  }
  // The child has been waited for when this returns, so any lock it took is already gone and the
  // next attempt meets only locks of other holders.
  int LockInChild(const char* path) {
    int answer = -1;
    StartLockChild(path, false, &answer);
    return answer;
  }

  // Open, expecting success; the handle.
  int Open(const std::string& path, int access) {
    int handle = -1;
    EXPECT_EQ(DosOpen(path.c_str(), access, &handle), DosOk) << path;
    return handle;
  }
  int Create(const std::string& path, uint16_t attributes = 0) {
    int handle = -1;
    EXPECT_EQ(DosCreate(path.c_str(), attributes, &handle), DosOk) << path;
    return handle;
  }
  std::vector<std::string> Find(const std::string& pattern, uint16_t mask, bool withoutStored = false) {
    std::vector<std::string> names;
    DosFindRecord record;
    record.bWithoutStoredAttributes = withoutStored;
    for (int r = DosFindFirst(pattern.c_str(), mask, &record); r == DosOk; r = DosFindNext(&record)) {
      names.push_back(record.caName);
    }
    return names;
  }

  // The parent of both drive folders. Files put directly here, or in "elsewhere", lie outside
  // every drive.
  fs::path root_;
};

TEST_F(DosTest, NamesResolveWithoutCaseAndNewNamesKeepTheirSpelling) {
  WriteHostFile(C("Data/Mox4Gnrl.db"), "general");
  int h = Open("C:\\DATA\\MOX4GNRL.DB", DosAccessRead);
  char buffer[16] = {};
  uint32_t got = 0;
  EXPECT_EQ(DosRead(h, buffer, sizeof buffer, &got), DosOk);
  // The length comes from got, as the read does not end the text with a zero.
  EXPECT_EQ(std::string(buffer, got), "general");
  EXPECT_GE(h, DosFirstHandle);
  EXPECT_EQ(DosClose(h), DosOk);

  // A host path, as the engines form it: upper case, backslash before the name.
  std::string upperHost = C("Data").string();
  // The whole host path goes to upper case, the temporary folder's own name included, so it
  // resolves only if the parts above the drive's folder are matched without case as well. The cast
  // is needed because toupper is undefined for negative values.
  for (char& c : upperHost) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(DosClose(Open(upperHost + "\\mox4gnrl.DB", DosAccessRead)), DosOk);

  // An exact match wins over one that differs in case.
  WriteHostFile(C("Data/case.txt"), "lower");
  // Both spellings exist side by side from here on, which needs a host file system that tells case
  // apart.
  WriteHostFile(C("Data/CASE.TXT"), "upper");
  std::string host;
  EXPECT_EQ(DosHostPath("C:\\Data\\CASE.TXT", host), DosOk);
  EXPECT_EQ(host, C("Data/CASE.TXT").string());

  // A created file takes the name as given.
  EXPECT_EQ(DosClose(Create("c:/data/NewFile.Txt")), DosOk);
  EXPECT_TRUE(fs::exists(C("Data/NewFile.Txt")));

  struct Case {
    const char* pPath;
    int iExpected;
  };
  // The codes tell where a path breaks: a missing last part gives DosErrorFileNotFound, a part
  // before it that is missing or no directory gives DosErrorPathNotFound. An unknown drive letter
  // has a code of its own.
  const Case cases[] = {
      {"C:\\DATA\\MISSING.DB", DosErrorFileNotFound},
      {"C:\\NODIR\\MOX4GNRL.DB", DosErrorPathNotFound},
      {"C:\\DATA\\MOX4GNRL.DB\\X", DosErrorPathNotFound},  // a file is no directory
      {"Q:\\MOX4GNRL.DB", DosErrorInvalidDrive},
      {"", DosErrorPathNotFound},
      {"C:\\DATA", DosErrorAccessDenied},  // a directory is not opened as a file
  };
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(DosOpen(c.pPath, DosAccessRead, &handle), c.iExpected) << c.pPath;
  }
}

// Names are read once per directory and kept: the layer's own changes keep
// them current, anyone else's are seen at the next look.
TEST_F(DosTest, KeptNamesFollowChangesFromBothSidesWithOneReadPerDirectory) {
  WriteHostFile(C("Data/Mox4Gnrl.db"), "general");
  std::string host;
  ASSERT_EQ(DosHostPath("C:\\DATA\\MOX4GNRL.DB", host), DosOk);
  // Taken after a first lookup has read the folder, so the limit checked after the loop covers
  // only what the 300 rounds add.
  uint64_t reads = DirectoryNameReads();
  for (int i = 0; i < 300; ++i) {
    char name[32], upper[32], moved[32];
    std::snprintf(name, sizeof name, "C:\\Data\\Rest%03d.db", i);
    std::snprintf(upper, sizeof upper, "C:\\DATA\\REST%03d.DB", i);
    std::snprintf(moved, sizeof moved, "C:\\DATA\\Moved%03d.DB", i);
    DosFileInfo info;
    // Asking for the name before it exists matters: the answer "not there" must not be remembered
    // past the create on the next line.
    ASSERT_EQ(DosGetFileStatus(upper, &info), DosErrorFileNotFound);
    ASSERT_EQ(DosClose(Create(name)), DosOk);
    ASSERT_EQ(DosHostPath(upper, host), DosOk);
    // name + 8 skips "C:\Data\", which leaves Rest000.db for i = 0. The lookup was in upper case,
    // so this shows that the created spelling was kept.
    ASSERT_EQ(host, C("Data").string() + "/" + (name + 8));
    // One file in three is left alone (i = 0, 3, ...), one is renamed (1, 4, ...) and one deleted
    // (2, 5, ...), which leaves 100 files under each of the two names.
    int result = i % 3 == 1 ? DosRename(upper, moved) : i % 3 == 2 ? DosDelete(upper) : DosOk;
    ASSERT_EQ(result, DosOk) << upper;
  }
  // Each round makes several lookups and up to two changes, yet one new read of the directory is
  // the most allowed for all of them.
  EXPECT_LE(DirectoryNameReads() - reads, 1u);
  EXPECT_EQ(Find("C:\\DATA\\REST*.DB", 0).size(), 100u);
  EXPECT_EQ(Find("C:\\DATA\\moved*.db", 0).size(), 100u);
  EXPECT_EQ(DosHostPath("C:\\DATA\\MOVED001.DB", host), DosOk);
  // Round 1 renamed to "Moved001.DB", so a rename, like a create, takes the spelling of the name
  // it is given.
  EXPECT_EQ(host, C("Data/Moved001.DB").string());

  // Changes behind the layer's back: a new name, a rename, a removal.
  WriteHostFile(C("Data/Foreign.Db"), "f");
  // Only the case changes here, so a stale kept name would still match the request but give a host
  // path that no longer exists.
  fs::rename(C("Data/Mox4Gnrl.db"), C("Data/mox4GNRL.DB"));
  fs::remove(C("Data/Rest000.db"));
  EXPECT_EQ(DosHostPath("C:\\DATA\\FOREIGN.DB", host), DosOk);
  EXPECT_EQ(host, C("Data/Foreign.Db").string());
  EXPECT_EQ(DosHostPath("C:\\DATA\\MOX4GNRL.db", host), DosOk);
  EXPECT_EQ(host, C("Data/mox4GNRL.DB").string());
  DosFileInfo info;
  EXPECT_EQ(DosGetFileStatus("C:\\DATA\\REST000.DB", &info), DosErrorFileNotFound);
  EXPECT_EQ(Find("C:\\DATA\\FOREIGN.*", 0), std::vector<std::string>{"Foreign.Db"});

  // Another diskette in the drive: a different folder under the same name.
  WriteHostFile(A("Disk1.Dat"), "1");
  EXPECT_EQ(DosHostPath("A:\\DISK1.DAT", host), DosOk);
  // The path of the drive's folder stays the same while the directory behind it becomes another
  // one, so names kept for the path alone would still list Disk1.Dat.
  fs::rename(root_ / "a", root_ / "a-out");
  WriteHostFile(A("disk2.dat"), "2");
  EXPECT_EQ(Find("A:\\*.*", 0), std::vector<std::string>{"disk2.dat"});
  EXPECT_EQ(DosHostPath("A:\\DISK2.DAT", host), DosOk);
  EXPECT_EQ(host, A("disk2.dat").string());
  fs::remove_all(root_ / "a-out");
}

TEST_F(DosTest, DotDotNeverLeavesTheDrive) {
  // This lies in the parent of C:'s folder, exactly where one ".." too many would lead.
  WriteHostFile(root_ / "secret.txt", "outside");
  WriteHostFile(C("Data/inside.txt"), "inside");
  std::string host;
  EXPECT_EQ(DosHostPath("C:\\DATA\\..\\DATA\\INSIDE.TXT", host), DosOk);
  EXPECT_EQ(host, C("Data/inside.txt").string());
  for (const char* path : {"C:\\..\\SECRET.TXT", "C:\\DATA\\..\\..\\SECRET.TXT", "C:..\\secret.txt",
                           "C:/data/../../../secret.txt"}) {
    int handle = -1;
    EXPECT_EQ(DosOpen(path, DosAccessRead, &handle), DosErrorPathNotFound) << path;
    EXPECT_EQ(DosCreate(path, 0, &handle), DosErrorPathNotFound) << path;
    EXPECT_EQ(DosDelete(path), DosErrorPathNotFound) << path;
  }
  // Unchanged text shows that none of the refused creates emptied the file and none of the deletes
  // removed it.
  EXPECT_EQ(ReadHostFile(root_ / "secret.txt"), "outside");
}

// A name's status is that of what a link leads to, whether the name was
// looked up on the host or found among the kept names; on a diskette a
// linked folder is no way through.
TEST_F(DosTest, LinksAreFollowedExceptThroughADiskettesFolders) {
  WriteHostFile(C("Data/File.txt"), "file");
  WriteHostFile(root_ / "elsewhere" / "target.txt", "outside");
  WriteHostFile(root_ / "elsewhere" / "dir" / "INNER.TXT", "in");
  WriteHostFile(A("REAL/INNER.TXT"), "real");
  // The targets have sizes of their own, 7 bytes here and 2 for INNER.TXT, so the table can tell
  // which file a status came from. The size of a link itself would be the length of its target
  // path.
  fs::create_symlink(root_ / "elsewhere" / "target.txt", C("Data/TOFILE"));
  fs::create_directory_symlink(root_ / "elsewhere" / "dir", C("Data/TODIR"));
  fs::create_symlink(root_ / "elsewhere" / "nothing", C("Data/DANGLING"));
  fs::create_directory_symlink(root_ / "elsewhere" / "dir", A("TODIR"));
  struct Case {
    const char* pPath;
    int iResult;
    DosFileKind eKind;
    int64_t lSize;
  };
  const Case cases[] = {
      {"C:\\DATA\\FILE.TXT", DosOk, DosFileKind::Regular, 4},
      {"C:\\DATA\\File.txt", DosOk, DosFileKind::Regular, 4},
      {"C:\\DATA\\TOFILE", DosOk, DosFileKind::Regular, 7},
      {"C:\\DATA\\tofile", DosOk, DosFileKind::Regular, 7},
      {"C:\\DATA\\TODIR", DosOk, DosFileKind::Directory, 0},
      {"C:\\DATA\\TODIR\\", DosOk, DosFileKind::Directory, 0},
      {"C:\\DATA\\TODIR\\INNER.TXT", DosOk, DosFileKind::Regular, 2},
      {"C:\\DATA\\todir\\inner.txt", DosOk, DosFileKind::Regular, 2},
      {"C:\\DATA\\DANGLING", DosErrorFileNotFound, DosFileKind::Regular, 0},
      {"C:\\DATA\\DANGLING\\X", DosErrorPathNotFound, DosFileKind::Regular, 0},
      {"C:\\DATA\\FILE.TXT\\", DosErrorPathNotFound, DosFileKind::Regular, 0},
      {"C:\\DATA\\TOFILE\\", DosErrorPathNotFound, DosFileKind::Regular, 0},
      {"C:\\DATA\\TOFILE\\X", DosErrorPathNotFound, DosFileKind::Regular, 0},
      {"A:\\REAL\\INNER.TXT", DosOk, DosFileKind::Regular, 4},
      {"A:\\real\\inner.txt", DosOk, DosFileKind::Regular, 4},
      {"A:\\TODIR", DosOk, DosFileKind::Directory, 0},
      {"A:\\TODIR\\INNER.TXT", DosErrorPathNotFound, DosFileKind::Regular, 0},
      {"A:\\todir\\INNER.TXT", DosErrorPathNotFound, DosFileKind::Regular, 0},
  };
  // First with no names kept, then with every directory's names kept.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pPath) + (round == 0 ? " (looked up)" : " (kept)"));
      DosFileInfo info;
      ASSERT_EQ(DosGetFileStatus(c.pPath, &info), c.iResult);
      // On failure the contents of info are not looked at; the kind and size in those rows are
      // only fillers.
      if (c.iResult != DosOk) continue;
      EXPECT_EQ(info.eKind, c.eKind);
      EXPECT_EQ(info.lSize, c.lSize);
    }
    constexpr uint16_t Every = DosAttrDirectory | DosAttrHidden | DosAttrSystem;
    // The lists are not used. The searches are made because they read each directory whole, with a
    // mask wide enough for folders, which sets up the second round.
    Find("C:\\DATA\\*.*", Every);
    Find("C:\\DATA\\TODIR\\*.*", Every);
    Find("A:\\*.*", Every);
    Find("A:\\REAL\\*.*", Every);
  }
}

TEST_F(DosTest, FindMatchesWithoutCaseAndHonoursTheAttributeMask) {
  for (const char* name : {"Mox4Gnrl.db", "MOX4ACCT.DB", "mox4cust.Db", "other.db", "mox4x.db.bak", "mox4.txt"}) {
    WriteHostFile(C(std::string("Data/") + name), "x");
  }
  WriteHostFile(C("Data/mox4hid.db"), "hidden");
  WriteHostFile(C("Data/mox4sys.db"), "system");
  ASSERT_EQ(DosSetAttributes("C:\\DATA\\MOX4HID.DB", DosAttrHidden | DosAttrArchive), DosOk);
  ASSERT_EQ(DosSetAttributes("C:\\DATA\\MOX4SYS.DB", DosAttrSystem), DosOk);
  fs::create_directory(C("Data/Mox4Dir.db"));

  using Names = std::vector<std::string>;
  struct Case {
    const char* pPattern;
    uint16_t iMask;
    Names expected;
  };
  const Case cases[] = {
      {"C:\\DATA\\mox4*.db", 0, {"MOX4ACCT.DB", "mox4cust.Db", "Mox4Gnrl.db"}},
      {"C:\\DATA\\MOX4*.DB", DosAttrHidden, {"MOX4ACCT.DB", "mox4cust.Db", "Mox4Gnrl.db", "mox4hid.db"}},
      {"C:\\DATA\\mox4*.db", DosAttrHidden | DosAttrSystem,
       {"MOX4ACCT.DB", "mox4cust.Db", "Mox4Gnrl.db", "mox4hid.db", "mox4sys.db"}},
      {"C:\\DATA\\mox4*.db", DosAttrDirectory, {"MOX4ACCT.DB", "mox4cust.Db", "Mox4Dir.db", "Mox4Gnrl.db"}},
      {"C:\\DATA\\MOX4????.DB", 0, {"MOX4ACCT.DB", "mox4cust.Db", "Mox4Gnrl.db"}},
      {"C:\\DATA\\mox4.*", 0, {"mox4.txt"}},
      {"C:\\DATA\\*.BAK", 0, {"mox4x.db.bak"}},
      {"C:\\DATA\\*.*", DosAttrDirectory,
       {".", "..", "mox4.txt", "MOX4ACCT.DB", "mox4cust.Db", "Mox4Dir.db", "Mox4Gnrl.db", "mox4x.db.bak",
        "other.db"}},
      {"C:\\*.*", DosAttrDirectory, {"Data"}},  // no "." or ".." in a drive's root
      {"C:\\DATA\\OTHER.DB", 0, {"other.db"}},
  };
  // A search that reads no stored bits still leaves out the hidden and
  // system entries its mask does not take.
  for (const Case& c : cases) {
    for (bool withoutStored : {false, true}) {
      EXPECT_EQ(Find(c.pPattern, c.iMask, withoutStored), c.expected)
          << c.pPattern << " mask " << c.iMask << (withoutStored ? " without stored bits" : "");
    }
  }

  DosFindRecord record;
  // Each entry's access, as DosGetAccess gives it.
  chmod(C("Data/MOX4ACCT.DB").c_str(), 0640);
  ASSERT_EQ(DosFindFirst("C:\\DATA\\MOX4ACCT.DB", 0, &record), DosOk);
  DosAccess access;
  ASSERT_EQ(DosGetAccess("C:\\DATA\\MOX4ACCT.DB", &access), DosOk);
  EXPECT_EQ(record.iPermissions, 0640);
  EXPECT_EQ(record.lOwner, access.lOwner);
  EXPECT_EQ(record.lGroup, access.lGroup);
  EXPECT_EQ(DosFindFirst("C:\\DATA\\NOTHING*.DB", 0x16, &record), DosErrorFileNotFound);
  EXPECT_EQ(DosFindFirst("C:\\NODIR\\*.*", 0x16, &record), DosErrorPathNotFound);
  EXPECT_EQ(DosFindFirst("Q:\\*.*", 0x16, &record), DosErrorInvalidDrive);
  ASSERT_EQ(DosFindFirst("C:\\DATA\\MOX4HID.DB", DosAttrHidden, &record), DosOk);
  EXPECT_EQ(record.lSize, 6);
  EXPECT_EQ(record.iAttrib, DosAttrHidden | DosAttrArchive);
  EXPECT_EQ(DosFindNext(&record), DosErrorNoMoreFiles);
  EXPECT_EQ(DosFindNext(&record), DosErrorNoMoreFiles);
}

TEST_F(DosTest, AttributesRoundTripAndReadOnlyIsEnforced) {
  WriteHostFile(C("Data/file.db"), "abc");
  uint16_t attributes = 0;
  EXPECT_EQ(DosGetAttributes("C:\\DATA\\FILE.DB", &attributes), DosOk);
  EXPECT_EQ(attributes, DosAttrArchive);  // a host file that never had any
  // 0x01, 0x21 and 0x27 include read-only and are each followed by another value, so changing the
  // attributes has to work on a read-only file. Directory 0x10 and volume 0x08 are left out, as
  // they cannot be set on a file.
  for (uint16_t value : {0x00, 0x01, 0x02, 0x04, 0x20, 0x21, 0x27, 0x06}) {
    ASSERT_EQ(DosSetAttributes("C:\\DATA\\FILE.DB", value), DosOk) << value;
    EXPECT_EQ(DosGetAttributes("c:\\data\\file.db", &attributes), DosOk);
    EXPECT_EQ(attributes, value);
  }

  // The stored form: hex text in user.DOSATTRIB, read-only as the write bit.
  ASSERT_EQ(DosSetAttributes("C:\\DATA\\FILE.DB", 0x21), DosOk);
  char text[16] = {};
  // One byte less than the buffer, because getxattr adds no terminating zero; the array was
  // cleared, so the last byte stays zero.
  ssize_t n = getxattr(C("Data/file.db").c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  // A negative result means that the host gave no such attribute, as on a file system without user
  // attributes. The text is then not checked, while the values read back above still are.
  if (n >= 0) {
    EXPECT_STREQ(text, "0x21");
  }
  struct stat st;
  ASSERT_EQ(stat(C("Data/file.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);

  // Read-only refuses writing, truncation and deletion (also for root).
  int handle = -1;
  EXPECT_EQ(DosOpen("C:\\DATA\\FILE.DB", DosAccessWrite, &handle), DosErrorAccessDenied);
  EXPECT_EQ(DosOpen("C:\\DATA\\FILE.DB", DosAccessReadWrite, &handle), DosErrorAccessDenied);
  EXPECT_EQ(DosCreate("C:\\DATA\\FILE.DB", 0, &handle), DosErrorAccessDenied);
  EXPECT_EQ(DosDelete("C:\\DATA\\FILE.DB"), DosErrorAccessDenied);
  EXPECT_EQ(DosClose(Open("C:\\DATA\\FILE.DB", DosAccessRead)), DosOk);
  EXPECT_EQ(ReadHostFile(C("Data/file.db")), "abc");
  // Read-only has to be cleared first, or the delete would be refused like the one above.
  ASSERT_EQ(DosSetAttributes("C:\\DATA\\FILE.DB", DosAttrArchive), DosOk);
  EXPECT_EQ(DosDelete("C:\\DATA\\FILE.DB"), DosOk);

  // A dot name is hidden; directories carry 0x10; the bits DOS will not set.
  WriteHostFile(C("Data/.profile"), "");
  EXPECT_EQ(DosGetAttributes("C:\\DATA\\.PROFILE", &attributes), DosOk);
  // Nothing was ever set on this file: hidden comes from the dot and archive is what a file
  // without stored attributes gets.
  EXPECT_EQ(attributes, DosAttrHidden | DosAttrArchive);
  EXPECT_EQ(DosGetAttributes("C:\\DATA", &attributes), DosOk);
  EXPECT_EQ(attributes, DosAttrDirectory);
  EXPECT_EQ(DosSetAttributes("C:\\DATA\\.PROFILE", DosAttrDirectory), DosErrorAccessDenied);
  EXPECT_EQ(DosSetAttributes("C:\\DATA\\.PROFILE", DosAttrVolume), DosErrorAccessDenied);
  // The directory bit is accepted when the name is a directory already, though it was refused for
  // a file two checks earlier.
  EXPECT_EQ(DosSetAttributes("C:\\DATA", DosAttrDirectory | DosAttrHidden), DosOk);
  EXPECT_EQ(DosGetAttributes("C:\\DATA", &attributes), DosOk);
  EXPECT_EQ(attributes, DosAttrDirectory | DosAttrHidden);
  EXPECT_EQ(DosGetAttributes("C:\\DATA\\GONE", &attributes), DosErrorFileNotFound);

  // Create gives the attributes asked for plus archive; a read-only file so
  // created is still written through its handle.
  handle = Create("C:\\DATA\\NEW.DB", DosAttrReadOnly | DosAttrHidden);
  uint32_t written = 0;
  EXPECT_EQ(DosWrite(handle, "data", 4, &written), DosOk);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(DosGetAttributes("C:\\DATA\\NEW.DB", &attributes), DosOk);
  EXPECT_EQ(attributes, DosAttrReadOnly | DosAttrHidden | DosAttrArchive);
  EXPECT_EQ(ReadHostFile(C("Data/NEW.DB")), "data");
}

TEST_F(DosTest, WritingAFileSetsItsArchiveBitAgain) {
  WriteHostFile(C("Data/a.db"), "abc");
  ASSERT_EQ(DosSetAttributes("C:\\DATA\\A.DB", 0), DosOk);
  int handle = Open("C:\\DATA\\A.DB", DosAccessRead);
  char buffer[4];
  uint32_t got = 0;
  EXPECT_EQ(DosRead(handle, buffer, 3, &got), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  // Not a value expected below, so the 0 that is checked must have been written by the call.
  uint16_t attributes = 0xFF;
  EXPECT_EQ(DosGetAttributes("C:\\DATA\\A.DB", &attributes), DosOk);
  EXPECT_EQ(attributes, 0);  // reading changes nothing
  handle = Open("C:\\DATA\\A.DB", DosAccessWrite);
  // The new byte replaces an old one and the file does not grow, so the archive bit must follow
  // from the write itself and not from a change of size.
  uint32_t written = 0;
  EXPECT_EQ(DosWrite(handle, "x", 1, &written), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(DosGetAttributes("C:\\DATA\\A.DB", &attributes), DosOk);
  EXPECT_EQ(attributes, DosAttrArchive);
}

// Sets TZ for the life of the object.
// A directory that cannot be read is an error of the search, never "no
// files": here one its user may pass through but not list.
// A name without wildcards is looked up by its own spellings, not by going
// through the whole directory: it must find what the general match finds.
TEST_F(DosTest, ASearchForOneNameFindsWhatTheWildcardSearchFinds) {
  for (const char* name : {"Mox4Twin.db", "MOX4TWIN.DB", "mox4twin.dbx", "mox4twin", "mox4twin.", "mox4hid.db"}) {
    WriteHostFile(C(std::string("T/") + name), "x");
  }
  ASSERT_EQ(DosSetAttributes("C:\\T\\MOX4HID.DB", DosAttrHidden), DosOk);
  using Names = std::vector<std::string>;
  struct Case {
    const char* pExact;
    const char* pWildcard;  // matches the same names by the general rule
    uint16_t iMask;
    size_t iCount;
  };
  const Case cases[] = {
      {"C:\\T\\MOX4TWIN.DB", "C:\\T\\MOX4TWI?.DB", 0, 2},
      {"C:\\T\\mox4twin.DBX", "C:\\T\\MOX4TWIN.D?X", 0, 1},
      {"C:\\T\\MOX4TWIN", "C:\\T\\MOX4TWI?", 0, 1},
      {"C:\\T\\MOX4HID.DB", "C:\\T\\MOX4HI?.DB", 0, 0},
      {"C:\\T\\MOX4HID.DB", "C:\\T\\MOX4HI?.DB", DosAttrHidden, 1},
      {"C:\\T\\NONE.DB", "C:\\T\\NON?.DB", 0, 0},
  };
  for (const Case& c : cases) {
    Names exact = Find(c.pExact, c.iMask);
    EXPECT_EQ(exact, Find(c.pWildcard, c.iMask)) << c.pExact;
    EXPECT_EQ(exact.size(), c.iCount) << c.pExact;
  }
  // A name ending in a dot also takes the name without an extension.
  EXPECT_EQ(Find("C:\\T\\MOX4TWIN.", 0).size(), 2u);
  DosFindRecord record;
  EXPECT_EQ(DosFindFirst("C:\\T\\NONE.DB", 0, &record), DosErrorFileNotFound);
}

TEST_F(DosTest, ASearchOfADirectoryThatCannotBeReadFails) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  fs::create_directories(C("Data/Locked"));
  WriteHostFile(C("Data/Locked/MOX4A.DB"), "x");
  pid_t child = fork();
  if (child == 0) {
    // The child lists as the unprivileged user nobody, who may enter the
    // test's folders but not read the locked one.
    constexpr uid_t Nobody = 65534;
    if (chmod(root_.c_str(), 0755) != 0 || chmod(C("Data/Locked").c_str(), 0711) != 0 ||
        setresgid(Nobody, Nobody, Nobody) != 0 || setresuid(Nobody, Nobody, Nobody) != 0) {
      _exit(10);
    }
    DosFindRecord record;
    int first = DosFindFirst("C:\\DATA\\LOCKED\\*.*", 0, &record);
    int exact = DosFindFirst("C:\\DATA\\Locked\\MOX4A.DB", 0, &record);
    _exit(first == DosErrorAccessDenied && exact == DosErrorAccessDenied ? 0 : 20 + first);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no user to switch to; 20 + the search's answer otherwise";
}

// Sets TZ for the life of the object.
class ZoneSetting {
 public:
  // Remembers the old zone before setting the new one. The text is copied because the pointer from
  // getenv may no longer hold once setenv has run.
  explicit ZoneSetting(const char* zone) {
    const char* old = std::getenv("TZ");
    bHad_ = old != nullptr;
    if (bHad_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // No TZ at all and an empty TZ mean different zones to the C library, so a variable that was not
  // set before is removed rather than set to "". Objects must end in the reverse order of their
  // making, as locals do, for the first zone to return.
  ~ZoneSetting() {
    if (bHad_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool bHad_ = false;
  std::string old_;
};

// Packs the day in 5 bits, the month in 4 and the years since 1980 above them. 15 July 2024 gives
// 44 * 512 + 7 * 32 + 15 = 22767.
constexpr uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
}
// Seconds are halved to fit 5 bits, so 13:45:31 and 13:45:30 both give 13 * 2048 + 45 * 32 + 15 =
// 28079.
constexpr uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
}

TEST_F(DosTest, DatesAndTimesAreLocalTimeInTwoSecondSteps) {
  ZoneSetting zone("Europe/Berlin");
  struct Case {
    int64_t lSeconds;  // an instant
    uint16_t iDate, iTime;
    int64_t lBack;  // the instant the DOS date and time stand for
  };
  // Berlin is one hour ahead of UTC in winter and two in summer. The instants 1711846799 and
  // 1711846800 are one second apart, yet their local times are 01:59:59 and 03:00:00, so a fixed
  // offset would fail one of the rows.
  const Case cases[] = {
      {1721043931, DosDate(2024, 7, 15), DosTime(13, 45, 31), 1721043930},   // summer, odd second
      {1704891600, DosDate(2024, 1, 10), DosTime(14, 0, 0), 1704891600},     // winter
      {1711846799, DosDate(2024, 3, 31), DosTime(1, 59, 58), 1711846798},    // just before the change
      {1711846800, DosDate(2024, 3, 31), DosTime(3, 0, 0), 1711846800},      // just after it
      {315532800, DosDate(1980, 1, 1), DosTime(1, 0, 0), 315532800},
  };
  for (const Case& c : cases) {
    uint16_t date = 0, time = 0;
    DosPackDateTime(c.lSeconds, &date, &time);
    EXPECT_EQ(date, c.iDate) << c.lSeconds;
    EXPECT_EQ(time, c.iTime) << c.lSeconds;
    EXPECT_EQ(DosUnpackDateTime(date, time), c.lBack) << c.lSeconds;
  }

  // Set through a handle, kept after close, read back by handle, find and status.
  WriteHostFile(C("Data/t.db"), "t");
  int handle = Open("C:\\DATA\\T.DB", DosAccessWrite);
  // The odd second is given on purpose; 30 is what has to come back from all three ways of asking.
  EXPECT_EQ(DosSetFileTime(handle, DosDate(2024, 7, 15), DosTime(13, 45, 31)), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  handle = Open("C:\\DATA\\T.DB", DosAccessRead);
  uint16_t date = 0, time = 0;
  EXPECT_EQ(DosGetFileTime(handle, &date, &time), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(date, DosDate(2024, 7, 15));
  EXPECT_EQ(time, DosTime(13, 45, 30));
  DosFindRecord record;
  ASSERT_EQ(DosFindFirst("C:\\DATA\\T.DB", 0, &record), DosOk);
  EXPECT_EQ(record.iDate, date);
  EXPECT_EQ(record.iTime, time);
  DosFileInfo info;
  ASSERT_EQ(DosGetFileStatus("C:\\DATA\\T.DB", &info), DosOk);
  EXPECT_EQ(info.lModified, 1721043930);

  // The same DOS time under another zone is another instant.
  ZoneSetting utc("UTC");
  // 13:45:30 in UTC comes two hours after 13:45:30 in Berlin's summer, which moves the instant by
  // 2 * 3600 seconds.
  EXPECT_EQ(DosUnpackDateTime(DosDate(2024, 7, 15), DosTime(13, 45, 30)), 1721043930 + 2 * 3600);
}

// With TZ unset the zone is the machine's; every DOS date (the impossible
// ones too) converts to the instant the C library gives for it.
TEST_F(DosTest, DatesConvertAsTheLibraryDoesWithNoZoneSet) {
  const char* old = std::getenv("TZ");
  std::string had = old != nullptr ? old : "";
  unsetenv("TZ");
  tzset();
  std::vector<int64_t> expected;
  auto timeOf = [](uint32_t date) { return static_cast<uint16_t>(((date * 7) % 24) * 2048 + ((date * 13) % 60) * 32 + date % 30); };
  for (uint32_t date = 0; date <= 0xFFFF; ++date) {
    struct tm local {};
    local.tm_year = static_cast<int>(date >> 9) + 80;
    local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    local.tm_mday = static_cast<int>(date & 0x1F);
    uint16_t time = timeOf(date);
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;
    expected.push_back(static_cast<int64_t>(mktime(&local)));
  }
  int wrong = 0;
  for (uint32_t date = 0; date <= 0xFFFF; ++date) {
    if (DosUnpackDateTime(static_cast<uint16_t>(date), timeOf(date)) != expected[date] && ++wrong < 5) {
      ADD_FAILURE() << "date " << date;
    }
  }
  EXPECT_EQ(wrong, 0);
  if (old != nullptr) setenv("TZ", had.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(DosTest, AFullDisketteTakesExactlyItsCapacityThenReportsFull) {
  DosDiskSpace space;
  // Drives are counted from 1 here, so 1 is A:.
  ASSERT_EQ(DosGetFreeSpace(1, &space), DosOk);
  EXPECT_EQ(space.iBytesPerSector, 512);
  EXPECT_EQ(space.iSectorsPerCluster, 1);
  EXPECT_EQ(space.iAvailableClusters, 2847);
  EXPECT_EQ(space.iTotalClusters, 2847);

  int handle = Create("A:\\KOP4BACK.@@@");
  // The size does not divide the capacity: 47 blocks make 1443840 bytes, the 48th finds room for
  // 13824, and the 49th for none. That gives the one short write and then the error.
  std::string block(30720, 'b');
  int64_t total = 0;
  uint32_t written = 0;
  int shortWrites = 0;
  for (;;) {
    // A write that fits in part is DosOk with a smaller count; DosErrorDiskFull comes only when
    // not one byte fits.
    int result = DosWrite(handle, block.data(), static_cast<uint32_t>(block.size()), &written);
    if (result != DosOk) {
      EXPECT_EQ(result, DosErrorDiskFull);
      EXPECT_EQ(written, 0u);
      break;
    }
    total += written;
    if (written < block.size()) ++shortWrites;
    // Ends the loop if the capacity is not kept to, which would otherwise go on until the host's
    // disk is full.
    ASSERT_LT(total, 2 * DisketteBytes);
  }
  EXPECT_EQ(total, DisketteBytes);
  EXPECT_EQ(shortWrites, 1);
  ASSERT_EQ(DosGetFreeSpace(1, &space), DosOk);
  EXPECT_EQ(space.iAvailableClusters, 0);
  int64_t freeBytes = -1;
  EXPECT_EQ(DosGetFreeBytes("A:\\", &freeBytes), DosOk);
  EXPECT_EQ(freeBytes, 0);

  // Rewriting the header in place needs no room.
  uint32_t position = 1;
  EXPECT_EQ(DosSeek(handle, 0, DosSeekStart, &position), DosOk);
  EXPECT_EQ(position, 0u);
  // Only growth is charged, and these 78 bytes lie inside the file, so the write succeeds on a
  // drive with 0 bytes free.
  EXPECT_EQ(DosWrite(handle, block.data(), 78, &written), DosOk);
  EXPECT_EQ(written, 78u);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(A("KOP4BACK.@@@"))), DisketteBytes);

  // Another diskette: the directory's contents change.
  fs::rename(A("KOP4BACK.@@@"), root_ / "disk1");
  EXPECT_EQ(DosGetFreeBytes("A:\\", &freeBytes), DosOk);
  EXPECT_EQ(freeBytes, DisketteBytes);

  // Files in folders count at any depth; what a link leads to does not.
  WriteHostFile(A("SUB/ONE.DAT"), std::string(1000, 'x'));
  WriteHostFile(A("SUB/DEEP/TWO.DAT"), std::string(24, 'y'));
  // The file behind this link is as large as the whole diskette, so counting it would leave no
  // room at all instead of DisketteBytes - 1024.
  fs::create_symlink(root_ / "disk1", A("LINK.DAT"));
  fs::create_directory_symlink(root_ / "c", A("LINKDIR"));
  EXPECT_EQ(DosGetFreeBytes("A:\\", &freeBytes), DosOk);
  EXPECT_EQ(freeBytes, DisketteBytes - 1024);
}

// Writes are gathered, yet every question sees them, and a diskette is
// still full at exactly its capacity with several files held at once.
TEST_F(DosTest, HeldWritesAreSeenByEveryQuestionAndFullStaysExact) {
  int h = Create("C:\\DATA\\HELD.DB");
  std::string piece(1000, 'h');
  uint32_t written = 0;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(DosWrite(h, piece.data(), 1000, &written), DosOk);
  // Asked of the host directly, because a question through the DOS layer would hand the held bytes
  // over first and hide that they were held.
  EXPECT_EQ(fs::file_size(C("Data/HELD.DB")), 0u);  // held
  DosFileInfo info;
  ASSERT_EQ(DosGetFileStatus("C:\\DATA\\held.db", &info), DosOk);
  EXPECT_EQ(info.lSize, 10000);
  // Something must be held anew before each kind of question, since the one before has just
  // flushed. The sizes run 10000, 10500 and then 10504 with "tail".
  ASSERT_EQ(DosWrite(h, piece.data(), 500, &written), DosOk);
  DosFindRecord found;
  ASSERT_EQ(DosFindFirst("C:\\DATA\\HELD.*", 0, &found), DosOk);
  EXPECT_EQ(found.lSize, 10500);
  ASSERT_EQ(DosWrite(h, "tail", 4, &written), DosOk);
  int reader = Open("C:\\DATA\\HELD.DB", DosAccessRead);
  char last[8] = {};
  uint32_t got = 0;
  // Measured from the end: a reader that did not see the writer's last 4 bytes would land inside
  // the h's.
  ASSERT_EQ(DosSeek(reader, -4, DosSeekEnd, nullptr), DosOk);
  ASSERT_EQ(DosRead(reader, last, sizeof last, &got), DosOk);
  EXPECT_EQ(std::string(last, got), "tail");
  EXPECT_EQ(DosClose(reader), DosOk);
  // Read back through the writing handle, then a date that the held bytes
  // must not overwrite.
  ASSERT_EQ(DosWrite(h, "more", 4, &written), DosOk);
  // "more" went to 10504, so the 8 bytes from 10500 on join text already on the host with text
  // that was held. The handle then stands at 10508, where "end" is written.
  ASSERT_EQ(DosSeek(h, 10500, DosSeekStart, nullptr), DosOk);
  ASSERT_EQ(DosRead(h, last, sizeof last, &got), DosOk);
  EXPECT_EQ(std::string(last, got), "tailmore");
  ASSERT_EQ(DosWrite(h, "end", 3, &written), DosOk);
  uint16_t date = (2001 - 1980) * 512 + 2 * 32 + 3, time = 4 * 2048;
  ASSERT_EQ(DosSetFileTime(h, date, time), DosOk);
  EXPECT_EQ(DosClose(h), DosOk);
  // 10000 + 500 + 4 + 4 + 3 bytes.
  EXPECT_EQ(fs::file_size(C("Data/HELD.DB")), 10511u);
  ASSERT_EQ(DosGetFileStatus("C:\\DATA\\HELD.DB", &info), DosOk);
  EXPECT_EQ(info.lModified, DosUnpackDateTime(date, time));

  int first = Create("A:\\ONE.DAT");
  int second = Create("A:\\TWO.DAT");
  std::string block(10000, 'a');
  // Takes 1000000 bytes of the diskette and leaves the handle open, so the second file's limit has
  // to count bytes of the first that may not have reached the host yet.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(DosWrite(first, block.data(), 10000, &written), DosOk);
  int64_t total = 0;
  int shortWrites = 0;
  // 457664 bytes are left: 65 writes of 7000 make 455000, the next takes 2664 and is the short
  // one, and the one after it fails and ends the loop.
  while (DosWrite(second, block.data(), 7000, &written) == DosOk) {
    total += written;
    if (written < 7000) ++shortWrites;
    ASSERT_LT(total, DisketteBytes);
  }
  EXPECT_EQ(total, DisketteBytes - 1000000);
  EXPECT_EQ(shortWrites, 1);
  int64_t freeBytes = -1;
  EXPECT_EQ(DosGetFreeBytes("A:\\", &freeBytes), DosOk);
  EXPECT_EQ(freeBytes, 0);
  EXPECT_EQ(DosClose(first), DosOk);
  EXPECT_EQ(DosClose(second), DosOk);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(A("TWO.DAT"))), DisketteBytes - 1000000);
}

// A host write that fails after the bytes were taken is not lost: the
// commit (or the close) that hands them over reports it.
TEST_F(DosTest, AFailedFlushOfHeldWritesIsReported) {
  // The limit and the ignored signal are set in a child so that they end with it. There is no
  // exec, so the child still has the drive table from SetUp.
  pid_t pid = fork();
  if (pid == 0) {
    // The default action on passing the file size limit is to end the process; ignored, the host
    // write fails with an error that can be reported.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    int h = -1, code = 0;
    std::string block(10000, 'x');
    uint32_t written = 0;
    if (DosCreate("C:\\DATA\\BIG.DB", 0, &h) != DosOk) _exit(10);
    // 100000 bytes against a limit of 65536: each write is accepted because the bytes are only
    // gathered, and the trouble shows when they are handed over.
    for (int i = 0; i < 10; ++i) {
      if (DosWrite(h, block.data(), 10000, &written) != DosOk || written != 10000) _exit(11);
    }
    code = DosCommit(h);
    if (code != DosErrorWriteFault) _exit(12);
    // The results are not looked at, as some of these writes may fail at once. What counts is that
    // the close reports what could not be written.
    for (int i = 0; i < 10; ++i) DosWrite(h, block.data(), 10000, &written);
    code = DosClose(h);
    // The exit code names the step that went wrong, 10 to 13, since a gtest failure in the child
    // would not reach the parent.
    _exit(code == DosErrorWriteFault || code == DosErrorDiskFull ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DosTest, HandlesSeekReadAndWrite) {
  int handle = Create("C:\\DATA\\H.DB");
  EXPECT_EQ(handle, DosFirstHandle);
  uint32_t count = 0;
  EXPECT_EQ(DosWrite(handle, "0123456789", 10, &count), DosOk);
  uint32_t position = 0;
  struct Seek {
    int32_t iOffset;
    int iOrigin;
    int iResult;
    uint32_t iPosition;  // afterwards
  };
  // The rows build on each other: 10 at the end, 10 - 4 = 6, then 2 from the start. 2 - 3 and 10 -
  // 11 fall before the start and 3 is no origin; these fail and leave the position at 2.
  const Seek seeks[] = {
      {0, DosSeekEnd, DosOk, 10},       {-4, DosSeekCurrent, DosOk, 6}, {2, DosSeekStart, DosOk, 2},
      {-3, DosSeekCurrent, DosErrorSeek, 2}, {-11, DosSeekEnd, DosErrorSeek, 2}, {0, 3, DosErrorInvalidFunction, 2},
  };
  for (const Seek& s : seeks) {
    EXPECT_EQ(DosSeek(handle, s.iOffset, s.iOrigin, &position), s.iResult) << s.iOffset << "/" << s.iOrigin;
    // A move by 0 from the current position serves to ask for it, so a failed seek is checked by
    // the handle and not by what it left in position.
    EXPECT_EQ(DosSeek(handle, 0, DosSeekCurrent, &position), DosOk);
    EXPECT_EQ(position, s.iPosition) << s.iOffset << "/" << s.iOrigin;
  }
  char buffer[16] = {};
  EXPECT_EQ(DosRead(handle, buffer, 16, &count), DosOk);
  EXPECT_EQ(std::string(buffer, count), "23456789");
  EXPECT_EQ(DosRead(handle, buffer, 16, &count), DosOk);
  // The end of the file is no error: DosOk with a count of 0.
  EXPECT_EQ(count, 0u);
  // A write of no bytes sets the length to the position, as DOS does.
  EXPECT_EQ(DosSeek(handle, 4, DosSeekStart, &position), DosOk);
  // The position is 4, so the ten digits are cut to "0123".
  EXPECT_EQ(DosWrite(handle, "", 0, &count), DosOk);
  EXPECT_EQ(DosCommit(handle), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(ReadHostFile(C("Data/H.DB")), "0123");

  EXPECT_EQ(DosClose(handle), DosErrorInvalidHandle);
  EXPECT_EQ(DosRead(99, buffer, 1, &count), DosErrorInvalidHandle);
  EXPECT_EQ(DosWrite(2, "x", 1, &count), DosErrorInvalidHandle);
  handle = Open("C:\\DATA\\H.DB", DosAccessRead);
  EXPECT_EQ(DosWrite(handle, "x", 1, &count), DosErrorAccessDenied);
  EXPECT_EQ(DosClose(handle), DosOk);
  handle = Open("C:\\DATA\\H.DB", DosAccessWrite);
  EXPECT_EQ(DosRead(handle, buffer, 1, &count), DosErrorAccessDenied);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(DosOpen("C:\\DATA\\H.DB", 3, &handle), DosErrorInvalidAccess);

  // A set, so that a handle given out twice would show as a smaller count. The handles stay open
  // for the two refusals below, and TearDown closes them.
  std::set<int> handles;
  for (int i = 0; i < DosMaxOpenFiles; ++i) handles.insert(Open("C:\\DATA\\H.DB", DosAccessRead));
  EXPECT_EQ(handles.size(), static_cast<size_t>(DosMaxOpenFiles));
  EXPECT_EQ(DosOpen("C:\\DATA\\H.DB", DosAccessRead, &handle), DosErrorTooManyOpenFiles);
  EXPECT_EQ(DosCreate("C:\\DATA\\I.DB", 0, &handle), DosErrorTooManyOpenFiles);
  // The refusal for want of a handle must come before the host file is made, or an empty file
  // would be left behind.
  EXPECT_FALSE(fs::exists(C("Data/I.DB")));
}

// Flushing a name: only a file that is there has one to flush.
TEST_F(DosTest, TheNameOfAFileIsFlushedOnItsOwn) {
  WriteHostFile(C("Data/Set.dat"), "set");
  const struct {
    const char* sPath;
    int iResult;
  } cases[] = {
      {"C:\\DATA\\SET.DAT", DosOk},
      {"C:\\DATA\\GONE.DAT", DosErrorFileNotFound},
      {"C:\\NOWHERE\\SET.DAT", DosErrorPathNotFound},
      {"C:\\DATA", DosErrorAccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(DosCommitName(c.sPath), c.iResult) << c.sPath;
  std::string error;
  // DosCommitName counts as a commit for the fault rules. The rule fires on the first call only,
  // so the second succeeds.
  ASSERT_TRUE(DosSetFaults("commit:1:fail", error)) << error;
  EXPECT_EQ(DosCommitName("C:\\DATA\\SET.DAT"), DosErrorWriteFault);
  EXPECT_EQ(DosCommitName("C:\\DATA\\SET.DAT"), DosOk);
  EXPECT_EQ(ReadHostFile(C("Data/Set.dat")), "set");
}

// Reads are served from what was read ahead, and never show what a plain
// host read at that moment would not.
TEST_F(DosTest, ReadAheadServesExactlyWhatTheFileHolds) {
  std::string content(700000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  WriteHostFile(C("Data/R.DB"), content);
  std::vector<char> buffer(40000);
  uint32_t got = 0;
  auto ReadAt = [&](int handle, uint32_t count) {
    EXPECT_EQ(DosRead(handle, buffer.data(), count, &got), DosOk);
    return std::string(buffer.data(), got);
  };
  // Another program writing into the file.
  auto HostWrite = [&](const char* text, off_t at) {
    int fd = open(C("Data/R.DB").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, text, std::strlen(text), at), static_cast<ssize_t>(std::strlen(text)));
    close(fd);
  };

  // In order, in pieces that cross the buffer's edges, to the end and past it.
  int h = Open("C:\\DATA\\R.DB", DosAccessRead);
  std::string all;
  while (true) {
    std::string piece = ReadAt(h, 30000);
    if (piece.empty()) break;
    all += piece;
  }
  EXPECT_TRUE(all == content);
  EXPECT_EQ(ReadAt(h, 10), "");
  // A seek back.
  ASSERT_EQ(DosSeek(h, 262140, DosSeekStart, nullptr), DosOk);
  EXPECT_EQ(ReadAt(h, 8), content.substr(262140, 8));

  // Another handle writing (its bytes held) and appending between reads.
  int w = Open("C:\\DATA\\R.DB", DosAccessReadWrite);
  ASSERT_EQ(DosSeek(h, 0, DosSeekStart, nullptr), DosOk);
  EXPECT_EQ(ReadAt(h, 100), content.substr(0, 100));
  uint32_t written = 0;
  ASSERT_EQ(DosSeek(w, 200, DosSeekStart, nullptr), DosOk);
  ASSERT_EQ(DosWrite(w, "CHANGED", 7, &written), DosOk);
  std::string expected = content.substr(100, 200);
  expected.replace(100, 7, "CHANGED");
  EXPECT_EQ(ReadAt(h, 200), expected);
  ASSERT_EQ(DosSeek(h, 0, DosSeekEnd, nullptr), DosOk);
  EXPECT_EQ(ReadAt(h, 10), "");
  ASSERT_EQ(DosSeek(w, 0, DosSeekEnd, nullptr), DosOk);
  ASSERT_EQ(DosWrite(w, "MORE", 4, &written), DosOk);
  EXPECT_EQ(ReadAt(h, 10), "MORE");

  // A write through the reading handle itself, then a seek back over it.
  EXPECT_EQ(ReadAt(w, 0), "");
  ASSERT_EQ(DosSeek(w, 1000, DosSeekStart, nullptr), DosOk);
  EXPECT_EQ(ReadAt(w, 10), content.substr(1000, 10));
  ASSERT_EQ(DosWrite(w, "OWN", 3, &written), DosOk);
  ASSERT_EQ(DosSeek(w, 1000, DosSeekStart, nullptr), DosOk);
  EXPECT_EQ(ReadAt(w, 16), content.substr(1000, 10) + "OWN" + content.substr(1013, 3));

  // Another program changing the file: a question about it shows the change.
  EXPECT_EQ(ReadAt(h, 0), "");
  ASSERT_EQ(DosSeek(h, 5000, DosSeekStart, nullptr), DosOk);
  EXPECT_EQ(ReadAt(h, 10), content.substr(5000, 10));
  HostWrite("HOST", 5010);
  DosFileInfo info;
  ASSERT_EQ(DosGetFileStatus("C:\\DATA\\R.DB", &info), DosOk);
  EXPECT_EQ(ReadAt(h, 6), "HOST" + content.substr(5014, 2));
  HostWrite("SEEK", 5016);
  ASSERT_EQ(DosSeek(h, 0, DosSeekCurrent, nullptr), DosOk);
  EXPECT_EQ(ReadAt(h, 4), "SEEK");
  EXPECT_EQ(DosClose(w), DosOk);
  EXPECT_EQ(DosClose(h), DosOk);

  // A fault at the Nth DOS read, whether or not that read reached the host:
  // the read fails whole and the next goes on where the last one ended.
  std::string error;
  ASSERT_TRUE(DosSetFaults("read:3:fail=30", error)) << error;
  h = Open("C:\\DATA\\R.DB", DosAccessRead);
  ASSERT_EQ(DosSeek(h, 300000, DosSeekStart, nullptr), DosOk);
  std::string read;
  for (int i = 1; i <= 4; ++i) {
    int result = DosRead(h, buffer.data(), 1000, &got);
    EXPECT_EQ(result, i == 3 ? 30 : DosOk) << i;
    read.append(buffer.data(), result == DosOk ? got : 0);
  }
  EXPECT_TRUE(read == content.substr(300000, 3000));
  EXPECT_EQ(DosClose(h), DosOk);
  DosClearFaults();

  // A read just after a seek that moved the handle is made as asked, not
  // read ahead (a reader that skips would throw most of it away): bytes
  // another program writes right behind it are what the next read gets.
  h = Open("C:\\DATA\\R.DB", DosAccessRead);
  EXPECT_EQ(ReadAt(h, 10), content.substr(0, 10));
  ASSERT_EQ(DosSeek(h, 400000, DosSeekCurrent, nullptr), DosOk);
  EXPECT_EQ(ReadAt(h, 10), content.substr(400010, 10));
  HostWrite("SKIP", 400020);
  EXPECT_EQ(ReadAt(h, 10), "SKIP" + content.substr(400024, 6));
  EXPECT_EQ(DosClose(h), DosOk);

  // A slot keeps its buffer for the next file opened in it: that file reads
  // as itself, from its first byte, also where it is shorter.
  WriteHostFile(C("Data/S.DB"), "short file");
  int first = Open("C:\\DATA\\R.DB", DosAccessRead);
  EXPECT_EQ(ReadAt(first, 20), content.substr(0, 20));
  EXPECT_EQ(DosClose(first), DosOk);
  int second = Open("C:\\DATA\\S.DB", DosAccessRead);
  EXPECT_EQ(second, first);
  EXPECT_EQ(ReadAt(second, 20), "short file");
  EXPECT_EQ(ReadAt(second, 20), "");
  EXPECT_EQ(DosClose(second), DosOk);
}

// A rename's target lies in the source's directory, below, above or beside
// it; on a diskette a linked folder stays no way through for the target.
TEST_F(DosTest, RenamesFindTheTargetsDirectoryWhereverItIs) {
  WriteHostFile(C("Data/one.txt"), "1");
  WriteHostFile(C("Data/Sub/keep.txt"), "old");
  fs::create_directories(C("Other"));
  EXPECT_EQ(DosRename("C:\\DATA\\ONE.TXT", "C:\\data\\sub\\Two.txt"), DosOk);
  EXPECT_EQ(DosRename("C:\\DATA\\SUB\\TWO.TXT", "C:\\OTHER\\three.TXT"), DosOk);
  EXPECT_EQ(DosRename("C:\\OTHER\\THREE.TXT", "C:\\Four.txt"), DosOk);
  EXPECT_EQ(DosRename("C:\\FOUR.TXT", "C:\\DATA\\FIVE.TXT"), DosOk);
  EXPECT_EQ(DosRename("C:\\DATA\\FIVE.TXT", "C:\\DATA\\NOWHERE\\SIX.TXT"), DosErrorPathNotFound);
  EXPECT_EQ(DosReplace("C:\\DATA\\FIVE.TXT", "C:\\DATA\\SUB\\KEEP.TXT"), DosOk);
  // The "1" has gone from Data through Sub, Other and the root back to Data and now lies under the
  // old spelling keep.txt, so each step moved the same file.
  EXPECT_EQ(ReadHostFile(C("Data/Sub/keep.txt")), "1");
  // With mask 0 the folder Sub is not listed, so an empty result means that no file is left over
  // here.
  EXPECT_TRUE(Find("C:\\DATA\\*.*", 0).empty());
  EXPECT_EQ(Find("C:\\DATA\\SUB\\*.*", 0), std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(Find("C:\\OTHER\\*.*", 0).empty());

  WriteHostFile(A("REAL/F.TXT"), "f");
  // The link leads to a folder on the same diskette, so the refusals come from the link itself and
  // not from leaving the drive.
  fs::create_directory_symlink(A("REAL"), A("LINKDIR"));
  EXPECT_EQ(DosRename("A:\\REAL\\F.TXT", "A:\\LINKDIR\\G.TXT"), DosErrorPathNotFound);
  EXPECT_EQ(DosReplace("A:\\REAL\\F.TXT", "A:\\linkdir\\G.TXT"), DosErrorPathNotFound);
  EXPECT_EQ(DosRename("A:\\REAL\\F.TXT", "A:\\real\\G.TXT"), DosOk);
  EXPECT_EQ(ReadHostFile(A("REAL/G.TXT")), "f");
}

TEST_F(DosTest, DirectoriesRenameAndStatus) {
  EXPECT_EQ(DosMakeDirectory("C:\\SAVE"), DosOk);
  EXPECT_TRUE(fs::is_directory(C("SAVE")));
  EXPECT_EQ(DosMakeDirectory("C:\\save"), DosErrorAccessDenied);
  EXPECT_EQ(DosMakeDirectory("C:\\"), DosErrorAccessDenied);
  EXPECT_EQ(DosMakeDirectory("C:\\NO\\SUB"), DosErrorPathNotFound);
  WriteHostFile(C("SAVE/f.txt"), "f");
  EXPECT_EQ(DosRemoveDirectory("C:\\SAVE"), DosErrorAccessDenied);  // not empty
  EXPECT_EQ(DosRemoveDirectory("C:\\"), DosErrorAccessDenied);
  EXPECT_EQ(DosRemoveDirectory("C:\\NOWHERE"), DosErrorPathNotFound);
  EXPECT_EQ(DosRemoveDirectory("C:\\SAVE\\F.TXT"), DosErrorPathNotFound);

  EXPECT_EQ(DosRename("C:\\SAVE\\F.TXT", "C:\\SAVE\\G.TXT"), DosOk);
  // The target name already exists, as another spelling of the source itself, and this must not
  // count as a file in the way; h.txt below is a different file and does.
  EXPECT_EQ(DosRename("C:\\SAVE\\g.txt", "C:\\SAVE\\G.txt"), DosOk);  // a change of case
  EXPECT_TRUE(fs::exists(C("SAVE/G.txt")));
  WriteHostFile(C("SAVE/h.txt"), "h");
  EXPECT_EQ(DosRename("C:\\SAVE\\H.TXT", "C:\\SAVE\\G.TXT"), DosErrorAccessDenied);
  EXPECT_EQ(DosRename("C:\\SAVE\\H.TXT", "A:\\H.TXT"), DosErrorNotSameDevice);
  EXPECT_EQ(DosRename("C:\\SAVE\\NONE.TXT", "C:\\SAVE\\X.TXT"), DosErrorFileNotFound);
  EXPECT_EQ(ReadHostFile(C("SAVE/G.txt")), "f");
  EXPECT_EQ(DosDelete("C:\\SAVE\\G.TXT"), DosOk);
  EXPECT_EQ(DosDelete("C:\\SAVE\\G.TXT"), DosErrorFileNotFound);
  EXPECT_EQ(DosDelete("C:\\SAVE"), DosErrorAccessDenied);

  // Replace: one step, the old spelling kept, read-only targets too.
  ASSERT_EQ(DosSetAttributes("C:\\SAVE\\H.TXT", DosAttrReadOnly), DosOk);
  WriteHostFile(C("SAVE/new.tmp"), "new");
  EXPECT_EQ(DosReplace("C:\\SAVE\\NEW.TMP", "C:\\SAVE\\H.TXT"), DosOk);
  EXPECT_EQ(ReadHostFile(C("SAVE/h.txt")), "new");
  EXPECT_FALSE(fs::exists(C("SAVE/new.tmp")));
  WriteHostFile(C("SAVE/new.tmp"), "fresh");
  // With no file under the target name the replace acts as a rename, and the name is spelled as
  // given.
  EXPECT_EQ(DosReplace("C:\\SAVE\\NEW.TMP", "C:\\SAVE\\FRESH.TXT"), DosOk);
  EXPECT_EQ(ReadHostFile(C("SAVE/FRESH.TXT")), "fresh");
  EXPECT_EQ(DosReplace("C:\\SAVE\\FRESH.TXT", "C:\\SAVE"), DosErrorAccessDenied);
  EXPECT_EQ(DosReplace("C:\\SAVE\\FRESH.TXT", "A:\\FRESH.TXT"), DosErrorNotSameDevice);
  EXPECT_EQ(DosReplace("C:\\SAVE\\NONE.TMP", "C:\\SAVE\\H.TXT"), DosErrorFileNotFound);
  EXPECT_EQ(ReadHostFile(C("SAVE/h.txt")), "new");
  EXPECT_EQ(DosDelete("C:\\SAVE\\FRESH.TXT"), DosOk);
  // Succeeds without clearing any attribute, so the read-only bit of the file that was replaced
  // did not pass to the new one.
  EXPECT_EQ(DosDelete("C:\\SAVE\\H.TXT"), DosOk);
  EXPECT_EQ(DosRemoveDirectory("C:\\SAVE\\"), DosOk);

  struct Case {
    std::string sPath;
    DosFileKind eKind;
    int64_t lSize;
    int iDrive;
  };
  WriteHostFile(A("DISK.DAT"), "12345");
  // iDrive counts from 0, A: being 0 and C: being 2, unlike the number given to DosGetFreeSpace.
  const Case cases[] = {
      {"A:\\disk.dat", DosFileKind::Regular, 5, 0},
      {"C:\\DATA\\", DosFileKind::Directory, 0, 2},
      {"C:", DosFileKind::Directory, 0, 2},
      {"/dev/null", DosFileKind::CharacterDevice, 0, 2},
  };
  for (const Case& c : cases) {
    DosFileInfo info;
    ASSERT_EQ(DosGetFileStatus(c.sPath.c_str(), &info), DosOk) << c.sPath;
    EXPECT_EQ(info.eKind, c.eKind) << c.sPath;
    EXPECT_EQ(info.lSize, c.lSize) << c.sPath;
    EXPECT_EQ(info.iDrive, c.iDrive) << c.sPath;
  }
  DosFileInfo info;
  EXPECT_EQ(DosGetFileStatus("C:\\NONE", &info), DosErrorFileNotFound);
  // The drive is refused before the space is measured, so the null pointer is not written through.
  EXPECT_EQ(DosGetFreeSpace(5, nullptr), DosErrorInvalidDrive);
  DosDiskSpace space;
  EXPECT_EQ(DosGetFreeSpace(3, &space), DosOk);
  // The counts stop at 65535 clusters of 64 sectors, and 65535 * 64 * 512 = 2147450880 stays just
  // below 0x80000000, so a caller's signed 32-bit product cannot turn negative.
  uint32_t product = uint32_t{space.iAvailableClusters} * space.iSectorsPerCluster * space.iBytesPerSector;
  EXPECT_LT(product, 0x80000000u);
}

TEST_F(DosTest, TheFaultSwitchFailsTheChosenCall) {
  WriteHostFile(C("Data/f.db"), std::string(100, 'f'));
  std::string error;
  // Each kind of call has its own count: the open in the next line is number 1 and the one after
  // it is number 2.
  ASSERT_TRUE(DosSetFaults("open:2:fail; read:2:fail=30; close:1:fail; create:1:fail=5", error)) << error;
  int handle = Open("C:\\DATA\\F.DB", DosAccessRead);
  int second = -1;
  EXPECT_EQ(DosOpen("C:\\DATA\\F.DB", DosAccessRead, &second), DosErrorFileNotFound);
  char buffer[10];
  uint32_t count = 0;
  EXPECT_EQ(DosRead(handle, buffer, 10, &count), DosOk);
  EXPECT_EQ(DosRead(handle, buffer, 10, &count), 30);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DosRead(handle, buffer, 10, &count), DosOk);
  EXPECT_EQ(DosClose(handle), DosErrorInvalidHandle);
  EXPECT_EQ(DosClose(handle), DosErrorInvalidHandle);  // released all the same
  EXPECT_EQ(DosCreate("C:\\DATA\\NEW.DB", 0, &second), DosErrorAccessDenied);
  EXPECT_FALSE(fs::exists(C("Data/NEW.DB")));

  // Writes: the third short by half, the fifth failing, the sixth 100 bytes.
  ASSERT_TRUE(DosSetFaults("write:3:short;write:5:fail;write:6:short=100;seek:1:fail;commit:1:fail", error));
  handle = Create("C:\\DATA\\W.DB");
  std::string block(1000, 'w');
  const struct {
    int iResult;
    uint32_t iWritten;
  } expected[] = {{DosOk, 1000}, {DosOk, 1000}, {DosOk, 500}, {DosOk, 1000},
                  {DosErrorWriteFault, 0}, {DosOk, 100}, {DosOk, 1000}};
  for (const auto& e : expected) {
    EXPECT_EQ(DosWrite(handle, block.data(), 1000, &count), e.iResult);
    EXPECT_EQ(count, e.iWritten);
  }
  uint32_t position = 0;
  EXPECT_EQ(DosSeek(handle, 0, DosSeekStart, &position), DosErrorSeek);
  EXPECT_EQ(DosCommit(handle), DosErrorWriteFault);
  EXPECT_EQ(DosCommit(handle), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  // 1000 + 1000 + 500 + 1000 + 0 + 100 + 1000 bytes: the failed write added nothing and the short
  // ones only what they reported.
  EXPECT_EQ(fs::file_size(C("Data/W.DB")), 4600u);

  // A fixed drive that fills up.
  ASSERT_TRUE(DosSetFaults("full:C:1500", error));
  int64_t freeBytes = 0;
  EXPECT_EQ(DosGetFreeBytes("C:\\", &freeBytes), DosOk);
  EXPECT_EQ(freeBytes, 1500);
  handle = Create("C:\\DATA\\FULL.DB");
  EXPECT_EQ(DosWrite(handle, block.data(), 1000, &count), DosOk);
  // 500 of the 1500 bytes are left, so this is DosOk with a short count and the next write is the
  // one that fails.
  EXPECT_EQ(DosWrite(handle, block.data(), 1000, &count), DosOk);
  EXPECT_EQ(count, 500u);
  EXPECT_EQ(DosWrite(handle, block.data(), 1000, &count), DosErrorDiskFull);
  EXPECT_EQ(DosClose(handle), DosOk);
  DosClearFaults();
  handle = Create("C:\\DATA\\FULL.DB");
  EXPECT_EQ(DosWrite(handle, block.data(), 1000, &count), DosOk);
  EXPECT_EQ(count, 1000u);
  EXPECT_EQ(DosClose(handle), DosOk);

  // Malformed rules are refused whole.
  for (const char* bad : {"write:0:fail", "bogus:1:fail", "write:x:short", "read:1:short", "full:CC",
                          "open:1:fail=0", "open:1", "write:1:short=abc", "open:2:fail;oops"}) {
    // Emptied so that a message left by the rule before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(DosSetFaults(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // The last bad text began with the valid rule "open:2:fail". Two opens that succeed show that it
  // was not put into force.
  EXPECT_EQ(DosClose(Open("C:\\DATA\\F.DB", DosAccessRead)), DosOk);
  EXPECT_EQ(DosClose(Open("C:\\DATA\\F.DB", DosAccessRead)), DosOk);
}

// The calls on names, attributes, times and searches: each kind fails at
// its Nth call with its default code or the one given, and changes nothing.
TEST_F(DosTest, TheFaultSwitchCoversNamesAttributesTimesAndSearches) {
  WriteHostFile(C("Data/a.db"), "a");
  WriteHostFile(C("Data/b.db"), "b");
  int handle = Open("C:\\DATA\\A.DB", DosAccessReadWrite);
  struct Case {
    const char* pRule;
    int iCode;
    std::function<int()> call;
  };
  DosFindRecord found;
  const Case cases[] = {
      {"delete:1:fail", DosErrorAccessDenied, [] { return DosDelete("C:\\DATA\\B.DB"); }},
      {"rename:1:fail=3", DosErrorPathNotFound, [] { return DosRename("C:\\DATA\\B.DB", "C:\\DATA\\C.DB"); }},
      {"replace:1:fail", DosErrorAccessDenied, [] { return DosReplace("C:\\DATA\\B.DB", "C:\\DATA\\C.DB"); }},
      {"setattr:1:fail", DosErrorAccessDenied, [] { return DosSetAttributes("C:\\DATA\\B.DB", 0x01); }},
      {"settime:1:fail=6", DosErrorInvalidHandle, [&] { return DosSetFileTime(handle, 0x21, 0); }},
      {"mkdir:1:fail", DosErrorAccessDenied, [] { return DosMakeDirectory("C:\\DATA\\NEW"); }},
      {"findfirst:1:fail", DosErrorFileNotFound, [&] { return DosFindFirst("C:\\DATA\\*.DB", 0, &found); }},
      {"findnext:1:fail", DosErrorNoMoreFiles,
       [&] { return DosFindFirst("C:\\DATA\\*.DB", 0, &found) == DosOk ? DosFindNext(&found) : -1; }},
  };
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pRule);
    // The second call of each case really does its work, so the files C.DB, NEW and b.db are put
    // back in their first state before the next rule.
    fs::remove(C("Data/C.DB"));
    fs::remove(C("Data/NEW"));
    WriteHostFile(C("Data/b.db"), "b");
    ASSERT_TRUE(DosSetFaults(c.pRule, error)) << error;
    EXPECT_EQ(c.call(), c.iCode);
    EXPECT_EQ(ReadHostFile(C("Data/b.db")), "b");
    uint16_t attributes = 0;
    EXPECT_EQ(DosGetAttributes("C:\\DATA\\B.DB", &attributes), DosOk);
    EXPECT_EQ(attributes & DosAttrReadOnly, 0);
    EXPECT_FALSE(fs::exists(C("Data/C.DB")));
    EXPECT_FALSE(fs::exists(C("Data/NEW")));
    // For findnext this starts a new search; a.db and b.db both match, so there is a second name
    // to find.
    EXPECT_EQ(c.call(), DosOk);  // the rule fired once
    // The setattr case leaves b.db read-only, and the next round has to write it from the host.
    // After the delete, rename and replace cases the name is gone and the failure is ignored.
    DosSetAttributes("C:\\DATA\\B.DB", 0x20);
  }
  WriteHostFile(C("Data/b.db"), "b");
  // A search that fails on its next step is over.
  ASSERT_TRUE(DosSetFaults("findnext:1:fail=0x1f", error));
  ASSERT_EQ(DosFindFirst("C:\\DATA\\*.DB", 0, &found), DosOk);
  EXPECT_EQ(DosFindNext(&found), DosErrorGeneralFailure);
  EXPECT_EQ(DosFindNext(&found), DosErrorNoMoreFiles);
  EXPECT_EQ(DosClose(handle), DosOk);

  // Counting: every call of a kind, faulted or not, under the kind's name.
  uint64_t before = DosCallCount(DosFaultCall::SetAttributes);
  ASSERT_TRUE(DosSetFaults("setattr:2:fail", error));
  DosSetAttributes("C:\\DATA\\B.DB", 0x20);
  DosSetAttributes("C:\\DATA\\B.DB", 0x20);
  // This counter is apart from the count of a rule: setting new rules does not start it again,
  // hence the difference from before.
  EXPECT_EQ(DosCallCount(DosFaultCall::SetAttributes), before + 2);
  EXPECT_STREQ(DosFaultCallName(DosFaultCall::SetAttributes), "setattr");
  EXPECT_STREQ(DosFaultCallName(DosFaultCall::FindNext), "findnext");
  for (const char* bad : {"delete:1:kill=9", "mkdir:1:short", "find:1:fail", "open:0:kill"}) {
    EXPECT_FALSE(DosSetFaults(bad, error)) << bad;
  }
}

// The call hook hears every counted call and every status question before
// the call does anything, in order: what it changes the call sees, and a
// rule it adds for N = 1 fires on the call it was told of.
TEST_F(DosTest, TheCallHookComesBeforeEachCall) {
  WriteHostFile(C("Data/a.db"), "a");
  struct Heard {
    std::vector<std::string> aCalls;
    std::string sHost;
  } heard{{}, C("Data/a.db")};
  // The hook is a plain function, so the lambda may capture nothing and reaches the local state
  // through the context pointer.
  DosSetCallHook(
      [](const char* call, const char* path, void* context) {
        Heard& h = *static_cast<Heard*>(context);
        h.aCalls.push_back(std::string(call) + (*path != 0 ? " " + std::string(path) : ""));
        // The file is there when the status is asked for, so the answer "not found" proves that
        // the hook ran first.
        if (std::string(path) == "C:\\DATA\\A.DB") std::remove(h.sHost.c_str());
        if (std::string(call) == "open") DosFailNthCall(DosFaultCall::Open, 1, DosErrorAccessDenied);
      },
      &heard);
  DosFileInfo info;
  EXPECT_EQ(DosGetFileStatus("C:\\DATA\\A.DB", &info), DosErrorFileNotFound);
  int handle = -1;
  EXPECT_EQ(DosOpen("C:\\DATA\\B.DB", DosAccessRead, &handle), DosErrorAccessDenied);
  // heard is a local, so the hook has to be taken off before the test returns. The open after it
  // must then go unheard.
  DosSetCallHook(nullptr, nullptr);
  // The rule was used up by the open before, so this one gives the real reason: B.DB does not
  // exist.
  EXPECT_EQ(DosOpen("C:\\DATA\\B.DB", DosAccessRead, &handle), DosErrorFileNotFound);
  EXPECT_EQ(heard.aCalls, (std::vector<std::string>{"status C:\\DATA\\A.DB", "open"}));
}

// kill ends the process at once, before the call: the file it would have
// removed is still there, and no exit routine has run.
TEST_F(DosTest, TheKillRuleEndsTheProcessBeforeTheCall) {
  WriteHostFile(C("Data/a.db"), "a");
  // The statement runs in a child process. The delete of NONE.DB fails but still counts as number
  // 1, so the rule hits the delete of A.DB. Exit codes 50 and 0 both fail the check, which accepts
  // only SIGKILL.
  EXPECT_EXIT(
      {
        std::string error;
        if (!DosSetFaults("delete:2:kill", error)) std::_Exit(50);
        DosDelete("C:\\DATA\\NONE.DB");
        DosDelete("C:\\DATA\\A.DB");
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(ReadHostFile(C("Data/a.db")), "a");
}

TEST(DosConsole, KeyWordsComeFromTheKeyboardAndTheVersionIsFive) {
  UsePrivatePcImage();
  InputClear();
  InputPushKey(0x011B);  // Esc
  InputPushMouse(1, 1, 1);
  InputPushKey(0x1C0D);  // Enter, behind a click that the console ignores
  // A key word has the scan code in the high byte and the character in the low one: 0x011B is scan
  // code 1 with character 0x1B.
  EXPECT_EQ(DosConsoleKey(), 0x011B);
  EXPECT_EQ(DosConsoleKey(), 0x1C0D);
  InputPushKey(0x1E61);
  InputPushKey(0x3062);
  DosFlushConsole();
  EXPECT_TRUE(InputEmpty());
  // The low byte is the major version.
  EXPECT_EQ(DosVersion() & 0xFF, 5);
}

TEST(Allocator, TheNthAllocationFails) {
  SetAllocationFailure(3);
  void* a = FarAlloc(16);
  void* b = FarAlloc(16);
  void* c = FarAlloc(16);
  void* d = FarAlloc(16);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  // Only the third request fails; the ones after it succeed again.
  EXPECT_NE(d, nullptr);
  FarFree(a);
  FarFree(b);
  FarFree(d);
}

// The switches set from the environment, checked in a child run of this
// test program (the environment is read once per process).
TEST(DosEnvironmentChild, SwitchesFromTheEnvironment) {
  const char* dir = std::getenv("MOX4_DOS_TEST_DIR");
  if (dir == nullptr) GTEST_SKIP() << "runs only as the child of DosEnvironment";
  void* first = FarAlloc(8);
  EXPECT_NE(first, nullptr);
  // Must be the second far allocation of the process, so nothing in this test may allocate before
  // the two calls.
  EXPECT_EQ(FarAlloc(8), nullptr);  // MOX4_ALLOC_FAIL=2
  FarFree(first);
  std::string host;
  ASSERT_EQ(DosHostPath("B:\\X.DAT", host), DosOk);  // MOX4_DRIVES
  EXPECT_EQ(host, std::string(dir) + "/X.DAT");
  int handle = -1;
  ASSERT_EQ(DosCreate("B:\\X.DAT", 0, &handle), DosOk);
  uint32_t count = 0;
  EXPECT_EQ(DosWrite(handle, "0123456789", 10, &count), DosOk);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(DosWrite(handle, "0123456789", 10, &count), DosOk);  // write:2:short=3
  EXPECT_EQ(count, 3u);
  // 10 + 3 bytes are on the drive of 20, so 7 of these 10 fit, and the next write finds no room.
  EXPECT_EQ(DosWrite(handle, "0123456789", 10, &count), DosOk);  // size=20
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(DosWrite(handle, "0123456789", 10, &count), DosErrorDiskFull);
  EXPECT_EQ(DosClose(handle), DosOk);
}

int RunChild(const std::vector<std::string>& environment, const std::string& errorFile) {
  pid_t pid = fork();
  if (pid == 0) {
    // putenv keeps the pointer and does not copy, which is enough here: the strings live until the
    // exec, and the exec copies them.
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_WRONLY);
    // Keeps the child's own gtest report out of this run's output; its error text goes to a file
    // that the caller can read.
    dup2(null, 1);
    int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errors, 2);
    execl("/proc/self/exe", "dos_child", "--gtest_filter=DosEnvironmentChild.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DosTest, SwitchesAreReadFromTheEnvironment) {
  std::string dir = (root_ / "b").string();
  fs::create_directory(dir);
  EXPECT_EQ(RunChild({"MOX4_DOS_TEST_DIR=" + dir, "MOX4_ALLOC_FAIL=2", "MOX4_DOS_FAULTS=write:2:short=3",
                      "MOX4_DRIVES=B=" + dir + ",size=20"},
                     (root_ / "errors").string()),
            0);
  // A child that skipped its test would also exit with 0, so the file is the proof that it ran:
  // "0123456789", then "012", then "0123456".
  EXPECT_EQ(ReadHostFile(dir + "/X.DAT"), "01234567890120123456");
  // A malformed rule ends the run instead of running without the fault.
  EXPECT_EQ(RunChild({"MOX4_DOS_TEST_DIR=" + dir, "MOX4_ALLOC_FAIL=2", "MOX4_DOS_FAULTS=write:two:short",
                      "MOX4_DRIVES=B=" + dir},
                     (root_ / "errors").string()),
            2);
  // The exit status 2 alone could have another cause; the message ties it to the malformed rule.
  EXPECT_NE(ReadHostFile(root_ / "errors").find("MOX4_DOS_FAULTS: a fault rule is"), std::string::npos);
}

// Files created new, and run locks against other processes.
TEST_F(DosTest, ANewFileIsNeverAnOldOneNorReachedThroughALink) {
  fs::create_directories(root_ / "elsewhere");
  std::ofstream(C("Data/TAKEN.$$$")) << "old";
  std::ofstream(root_ / "elsewhere" / "victim") << "victim";
  fs::create_symlink(root_ / "elsewhere" / "victim", C("Data/LINK.$$$"));
  fs::create_symlink(root_ / "elsewhere" / "nothing", C("Data/DANGLING.$$$"));
  // A name counts as taken whatever stands behind it: a file in either spelling, a link to a file,
  // a link to nothing, or a folder.
  for (const char* taken : {"C:\\DATA\\TAKEN.$$$", "C:\\DATA\\taken.$$$", "C:\\DATA\\LINK.$$$",
                            "C:\\DATA\\DANGLING.$$$", "C:\\DATA"}) {
    SCOPED_TRACE(taken);
    int handle = -1;
    EXPECT_EQ(DosCreateNew(taken, 0, &handle), DosErrorFileExists);
  }
  std::ifstream old(C("Data/TAKEN.$$$"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  std::ifstream victim(root_ / "elsewhere" / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
  // Following the dangling link with a create would have made this file outside the drive.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "nothing"));

  int handle = -1;
  ASSERT_EQ(DosCreateNew("C:\\DATA\\FRESH.$$$", 0, &handle), DosOk);
  uint32_t written = 0;
  EXPECT_EQ(DosWrite(handle, "new", 3, &written), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(fs::file_size(C("Data/FRESH.$$$")), 3u);
}

TEST_F(DosTest, OneRunPerDirectoryAndNoLockFileAfterwards) {
  fs::create_directories(C("SAVE"));
  int lock = 0;
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  // DosOk alone does not mean a lock is held: where no way of locking works, DosLockDirectory also
  // returns DosOk and leaves the number 0.
  ASSERT_NE(lock, 0);
  EXPECT_TRUE(fs::exists(C("Data/KOP4LOCK.$$$")));
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  EXPECT_EQ(LockInChild("C:\\data\\"), DosErrorLockViolation);
  EXPECT_EQ(LockInChild("C:\\SAVE"), DosOk);

  // The same directory again in this process, under another name: counted.
  int again = 0;
  // The folder is known by its device and inode, so this spelling finds the same slot, and the
  // users go from 1 to 2.
  ASSERT_EQ(DosLockDirectory("C:\\SAVE\\..\\data", &again), DosOk);
  EXPECT_EQ(again, lock);
  // Takes the users back to 1. The lock must still hold, as the next child shows; only the second
  // unlock closes and removes the file.
  DosUnlockDirectory(again);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  DosUnlockDirectory(lock);
  EXPECT_FALSE(fs::exists(C("Data/KOP4LOCK.$$$")));
  EXPECT_EQ(LockInChild("C:\\DATA"), DosOk);
}

TEST_F(DosTest, ARunKilledWhileHoldingTheLockLeavesItFree) {
  int held = -1;
  pid_t pid = StartLockChild("C:\\DATA", true, &held);
  // Known only once the child has written its byte, so the lock is surely held before the next
  // child tries.
  ASSERT_EQ(held, DosOk);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  kill(pid, SIGKILL);
  // The kernel drops the lock when the process ends; waiting for that keeps the attempt below from
  // coming too early.
  waitpid(pid, nullptr, 0);
  // Its lock file stays, unlocked: the next run takes it and removes it.
  EXPECT_TRUE(fs::exists(C("Data/KOP4LOCK.$$$")));
  int lock = 0;
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  DosUnlockDirectory(lock);
  EXPECT_FALSE(fs::exists(C("Data/KOP4LOCK.$$$")));
}

TEST_F(DosTest, ALinkUnderTheLockFilesNameIsNeverFollowed) {
  fs::create_directories(root_ / "elsewhere");
  std::ofstream(root_ / "elsewhere" / "victim") << "victim";
  fs::create_symlink(root_ / "elsewhere" / "victim", C("Data/KOP4LOCK.$$$"));
  int lock = 0;
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  // Opening refuses to follow the link, the link is then removed, and the next attempt makes a
  // plain file under the name.
  EXPECT_FALSE(fs::is_symlink(C("Data/KOP4LOCK.$$$")));
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  DosUnlockDirectory(lock);
  std::ifstream victim(root_ / "elsewhere" / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");

  // A directory under the name: the folder itself is locked instead.
  fs::create_directory(C("Data/KOP4LOCK.$$$"));
  // A folder cannot be opened for writing, so the lock file is given up and flock is used on
  // C:\DATA itself. The child meets the same folder and goes the same way, which is why the two
  // exclude each other.
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock), DosOk);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  DosUnlockDirectory(lock);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosOk);
}

// Who may open what the layer makes: a new file for its user alone until
// given more, and a lock file with exactly the bits asked for, whatever the
// umask; a lock file found open to more users is made anew under its lock.
TEST_F(DosTest, NewFilesAndLockFilesAreNoWiderThanAsked) {
  auto modeOf = [](const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return static_cast<unsigned>(st.st_mode & 0777);
  };
  mode_t before = umask(0);
  int handle = 0;
  ASSERT_EQ(DosCreateNew("C:\\DATA\\KOP4R001.$$$", 0, &handle), DosOk);
  EXPECT_EQ(modeOf(C("Data/KOP4R001.$$$")), 0600u);
  DosAccess given;
  given.iPermissions = 0640;
  ASSERT_EQ(DosGiveAccess(handle, given), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  DosAccess read;
  ASSERT_EQ(DosGetAccess("C:\\DATA\\kop4r001.$$$", &read), DosOk);
  EXPECT_EQ(read.iPermissions, 0640);
  EXPECT_EQ(read.lOwner, static_cast<int64_t>(geteuid()));
  EXPECT_FALSE(read.bNewFilesTakeGroup);

  DosAccess lockAccess;
  lockAccess.iPermissions = 0600;
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    umask(mask);
    int lock = 0;
    ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock, &lockAccess), DosOk);
    EXPECT_EQ(modeOf(C("Data/KOP4LOCK.$$$")), 0600u) << mask;
    DosUnlockDirectory(lock);
  }
  umask(before);

  // Left open to everyone: not taken over, but made anew.
  std::ofstream(C("Data/KOP4LOCK.$$$")).close();
  fs::permissions(C("Data/KOP4LOCK.$$$"), fs::perms(0666));
  struct stat old {};
  stat(C("Data/KOP4LOCK.$$$").c_str(), &old);
  int keep = open(C("Data/KOP4LOCK.$$$").c_str(), O_RDWR);  // another's way in
  int lock = 0;
  ASSERT_EQ(DosLockDirectory("C:\\DATA", &lock, &lockAccess), DosOk);
  struct stat now {};
  stat(C("Data/KOP4LOCK.$$$").c_str(), &now);
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_mode & 0777, 0600u);
  EXPECT_EQ(LockInChild("C:\\DATA"), DosErrorLockViolation);
  DosUnlockDirectory(lock);
  close(keep);
}

// The other process of the tests above.
TEST(RunLockChild, TriesTheLock) {
  const char* c = std::getenv("MOX4_LOCK_TEST_C");
  if (c == nullptr) GTEST_SKIP() << "runs only as the child of the run-lock tests";
  DriveMapping drive;
  drive.cLetter = 'C';
  drive.sHostDir = c;
  // The table set by the parent did not survive the exec, so C: is mapped again to the folder
  // named in the environment.
  SetDriveTable({drive});
  int lock = 0;
  int result = DosLockDirectory(std::getenv("MOX4_LOCK_TEST_PATH"), &lock);
  if (std::getenv("MOX4_LOCK_TEST_HOLD") != nullptr) {
    // Writes only once the lock is held, then waits for the signal that ends it. If the lock
    // failed nothing is written, and the parent's read ends when this process does.
    if (result == DosOk && write(3, "y", 1) == 1) pause();
    std::_Exit(1);
  }
  // The DOS result becomes the exit status. _Exit runs no exit handlers, so the lock is not
  // released in order but dropped by the kernel, and the lock file stays behind.
  std::_Exit(result);
}

}  // namespace

TEST_F(DosTest, ABatchOfFlushesHandsEveryFileOverAndStopsAtTheFaultedOne) {
  std::string error;
  const int files = 20;  // more than the threads that flush them
  std::vector<int> handles;
  for (int i = 0; i < files; ++i) {
    int handle = Create("C:\\DATA\\B" + std::to_string(i) + ".DB");
    uint32_t written = 0;
    std::string text = "file " + std::to_string(i);  // small: held, not yet on the host
    ASSERT_EQ(DosWrite(handle, text.data(), static_cast<uint32_t>(text.size()), &written), DosOk);
    handles.push_back(handle);
  }
  std::vector<int> results(files, -1);
  DosCommitDataOfAll(handles.data(), files, results.data());
  for (int i = 0; i < files; ++i) {
    EXPECT_EQ(results[i], DosOk) << i;
    EXPECT_EQ(ReadHostFile(C("Data/B" + std::to_string(i) + ".DB")), "file " + std::to_string(i));
  }

  // The third commit of the batch fails: the two before it are flushed, the
  // ones after it are not tried; a handle not open ends the list as well.
  ASSERT_TRUE(DosSetFaults("commit:3:fail=29", error)) << error;
  DosCommitDataOfAll(handles.data(), 5, results.data());
  EXPECT_EQ(std::vector<int>(results.begin(), results.begin() + 5),
            (std::vector<int>{DosOk, DosOk, 29, DosErrorWriteFault, DosErrorWriteFault}));
  DosClearFaults();
  for (int handle : handles) EXPECT_EQ(DosClose(handle), DosOk);
  int open[] = {handles[0], handles[1]};
  DosCommitDataOfAll(open, 2, results.data());
  EXPECT_EQ(results[0], DosErrorInvalidHandle);
  EXPECT_EQ(results[1], DosErrorWriteFault);
}

// Batches of the host flushes one after the other, small ones before the
// helpers are all there and large ones after: each error comes back for
// its own descriptor. In a child, so that its helpers start anew.
TEST_F(DosTest, HostFlushesGiveEachDescriptorItsOwnResultBatchAfterBatch) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int good = open(C("Data/HF.DB").c_str(), O_RDWR | O_CREAT, 0600);
    bool right = good >= 0;
    for (int count : {1, 2, 20, 3, 16, 40, 5}) {
      std::vector<int> fds(static_cast<size_t>(count)), errors(fds.size(), -1);
      for (int i = 0; i < count; ++i) fds[static_cast<size_t>(i)] = i % 3 == 1 ? -1 : good;
      FlushHostFilesTogether(fds.data(), count, errors.data());
      for (int i = 0; i < count; ++i) right = right && errors[static_cast<size_t>(i)] == (i % 3 == 1 ? EBADF : 0);
    }
    std::_Exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

volatile sig_atomic_t gUsr1Taken = 0;

// The threads that flush a batch never take a signal meant for the
// program: one the program holds back waits for it.
TEST_F(DosTest, TheFlushingThreadsTakeNoSignal) {
  std::vector<int> handles;
  for (int i = 0; i < 4; ++i) handles.push_back(Create("C:\\DATA\\S" + std::to_string(i) + ".DB"));
  std::vector<int> results(handles.size(), -1);
  DosCommitDataOfAll(handles.data(), static_cast<int>(handles.size()), results.data());
  for (int handle : handles) EXPECT_EQ(DosClose(handle), DosOk);
  struct sigaction taken {}, old {};
  taken.sa_handler = [](int) { gUsr1Taken = 1; };
  ASSERT_EQ(sigaction(SIGUSR1, &taken, &old), 0);
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &before);
  gUsr1Taken = 0;
  kill(getpid(), SIGUSR1);
  usleep(20000);  // time enough for another thread to take it
  sigset_t pending;
  sigpending(&pending);
  EXPECT_TRUE(sigismember(&pending, SIGUSR1));
  EXPECT_EQ(gUsr1Taken, 0);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_EQ(gUsr1Taken, 1);
  sigaction(SIGUSR1, &old, nullptr);
}

// A second name of a file: the same file under both, removable by either
// name without touching its attributes, counted once on a drive of a
// stated capacity; refused where it cannot be made, with nothing changed.
TEST_F(DosTest, SecondNamesOfAFile) {
  int handle = Create("C:\\DATA\\Mox4A.db");
  uint32_t written = 0;
  ASSERT_EQ(DosWrite(handle, "first", 5, &written), DosOk);  // held until the link looks
  ASSERT_EQ(DosMakeDirectory("C:\\DATA\\KEPT"), DosOk);
  ASSERT_EQ(DosLink("C:\\DATA\\MOX4A.DB", "C:\\DATA\\KEPT\\Mox4A.db"), DosOk);
  ASSERT_EQ(DosClose(handle), DosOk);
  std::ifstream second(C("Data/KEPT/Mox4A.db"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "first");
  struct stat a {}, b {};
  ASSERT_EQ(stat(C("Data/Mox4A.db").c_str(), &a), 0);
  ASSERT_EQ(stat(C("Data/KEPT/Mox4A.db").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);

  struct Case {
    const char* from;
    const char* to;
    int result;
  };
  const Case refused[] = {
      {"C:\\DATA\\MOX4A.DB", "C:\\DATA\\KEPT\\MOX4A.DB", DosErrorFileExists},
      {"C:\\DATA\\KEPT", "C:\\DATA\\KEPT2", DosErrorAccessDenied},
      {"C:\\DATA\\MOX4A.DB", "A:\\MOX4A.DB", DosErrorNotSameDevice},
      {"C:\\DATA\\NONE.DB", "C:\\DATA\\KEPT\\NONE.DB", DosErrorFileNotFound},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(DosLink(c.from, c.to), c.result);
  }
  EXPECT_FALSE(fs::exists(C("Data/KEPT2")));
  EXPECT_FALSE(fs::exists(A("MOX4A.DB")));
  DosFailNthCall(DosFaultCall::Link, 1);
  EXPECT_EQ(DosLink("C:\\DATA\\MOX4A.DB", "C:\\DATA\\OTHER.DB"), DosErrorAccessDenied);
  EXPECT_FALSE(fs::exists(C("Data/OTHER.DB")));

  // Read-only: the second name goes, the file stays read-only under the other.
  ASSERT_EQ(DosSetAttributes("C:\\DATA\\MOX4A.DB", DosAttrReadOnly | DosAttrHidden), DosOk);
  EXPECT_EQ(DosDelete("C:\\DATA\\KEPT\\MOX4A.DB"), DosErrorAccessDenied);
  EXPECT_EQ(DosDeleteName("C:\\DATA\\KEPT\\MOX4A.DB"), DosOk);
  EXPECT_FALSE(fs::exists(C("Data/KEPT/Mox4A.db")));
  uint16_t attributes = 0;
  ASSERT_EQ(DosGetAttributes("C:\\DATA\\MOX4A.DB", &attributes), DosOk);
  EXPECT_EQ(attributes, DosAttrReadOnly | DosAttrHidden);
  EXPECT_EQ(DosDeleteName("C:\\DATA\\KEPT"), DosErrorAccessDenied);

  // A file under two names takes its room once.
  handle = Create("A:\\SET.DAT");
  std::string bytes(100000, 'x');
  ASSERT_EQ(DosWrite(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &written), DosOk);
  ASSERT_EQ(DosClose(handle), DosOk);
  int64_t before = 0, after = 0;
  ASSERT_EQ(DosGetFreeBytes("A:\\", &before), DosOk);
  ASSERT_EQ(DosLink("A:\\SET.DAT", "A:\\SECOND.DAT"), DosOk);
  ASSERT_EQ(DosGetFreeBytes("A:\\", &after), DosOk);
  EXPECT_EQ(after, before);
}
