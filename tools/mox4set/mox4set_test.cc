// mox4set as a user runs it, over sets the backup engine writes and over
// hand-made and damaged ones: the command line, extract with the restore's
// safety and its rule for damaged files, compare, the prompt for diskettes.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "backup/engine_machine_test_support.h"
#include "backup/stream_entry_for_tests.h"
#include "tools/mox4set/prompted_disks.h"

namespace {

// The status stays -1 until the run has ended by an exit of its own, so it cannot be mistaken for
// one of the tool's answers 0, 1 or 2.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Single quotes keep the shell from reading blanks, $ or backslashes. A quote inside the text
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text
// becomes '' and so still counts as an argument.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class SetTool : public EngineTest {
 protected:
  // Runs the built program through the shell and reads back what it wrote. The two output files
  // are overwritten by the next run, so their text is copied into the ToolRun before returning.
  ToolRun Tool(const std::vector<std::string>& args) {
    std::string command = Quote(std::string(MOX4_BINARY_DIR) + "/mox4set");
    for (const std::string& a : args) command += " " + Quote(a);
    fs::path out = root_ / "tool-out.txt", err = root_ / "tool-err.txt";
    // With no input a run cannot wait for a keyboard, and with standard error in a file the
    // progress line, which needs a terminal, stays out of r.err.
    command += " </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
    ToolRun r;
    int raw = std::system(command.c_str());
    // std::system gives a wait status, not the exit code, which has to be unpacked from it; a
    // shell ended by a signal counts as -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadHost(out);
    r.err = ReadHost(err);
    return r;
  }

  // Four files for the edges: a leap day, a name in mixed case, an empty read-only file, a hidden
  // system file. Their sizes, 1000 + 150000 + 0 + 333, make the 151,333 bytes the reports are
  // checked for, so a changed size must be changed there too. The seconds are even because DOS
  // keeps time in steps of two.
  void PutCompany() {
    PutFile("MOX4AAAA.DB", RandomBytes(1000, 1), AttribArchive, 2024, 2, 29, 13, 45, 30);
    PutFile("Mox4Big.db", RandomBytes(150000, 2), AttribArchive, 2023, 12, 31, 23, 59, 58);
    PutFile("MOX4EMTY.DB", "", AttribReadOnly | AttribArchive, 1999, 1, 1, 0, 0, 0);
    PutFile("MOX4HIDE.DB", RandomBytes(333, 3), AttribHidden | AttribSystem, 2010, 6, 15, 8, 30, 0);
  }
  // The host's path of the folder the engine knows as C:\SAVE: the engine is given the one, the
  // tool the other.
  std::string SaveFolder() const { return (root_ / "c" / "SAVE").string(); }

  // A one-disk set made by hand in a folder, for entries the backup never
  // writes. damagedSum: that entry's checksum is stored wrong.
  struct HandEntry {
    std::string name;
    std::string bytes;
    bool directory = false;
    bool damagedSum = false;
  };
  // Puts the entries one behind the other into a stream, then writes the volume header and the
  // stream as one file. Names go in as given, which is how the tests get "..", lower case and
  // doubled names into a set.
  void WriteHandSet(const fs::path& folder, const std::vector<HandEntry>& entries) {
    VolumeHeader header = MakeProvisionalHeader(1, 1700000000, 'Y');
    std::string stream;
    for (const HandEntry& e : entries) {
      EntryHeader h;
      SetEntryName(&h, e.name.c_str());
      uint16_t kind = e.directory ? ModeDirectory : ModeRegular;
      h.iAttrib = e.directory ? AttribDirectory : AttribArchive;
      h.sStatus = MakeFileStatus(2, ModeFromAttributes(kind, h.iAttrib, h.caName),
                                 static_cast<int32_t>(e.bytes.size()), 1700000000);
      // The length comes from the same bytes that are appended below, so header and data agree and
      // a test sees only the damage it asked for.
      h.lStoredLen = e.directory ? 0 : static_cast<int32_t>(e.bytes.size());
      AppendStreamEntry(stream, h, e.bytes, e.directory);
      // Must follow the append at once, while this entry's checksum is still the end of the
      // stream. Flipping a bit changes the byte whatever the sum is, so the stored checksum is
      // sure to be wrong.
      if (e.damagedSum) stream.back() = static_cast<char>(stream.back() ^ 0x40);
    }
    // The first entry stands directly behind the volume header; 0 says there is none.
    header.lFirstEntry = entries.empty() ? 0 : VolumeHeaderSize;
    uint8_t bytes[VolumeHeaderSize];
    WriteVolumeHeader(header, bytes);
    // The length is given because the header may hold zero bytes, at which a string made from a
    // bare pointer would end.
    WriteHost(folder / VolumeFileName, std::string(reinterpret_cast<char*>(bytes), VolumeHeaderSize) + stream);
  }
};

// Status 2 keeps a wrong command line apart from a damaged set, which gives 1. The reason goes to
// standard error and standard output stays empty, so a script reading the report gets nothing half
// made.
TEST_F(SetTool, BadCommandLinesExitWith2AndSayWhy) {
  PutCompany();
  RunEngine('b', "C:\\SAVE");
  std::string set = SaveFolder();
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // The last two rows name paths that do not exist, which main finds out from the file system; the
  // rows before them are wrong in their words alone. Only extract makes a missing directory, so
  // for compare it is an error.
  const Case cases[] = {
      {{}, "name a command"},
      {{"frobnicate", set}, "unknown command \"frobnicate\""},
      {{"--frob", "list", set}, "unknown option --frob"},
      {{"list"}, "list needs the disks of the set"},
      {{"compare", set}, "compare needs the disks and a directory"},
      {{"extract", set}, "extract needs --into DIR"},
      {{"extract", set, "--into"}, "--into needs a directory"},
      {{"--json", "extract", set, "--into", "x"}, "--json belongs to list, verify and compare"},
      {{"list", set, "--into", "x"}, "--into belongs to extract"},
      {{"--prompt", "verify", set, set}, "--prompt takes one drive folder"},
      {{"verify", (root_ / "nothing-here").string()}, "no such file or directory"},
      {{"compare", set, (root_ / "nothing-here").string()}, "not a directory"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Help and version are answered before the command is parsed, with status 0 and on standard
  // output, so they need no set.
  ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("mox4set [--json] [--prompt] verify DISK..."), std::string::npos);
  ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "mox4set 4.01 (11/13/89)\n");
}

// Reads one set in three states: as written, with a data byte changed, and cut short. The changed
// byte is an error for verify alone, because RunVisitor declines the data for list; the cut is an
// error for list as well.
TEST_F(SetTool, ListAndVerifyReportAndExitWithTheSetsState) {
  PutCompany();
  RunEngine('b', "C:\\SAVE");
  // Here the volume file itself is given, in lower case, while the runs below give its folder.
  // Both must lead to the same disk, since main looks names up without regard to case.
  ToolRun list = Tool({"list", SaveFolder() + "/kop4back.@@@"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("MOX4AAAA.DB            1,000  02/29/24 13:45:30  ---A  1\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("MOX4EMTY.DB                0  01/01/99 00:00:00  R--A  1\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("MOX4HIDE.DB              333  06/15/10 08:30:00  -HS-  1\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("4 files, 151,333 bytes on 1 disk\n"), std::string::npos) << list.out;

  ToolRun verify = Tool({"verify", SaveFolder()});
  EXPECT_EQ(verify.status, 0);
  // The file was put there as Mox4Big.db; the set holds its name in upper case.
  EXPECT_NE(verify.out.find("OK              MOX4BIG.DB\n"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("sound: 4 files, 151,333 bytes on 1 disk\n"), std::string::npos) << verify.out;

  // A byte of the first file's data changed.
  fs::path volume = root_ / "c" / "SAVE" / VolumeFileName;
  std::string bytes = ReadHost(volume);
  // Skipping the volume header and the first entry's header lands on byte 10 of the 1000 bytes of
  // MOX4AAAA.DB. Headers and lengths stay as they were, so the checksum is the one thing that no
  // longer fits.
  bytes[VolumeHeaderSize + EntryHeaderSize + 10] ^= 0x01;
  WriteHost(volume, bytes);
  verify = Tool({"verify", SaveFolder()});
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.out.find("CHECKSUM ERROR  MOX4AAAA.DB: stored checksum "), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("DAMAGED: 1 of 4 entries damaged, 0 problems with the set\n"), std::string::npos) << verify.out;
  ToolRun json = Tool({"--json", "verify", SaveFolder()});
  EXPECT_EQ(json.status, 1);
  // A search from the end limited to position 0 finds the text only if the output begins with it.
  // The set is complete though not sound: its entries were all reached and one of them is bad.
  EXPECT_EQ(json.out.rfind("{\"sound\": false, \"complete\": true,", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("{\"name\": \"MOX4AAAA.DB\", \"directory\": false, \"size\": 1000, \"modified\": "
                          "\"2024-02-29T13:45:30\", \"attributes\": \"---A\", \"first_disk\": 1, \"last_disk\": 1, "
                          "\"verdict\": \"checksum error\", \"problem\": \"stored checksum "),
            std::string::npos)
      << json.out;
  // The disk's header: whether it says it is the last disk, and the flag as it stands.
  EXPECT_NE(json.out.find("\"last_disk\": true, \"last_disk_flag\": \"Y\", \"started\": "), std::string::npos)
      << json.out;
  // list passes over the data: what it holds is verify's to check.
  list = Tool({"list", SaveFolder()});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("4 files, 151,333 bytes on 1 disk\n"), std::string::npos) << list.out;
  // A set cut short inside an entry's data is damaged for list too.
  bytes.resize(bytes.size() - 700);
  // The byte changed earlier is still in this copy, but list has just given 0 with that alone, so
  // the status 1 below comes from the cut.
  WriteHost(volume, bytes);
  list = Tool({"list", SaveFolder()});
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.err.find("the set is damaged"), std::string::npos) << list.err;
}

// A round trip: backup, extract, and compare of the result with the set. The snapshots check
// extract without relying on compare, which is then checked against files known to be right.
TEST_F(SetTool, ExtractWritesFilesAsTheRestoreDoesAndCompareFindsThemTheSame) {
  PutCompany();
  RunEngine('b', "C:\\SAVE");
  // Neither of the two levels exists yet, so main has to make both before the walk begins.
  fs::path into = root_ / "new" / "dir";
  ToolRun r = Tool({"extract", SaveFolder(), "--into", into.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("4 of 4 written\n"), std::string::npos) << r.out;
  // The files as the data directory has them after a backup: bytes, dates,
  // times and attributes, the archive bit cleared; no temporary file left.
  auto data = Snapshot("C:\\DATA");
  auto out = Snapshot(into.string());
  ASSERT_EQ(out.size(), 4u);
  for (auto& [name, image] : data) {
    SCOPED_TRACE(name);
    // Asserted before out[name] is used, because indexing a map with a missing name would add an
    // empty image instead of failing.
    ASSERT_EQ(out.count(name), 1u);
    EXPECT_EQ(out[name].sBytes, image.sBytes);
    EXPECT_EQ(out[name].iDate, image.iDate);
    EXPECT_EQ(out[name].iTime, image.iTime);
    EXPECT_EQ(out[name].iAttrib, image.iAttrib & ~AttribArchive);
  }
  r = Tool({"compare", SaveFolder(), into.string()});
  EXPECT_EQ(r.status, 0) << r.out;
  // The whole output is compared, so an extra line would fail. The set still has the archive bit
  // on files that lost it here; compare leaves that bit out, or three of the four would differ.
  EXPECT_EQ(r.out, "4 files are the same, 0 differ\n");

  // Only the files named, in any case; a name the set lacks is said.
  fs::path some = root_ / "some";
  // The file that was found is written all the same; the status is 1 because one of the names
  // asked for is not in the set.
  r = Tool({"extract", SaveFolder(), "--into", some.string(), "mox4big.db", "MOX4NONE.DB"});
  EXPECT_EQ(r.status, 1);
  // The file takes its name from the set, not the lower-case spelling on the command line.
  EXPECT_EQ(HostNames(some), std::vector<std::string>{"MOX4BIG.DB"});
  EXPECT_NE(r.out.find("not in the set: MOX4NONE.DB\n"), std::string::npos) << r.out;
}

// Six files are in the set. MOX4EMTY.DB and the renamed MOX4HIDE.DB stay the same; four others
// were changed or removed, and one new file makes the fifth difference.
TEST_F(SetTool, CompareNamesEveryKindOfDifference) {
  PutCompany();
  PutFile("MOX4TIME.DB", "same bytes", AttribArchive, 2020, 5, 5, 5, 5, 4);
  PutFile("MOX4GONE.DB", "gone", AttribArchive, 2020, 5, 5, 5, 5, 4);
  RunEngine('b', "C:\\SAVE");
  fs::path data = Data();
  // Changed after the backup: one byte, a date, an attribute; one file
  // gone, one new; one renamed in lower case, which is still the same file.
  std::string big = ReadHost(data / "Mox4Big.db");
  // Size, date and attributes are put back as they were, so the bytes are the only difference. The
  // offset reported counts from the start of the file, beginning at 0.
  big[70000] ^= 0x04;
  PutFile("Mox4Big.db", big, AttribArchive, 2023, 12, 31, 23, 59, 58);
  // DOS time moves in steps of two seconds, so a change from 4 to 8 is sure to show; a change of
  // one second could vanish.
  PutFile("MOX4TIME.DB", "same bytes", AttribArchive, 2020, 5, 5, 5, 5, 8);
  // This takes the archive bit away and adds the hidden one. Only the hidden bit counts as a
  // difference, but the report shows the letters in full, hence ---A against -H--.
  ASSERT_EQ(DosSetAttributes("C:\\DATA\\MOX4AAAA.DB", AttribHidden), DosOk);
  fs::remove(data / "MOX4GONE.DB");
  PutFile("MOX4NEW.DB", "new", AttribArchive, 2021, 1, 1, 0, 0, 0);
  fs::rename(data / "MOX4HIDE.DB", data / "mox4hide.db");

  ToolRun r = Tool({"compare", SaveFolder(), data.string()});
  EXPECT_EQ(r.status, 1);
  // For the new file only the end of its line is looked for, because the line begins with the
  // directory's path, which changes from run to run.
  const char* lines[] = {
      "differs           MOX4AAAA.DB: attributes (---A in the set, -H-- here)\n",
      "differs           MOX4BIG.DB: bytes (first at offset 70,000)\n",
      "only in the set   MOX4GONE.DB\n",
      "differs           MOX4TIME.DB: date and time (05/05/20 05:05:04 in the set, 05/05/20 05:05:08 here)\n",
      "MOX4NEW.DB\n",
      "2 files are the same, 5 differ\n",
  };
  for (const char* line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  r = Tool({"--json", "compare", SaveFolder(), data.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("{\"name\": \"MOX4NEW.DB\", \"only_in\": \"directory\"}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\": \"MOX4GONE.DB\", \"only_in\": \"set\"}"), std::string::npos) << r.out;
}

TEST_F(SetTool, ExtractRefusesNamesThatLeaveTheDirectoryAndNeverWritesThroughALink) {
  fs::path set = root_ / "hand";
  // Of the eight entries the first four are refused for their names and MOX4FILE.DB because a file
  // stands where its directory would go. The link, the read-only file and the good one are left: 3
  // of 8 written.
  WriteHandSet(set, {{"..", "x"},
                     {"..\\EVIL.DB", "evil"},
                     {"SUB/EVIL.DB", "evil"},
                     {"C:EVIL.DB", "evil"},
                     {"MOX4LINK.DB", "through the link?"},
                     {"MOX4FILE.DB", "", true},
                     {"MOX4RDON.DB", "new"},
                     {"MOX4GOOD.DB", "good"}});
  fs::path into = root_ / "into";
  // SUB is there so that writing SUB/EVIL.DB would work if it were tried; its absence later shows
  // that the name was refused.
  fs::create_directories(into / "SUB");
  WriteHost(root_ / "outside.txt", "untouched");
  fs::create_symlink(root_ / "outside.txt", into / "MOX4LINK.DB");
  // A link where the first temporary name would be, pointing at nothing.
  fs::create_symlink(root_ / "made-through-link", into / "KOP4REST.$$$");
  WriteHost(into / "MOX4FILE.DB", "a file, not a directory");
  WriteHost(into / "mox4rdon.db", "old");
  fs::permissions(into / "mox4rdon.db", fs::perms::owner_read | fs::perms::group_read);

  ToolRun r = Tool({"extract", set.string(), "--into", into.string()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("NOT WRITTEN ..: not written: its name could leave"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("NOT WRITTEN MOX4FILE.DB: not made: a file of that name is there"), std::string::npos);
  EXPECT_NE(r.out.find("3 of 8 written"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(root_ / "EVIL.DB"));
  EXPECT_FALSE(fs::exists(into / "SUB" / "EVIL.DB"));
  // Creating a file through a link that points at nothing makes the link's target, so this file
  // would exist if the temporary file had been opened through the link.
  EXPECT_FALSE(fs::exists(root_ / "made-through-link"));
  EXPECT_EQ(ReadHost(root_ / "outside.txt"), "untouched");
  // The link itself was replaced by a plain file; had it been followed, outside.txt would hold the
  // new bytes.
  EXPECT_FALSE(fs::is_symlink(into / "MOX4LINK.DB"));
  EXPECT_EQ(ReadHost(into / "MOX4LINK.DB"), "through the link?");
  EXPECT_EQ(ReadHost(into / "MOX4FILE.DB"), "a file, not a directory");
  EXPECT_EQ(ReadHost(into / "MOX4GOOD.DB"), "good");
  // A read-only file is replaced, keeping the spelling of its name.
  EXPECT_EQ(ReadHost(into / "mox4rdon.db"), "new");
  // The full listing shows what the single checks would miss: no temporary file beyond the link
  // planted above, and no file under a refused name. Upper case sorts before lower.
  EXPECT_EQ(HostNames(into), (std::vector<std::string>{"KOP4REST.$$$", "MOX4FILE.DB", "MOX4GOOD.DB", "MOX4LINK.DB",
                                                       "SUB/", "mox4rdon.db"}));
}

// Three cases: a damaged entry whose file exists goes beside it as .BAD, one with no file there is
// written under its own name, and a name in mixed case counts as a damaged header and follows the
// first rule.
TEST_F(SetTool, ADamagedFileNeverReplacesOneThatIsThere) {
  fs::path set = root_ / "hand";
  WriteHandSet(set, {{"MOX4VEND.DB", "damaged bytes", false, true},
                     {"MOX4CUST.DB", "damaged too", false, true},
                     {"Mox4Acct.db", "a name the backup never writes"}});
  fs::path into = root_ / "into";
  // The spelling differs from the set's, so the file there is found only by a search without
  // regard to case; an exact one would miss it on a host that tells them apart.
  WriteHost(into / "Mox4Vend.db", "the good file");
  WriteHost(into / "MOX4ACCT.DB", "the good account file");
  ToolRun r = Tool({"extract", set.string(), "--into", into.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("DAMAGED   MOX4VEND.DB: CHECKSUM ERROR: the damaged copy is MOX4VEND.BAD, the file that "
                       "was there is kept\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("DAMAGED   MOX4CUST.DB: CHECKSUM ERROR: written as the set holds it\n"), std::string::npos);
  EXPECT_EQ(ReadHost(into / "Mox4Vend.db"), "the good file");
  EXPECT_EQ(ReadHost(into / "MOX4VEND.BAD"), "damaged bytes");
  EXPECT_EQ(ReadHost(into / "MOX4CUST.DB"), "damaged too");
  EXPECT_NE(r.out.find("DAMAGED   Mox4Acct.db: DAMAGED HEADER (its name is not in upper case): the damaged copy "
                       "is Mox4Acct.BAD, the file that was there is kept\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadHost(into / "MOX4ACCT.DB"), "the good account file");
  EXPECT_EQ(HostNames(into), (std::vector<std::string>{"MOX4ACCT.DB", "MOX4CUST.DB", "MOX4VEND.BAD", "Mox4Acct.BAD",
                                                       "Mox4Vend.db"}));
}

// Drives PromptedDisks directly with a function in place of the operator, since the real prompt
// needs a terminal.
TEST_F(SetTool, ThePromptAsksForEachDiskAndAgainForAWrongOne) {
  PutCompany();
  // The 151,333 bytes of data do not fit on two disks of 65,536, which hold 131,072, so the backup
  // needs a third.
  diskCapacity_ = 65536;
  InsertDisk(1);
  RunEngine('b', "A:\\");
  ASSERT_TRUE(fs::exists(DiskFolder(3) / VolumeFileName));
  fs::path drive = root_ / "drive";
  fs::create_directories(drive);
  // Overwriting the volume file in the one folder stands for changing the diskette in a drive.
  auto insert = [&](int disk) {
    fs::copy_file(DiskFolder(disk) / VolumeFileName, drive / VolumeFileName, fs::copy_options::overwrite_existing);
  };
  std::vector<std::string> asked;
  bool wrongOnce = true;
  PromptedDisks disks(drive.string(), [&](const std::string& text) {
    asked.push_back(text);
    // When a disk is asked for again the text starts with the reason, which names disks too, so
    // the last "Insert disk " is the one to read; the number begins 12 characters on, the length
    // of that phrase.
    int disk = std::atoi(text.c_str() + text.rfind("Insert disk ") + 12);
    if (disk == 2 && wrongOnce) {
      wrongOnce = false;
      insert(1);  // the operator leaves disk 1 in
    } else {
      insert(disk);
    }
    return true;
  });
  SetFindings f = WalkSet(disks, nullptr);
  EXPECT_TRUE(f.bSound);
  // One question for each of the three disks and one more for the wrong disk 2. Asserted, because
  // the lines below index the four texts. The set is still sound: a disk that was refused and then
  // replaced leaves no problem behind.
  ASSERT_EQ(asked.size(), 4u) << ::testing::PrintToString(asked);
  EXPECT_EQ(asked[0], "Insert disk 1 and press Enter");
  EXPECT_EQ(asked[1], "Insert disk 2 and press Enter");
  EXPECT_EQ(asked[2], "disk 1 was given twice (" + drive.string() + " again as disk 2)\nInsert disk 2 and press Enter");
  EXPECT_EQ(asked[3], "Insert disk 3 and press Enter");

  // The operator gives up at disk 3.
  PromptedDisks stopping(drive.string(), [&](const std::string& text) {
    // False means the operator gives up. The walk then ends with the missing disk as its single
    // problem, though the two disks already read were good.
    if (text.find("disk 3") != std::string::npos) return false;
    insert(text.find("disk 1") != std::string::npos ? 1 : 2);
    return true;
  });
  f = WalkSet(stopping, nullptr);
  EXPECT_FALSE(f.bSound);
  ASSERT_EQ(f.aProblems.size(), 1u);
  EXPECT_EQ(f.aProblems[0], "disk 3 is missing: the set continues past disk 2");
}

}  // namespace

namespace {

// Disks out of order or given twice: the command line is wrong, not the
// set; the order needed is named.
TEST_F(SetTool, DisksOutOfOrderOrGivenTwiceSayWhichOrderIsNeeded) {
  PutCompany();
  diskCapacity_ = 65536;
  RunEngine('b', "A:\\");
  const std::string d1 = DiskFolder(1).string(), d2 = DiskFolder(2).string(), d3 = DiskFolder(3).string();
  ASSERT_TRUE(fs::exists(DiskFolder(3) / VolumeFileName));
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // Main checks the order before it makes a directory or reads an entry, so these runs end with
  // status 2 and an empty report, extract included. For disks in the wrong order the message gives
  // the paths in the order to type them.
  const Case cases[] = {
      {{"verify", d2, d1, d3}, "the disks are given out of order: give them as disk 1, 2, 3 ...: " + d1 + " " + d2 +
                                   " " + d3},
      {{"list", d1, d1, d2, d3}, "is given twice (as disk 1 and as disk 2)"},
      {{"extract", d1, d3, d2, "--into", (root_ / "out").string()}, "out of order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The same three disks in order give 0, which shows that the refusals came from the order and
  // not from the set.
  ToolRun inOrder = Tool({"verify", d1, d2, d3});
  EXPECT_EQ(inOrder.status, 0) << inOrder.out;
}

// One rule with the restore: of a name given twice the later entry is the
// file that stays (verify says so); a name the restore could not make a
// file of (the drive, a backslash and the name pass 55 characters) is
// refused by extract too, and verify flags it.
TEST_F(SetTool, ExtractAndVerifyFollowTheRestoresRuleForNames) {
  // Two characters for the drive, one for the backslash and 53 for the name make 56, one past the
  // limit of 55.
  const std::string longName(53, 'L');
  // Written where the engine looks for C:\SAVE, so that the restore at the end reads the very set
  // that extract and verify read.
  WriteHandSet(fs::path(SaveFolder()),
               {{"MOX4TWIC.DB", "first"}, {longName, "long"}, {"MOX4TWIC.DB", "second"}, {"MOX4GOOD.DB", "good"}});
  ToolRun verify = Tool({"verify", SaveFolder()});
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.out.find("the set holds MOX4TWIC.DB twice: the later entry is the one restored"), std::string::npos)
      << verify.out;
  EXPECT_NE(verify.out.find("its name is too long for the restore to make its file"), std::string::npos) << verify.out;
  fs::path into = root_ / "into";
  ToolRun extract = Tool({"extract", SaveFolder(), "--into", into.string()});
  EXPECT_EQ(ReadHost(into / "MOX4TWIC.DB"), "second") << extract.out;
  // The first entry was replaced by a later one, not by a damaged one, so no .BAD copy may appear.
  EXPECT_FALSE(fs::exists(into / "MOX4TWIC.BAD"));
  EXPECT_FALSE(fs::exists(into / longName));
  EXPECT_EQ(ReadHost(into / "MOX4GOOD.DB"), "good");
  // The restore leaves the same files.
  RunEngine('r', "C:\\SAVE");
  // The restore reports the name that is too long and goes on: the second MOX4TWIC.DB and
  // MOX4GOOD.DB both come after it in the set.
  EXPECT_TRUE(display_.SawBox("Can't create"));
  EXPECT_EQ(ReadHost(Data() / "MOX4TWIC.DB"), "second");
  EXPECT_EQ(ReadHost(Data() / "MOX4GOOD.DB"), "good");
}

}  // namespace
