// mox4rc driven as a person drives it: source files in, a pair out, the
// listing back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fresh_test_directory.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
  // Stays -1 when the tool could not be started or did not exit normally, so it cannot be mistaken
  // for one of the tool's own statuses.
  int iStatus = -1;
  std::string sOutput;  // standard output and standard error together
};

// The command goes through a shell, which joins standard error to the pipe and splits the
// arguments at spaces; paths are passed unquoted and so must hold no spaces or shell characters.
// Reading to the end before pclose keeps the tool from blocking on a full pipe.
RunResult RunTool(const std::string& arguments) {
  std::string command = std::string(MOX4_BINARY_DIR) + "/mox4rc " + arguments + " 2>&1";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.sOutput.append(buffer, n);
  int status = pclose(pipe);
  result.iStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A file that cannot be opened reads as an empty string, so the tests check the tool's exit status
// before they compare contents.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test its own working folder, made before it and removed with all its contents
// afterwards, so outputs of one test cannot satisfy another.
class Mox4rc : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshTestDirectory("mox4rc_test");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool is run on it.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path dir;
};

TEST_F(Mox4rc, CompilesTheStoredLayoutByteForByte) {
  fs::path source = Write("a.rc",
                          "# two resources and a gap\n"
                          "message 1\n"
                          "  0 1 text \"Hi\"\n"
                          "  1 2 default \" OK \"   # trailing comment\n"
                          "hotkeys 3\n"
                          "  key \"F3, 0, 1, 1, F3 Go\"\n"
                          "  5 6 200 \"q\\\"\\\\\\x18\"\n");
  RunResult r = RunTool("-o " + (dir / "Out.dat").string() + " " + source.string());
  ASSERT_EQ(r.iStatus, 0) << r.sOutput;
  std::string data = ReadBytes(dir / "Out.dat");
  std::string index = ReadBytes(dir / "Out.ndx");
  // A payload is one zero byte, then the items, then "@". An item is row, column and kind in one
  // byte each, then the text and a NUL. Here that makes 1 + 6 + 8 + 1 = 16 bytes. The lengths are
  // given explicitly because a plain literal would be cut at its first NUL.
  std::string r1 = std::string("\0", 1) + std::string("\x00\x01\x00Hi\0", 6) +
                   std::string("\x01\x02\x01 OK \0", 8) + "@";
  // The key line is stored as an ordinary item with row, column and kind 0: 3 + 18 + 1 = 22 bytes.
  // Kind 200 becomes the byte C8, and the escapes in the source shrink to single bytes, giving 32
  // bytes in all.
  std::string r3 = std::string("\0", 1) + std::string("\0\0\0F3, 0, 1, 1, F3 Go\0", 22) +
                   std::string("\x05\x06\xC8q\"\\\x18\0", 8) + "@";
  EXPECT_EQ(data, r1 + r3);
  std::string expectedIndex;
  // Builds a six-byte index entry, low byte first: four bytes of offset, two of length. Resource 3
  // starts at 16 and is 32 long, so its entry is 10 00 00 00 20 00.
  auto entry = [&](uint32_t offset, uint16_t length) {
    for (int i = 0; i < 4; ++i) expectedIndex.push_back(static_cast<char>(offset >> (8 * i)));
    expectedIndex.push_back(static_cast<char>(length & 0xFF));
    expectedIndex.push_back(static_cast<char>(length >> 8));
  };
  entry(0, static_cast<uint16_t>(r1.size()));
  entry(0, 0);  // number 2 is not defined
  entry(static_cast<uint32_t>(r1.size()), static_cast<uint16_t>(r3.size()));
  EXPECT_EQ(index, expectedIndex);
}

// The listing is itself valid source: its notes start with "#", and kinds appear as numbers, which
// the compiler accepts as well as the words. Compiling it again must therefore give identical
// bytes.
TEST_F(Mox4rc, ListingCompilesBackToTheSamePair) {
  fs::path source = Write("a.rc",
                          "message 7\n  0 1 text \"Caf\xC3\xA9 \\x01\"\n  1 3 button \" Cancel \"\n"
                          "message 9\n");
  ASSERT_EQ(RunTool("-o " + (dir / "A.dat").string() + " " + source.string()).iStatus, 0);
  RunResult listing = RunTool("--list " + (dir / "A.dat").string());
  ASSERT_EQ(listing.iStatus, 0) << listing.sOutput;
  EXPECT_NE(listing.sOutput.find("resource 7\n"), std::string::npos) << listing.sOutput;
  // The two UTF-8 bytes of the accented letter are stored as the single code page 437 byte 82,
  // which the listing shows as an escape.
  EXPECT_NE(listing.sOutput.find("  0 1 0 \"Caf\\x82 \\x01\"\n"), std::string::npos) << listing.sOutput;
  EXPECT_NE(listing.sOutput.find("  1 3 2 \" Cancel \"\n"), std::string::npos);
  // A resource without items still has a payload, the leading byte and the end mark, so its length
  // is 2 and it is not taken for an unused number.
  EXPECT_NE(listing.sOutput.find("resource 9\n"), std::string::npos);

  fs::path again = Write("b.rc", listing.sOutput);
  ASSERT_EQ(RunTool("-o " + (dir / "B.dat").string() + " " + again.string()).iStatus, 0);
  EXPECT_EQ(ReadBytes(dir / "A.dat"), ReadBytes(dir / "B.dat"));
  EXPECT_EQ(ReadBytes(dir / "A.ndx"), ReadBytes(dir / "B.ndx"));

  RunResult one = RunTool("--list " + (dir / "A.dat").string() + " 9");
  EXPECT_EQ(one.iStatus, 0);
  EXPECT_EQ(one.sOutput.find("resource 7"), std::string::npos);
  // Two different failures: 8 lies inside the nine-entry index but has length 0, while 12 is past
  // its end.
  RunResult missing = RunTool("--list " + (dir / "A.dat").string() + " 8 12");
  EXPECT_EQ(missing.iStatus, 1);
  EXPECT_NE(missing.sOutput.find("error: empty entry"), std::string::npos) << missing.sOutput;
  EXPECT_NE(missing.sOutput.find("error: resource 12 is not in the index"), std::string::npos);
}

// Each case pairs a source with the start of its message, including the line number; the blank
// line in one case checks that empty lines are counted. Row 64 is refused because its byte is "@",
// the end mark, and column 256 because it does not fit in a byte.
TEST_F(Mox4rc, BadSourceNamesFileAndLineAndWritesNothing) {
  struct Case {
    const char* sText;
    const char* sExpected;
  } cases[] = {
      {"message 0\n", "bad.rc:1: expected a resource number from 1"},
      {"message 5\nmessage 5\n", "bad.rc:2: resource 5 is already defined at"},
      {"  0 1 text \"x\"\n", "bad.rc:1: an item before any"},
      {"message 5\n  64 1 text \"x\"\n", "bad.rc:2: row 64 cannot begin an item"},
      {"message 5\n  0 256 text \"x\"\n", "bad.rc:2: expected a column"},
      {"message 5\n  0 1 blue \"x\"\n", "bad.rc:2: expected a kind"},
      {"message 5\n\n  0 1 text \"x\n", "bad.rc:3: the text has no closing double quote"},
      {"message 5\n  0 1 text \"a\\x00\"\n", "bad.rc:2: a text cannot hold \\x00"},
      {"message 5\n  0 1 text \"a\\n\"\n", "bad.rc:2: unknown escape"},
      {"message 5\n  0 1 text \"\xE2\x82\xAC\"\n", "bad.rc:2: a character that code page 437 does not have"},
      {"message 5\n  0 1 text \"x\" y\n", "bad.rc:2: unexpected text after"},
      {"hello\n", "bad.rc:1: expected \"message N\""},
  };
  for (const Case& c : cases) {
    fs::path source = Write("bad.rc", c.sText);
    // Clears the output first, so that the check for its absence speaks for this case alone.
    fs::remove(dir / "X.dat");
    RunResult r = RunTool("-o " + (dir / "X.dat").string() + " " + source.string());
    EXPECT_EQ(r.iStatus, 1) << c.sText;
    EXPECT_NE(r.sOutput.find(c.sExpected), std::string::npos) << c.sText << " gave " << r.sOutput;
    EXPECT_FALSE(fs::exists(dir / "X.dat")) << c.sText;
  }
}

TEST_F(Mox4rc, ListingReportsADamagedPair) {
  // Resource 1 claims more bytes than the data file has; resource 2 has no end mark.
  Write("D.dat", std::string("\0\x00\x01\x00Hi\0", 7));
  // Both entries start at offset 0 of the seven-byte data file. The first claims 0x40, that is 64
  // bytes; the second claims exactly 7, which ends after the text's NUL with no "@" behind it.
  // Finding both errors in one run shows that the listing goes on after a bad entry.
  Write("D.ndx", std::string("\x00\x00\x00\x00\x40\x00" "\x00\x00\x00\x00\x07\x00", 12));
  RunResult r = RunTool("--list " + (dir / "D.dat").string());
  EXPECT_EQ(r.iStatus, 1);
  EXPECT_NE(r.sOutput.find("error: the entry lies beyond the data file"), std::string::npos) << r.sOutput;
  EXPECT_NE(r.sOutput.find("error: the payload has no end mark"), std::string::npos) << r.sOutput;
  EXPECT_EQ(RunTool("--list " + (dir / "none.dat").string()).iStatus, 1);
  EXPECT_EQ(RunTool("").iStatus, 2);
}

}  // namespace
