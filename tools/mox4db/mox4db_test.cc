/*
 * Tests the tool from two sides: the built program is run through the shell and judged by its exit
 * status and the files it leaves, while the parsers and ReadRecordFile are called directly to
 * check messages and bytes. The round-trip test creates a file, dumps it, creates a second from
 * the dump and compares the two dumps. The table test pairs bad texts with the full error
 * expected, and the last test covers unique keys, clean-up and exit statuses. Files live in a
 * TempDirectory made by each test that needs one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/record_files.h"
#include "tools/mox4db/definition_text.h"
#include "tools/mox4db/record_file_tool.h"
#include "tools/mox4db/record_text.h"

namespace {

const std::string Tool = std::string(MOX4_BINARY_DIR) + "/mox4db";

// A file that can't be opened reads as empty, so two missing files would compare equal; assert the
// tool's exit status before comparing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The arguments pass through the shell, so a path with a space would split in two. std::system
// returns a wait status, which has to be unpacked to get the exit code; -1 stands for a tool that
// did not exit by itself, such as one ended by a signal.
int RunTool(const std::string& arguments) {
  int rc = std::system((Tool + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A help-style file: 84-byte records, key 0 the topic and the line,
// unsigned, so that topic 0xFFFF (the index titles) comes last.
const char* const HelpDefinition =
    "# help\n"
    "record-length 84\n"
    "key\n"
    "  segment 0 2 unsigned\n"
    "  segment 2 2 unsigned\n"
    "key duplicates modifiable\n"
    "  segment 6 20 zstring descending\n";

const char* const HelpRecords =
    "record\n"
    "  0 u16 0xFFFF\n"
    "  2 u16 1\n"
    "  6 ztext 78 \"Index \\\"title\\\" \\x41\\\\\"\n"
    "end\n"
    "repeat 3\n"
    "  0 u16 6\n"
    "  2 u16 {n*2-2}\n"
    "  4 u16 {pick:40|0}\n"
    "  6 ztext 78 \"Line {n:03} {pick:a|b}\"\n"
    "end\n"
    "record  # every other field type\n"
    "  0 u16 7\n"
    "  6 text 10 \"Padded\"\n"
    "  16 chars 4 \"ab\"\n"
    "  20 i8 -2\n"
    "  21 u8 255\n"
    "  22 i16 -300\n"
    "  24 i32 -70000\n"
    "  28 u32 4000000000\n"
    "  32 i64 -5\n"
    "  40 u64 0x0102030405060708\n"
    "  48 f32 1.5\n"
    "  52 f64 -2.25\n"
    "  60 hex 00ff 7f\n"
    "end\n";

TEST(Mox4db, CreateDumpAndCreateAgainGiveTheSameFile) {
  TempDirectory dir;
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // tool starts.
  std::ofstream(dir.File("help.def")) << HelpDefinition;
  std::ofstream(dir.File("help.txt")) << HelpRecords;
  ASSERT_EQ(0, RunTool("create " + dir.File("a.db") + " " + dir.File("help.def") + " " + dir.File("help.txt")));
  ASSERT_EQ(0, RunTool("dump " + dir.File("a.db") + " " + dir.File("a.def") + " " + dir.File("a.txt")));
  ASSERT_EQ(0, RunTool("create " + dir.File("b.db") + " " + dir.File("a.def") + " " + dir.File("a.txt")));
  ASSERT_EQ(0, RunTool("dump " + dir.File("b.db") + " " + dir.File("b.def") + " " + dir.File("b.txt")));
  // The dumps are compared with each other and not with the input, because a dump writes its own
  // notation: repeat blocks come out as single records, and fields as chars and hex.
  EXPECT_EQ(ReadAll(dir.File("a.def")), ReadAll(dir.File("b.def")));
  EXPECT_EQ(ReadAll(dir.File("a.txt")), ReadAll(dir.File("b.txt")));

  // The dumped definition is the one that was given.
  FileDefinition given, dumped;
  std::string error;
  ASSERT_TRUE(ParseDefinitionText(HelpDefinition, given, error)) << error;
  ASSERT_TRUE(ParseDefinitionText(ReadAll(dir.File("a.def")), dumped, error)) << error;
  // Both sides are parsed and formatted again, so the comment and the spacing of the given text
  // play no part.
  EXPECT_EQ(FormatDefinitionText(given), FormatDefinitionText(dumped));

  // The records, byte for byte, in key order: topic 6 lines 0, 2, 4, topic
  // 7, then the index title under 0xFFFF.
  FileDefinition d;
  std::vector<std::string> records;
  ASSERT_TRUE(ReadRecordFile(dir.File("b.db"), d, records, error)) << error;
  ASSERT_EQ(5u, records.size());
  // Record n = 1: n*2-2 is 0, the first pick is 40, {n:03} gives 001 and the second pick is a. The
  // ztext field fills the rest with zeros.
  std::string line0 = Word(6) + Word(0) + Word(40) + "Line 001 a";
  line0.resize(84, '\0');
  EXPECT_EQ(line0, records[0]);
  EXPECT_EQ(Word(4), records[2].substr(2, 2));
  // No field names offset 4 in this record, so those two bytes are zero. The escapes resolve to
  // two quotes, an A from \x41 and one backslash.
  std::string title = Word(0xFFFF) + Word(1) + Word(0) + "Index \"title\" A\\";
  title.resize(84, '\0');
  EXPECT_EQ(title, records[4]);
  // Takes int values because a constant such as 0xfe would be a narrowing error in a list of
  // signed char.
  auto bytes = [](std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
  };
  // The numbers are little-endian, in field order from offset 20: -2 is fe, 255 is ff, -300 is
  // 0xFED4, -70000 is 0xFFFEEE90 and 4000000000 is 0xEE6B2800. Then come -5 in eight bytes, the
  // u64, 1.5 as 0x3FC00000, -2.25 as 0xC002000000000000 and the three hex bytes at offset 60.
  std::string all = Word(7) + std::string(4, '\0') + PaddedText("Padded", 9) + "ab  " +
                    bytes({0xfe, 0xff, 0xd4, 0xfe, 0x90, 0xee, 0xfe, 0xff, 0x00, 0x28, 0x6b, 0xee}) +
                    bytes({0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}) +
                    bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}) +
                    bytes({0x00, 0x00, 0xc0, 0x3f}) +
                    bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xc0}) + bytes({0x00, 0xff, 0x7f});
  all.resize(84, '\0');
  // Stops the test on a wrong length, since the loop below indexes 84 bytes. Comparing byte by
  // byte names the offset of a wrong field.
  ASSERT_EQ(84u, records[3].size());
  for (size_t i = 0; i < 84; ++i) EXPECT_EQ(all[i], records[3][i]) << "byte " << i;
}

TEST(Mox4db, BadInputIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case records[] = {
      {"record\n  0 text 5 \"toolong\"\nend\n", "line 2: the text is longer than its field (4 characters)"},
      {"record\n  80 u64 1\nend\n", "line 2: the field passes the record's end (84 bytes)"},
      {"record\n  0 u8 256\nend\n", "line 2: '256' is not a value of type u8"},
      {"record\n  0 i8 -129\nend\n", "line 2: '-129' is not a value of type i8"},
      {"record\n  0 u16 -1\nend\n", "line 2: '-1' is not a value of type u16"},
      {"record\n  0 text 5 unquoted\nend\n", "line 2: a text value must be in double quotes"},
      {"record\n  0 hex abc\nend\n", "line 2: hex needs pairs of digits"},
      {"record\n  0 word 1\nend\n", "line 2: unknown field type 'word'"},
      {"record\n  0 u8 1\n", "line 1: a block without its end"},
      {"repeat 2\n  0 u8 {m}\nend\n", "line 2: a template must start with n or pick:"},
      {"repeat 2\n  0 u8 {n%0}\nend\n", "line 2: division by zero in {n%0}"},
      {"repeat 2\n  0 u64 {n*9223372036854775807}\nend\n", "line 2: the template {n*9223372036854775807} overflows"},
      {"repeat 2\n  0 u64 {n-9223372036854775807-2/-1}\nend\n",
       "line 2: the template {n-9223372036854775807-2/-1} overflows"},
      {"repeat 2\n  0 text 20 \"{n:2000000000}\"\nend\n", "line 2: a template width above 255"},
      {"record\n  0 text 9999999999999 \"a\"\nend\n", "line 2: the field passes the record's end (84 bytes)"},
      {"record\n  80 chars 5 \"a\"\nend\n", "line 2: the field passes the record's end (84 bytes)"},
      {"fields\n", "line 1: expected record or repeat, found 'fields'"},
      {"repeat 1000000\n  0 u8 1\nend\n", "line 1: the records would take more than 64 MiB (1000000 records of 84 bytes)"},
      {"repeat 400000\n  0 u8 1\nend\nrepeat 400000\n  0 u8 2\nend\n",
       "line 4: the records would take more than 64 MiB (800000 records of 84 bytes)"},
  };
  for (const Case& c : records) {
    std::vector<std::string> out;
    std::string error;
    EXPECT_FALSE(ParseRecordText(c.text, 84, out, error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
  }
  const Case definitions[] = {
      {"key\n  segment 0 2 unsigned\n", "line 3: no record-length"},
      {"record-length 10\n", "line 2: a file needs from 1 to 24 keys and at most 40 segments"},
      {"record-length 10\nkey\n  segment 8 4 string\n", "line 4: a key segment lies outside the record"},
      {"record-length 10\nkey\n  segment 0 3 integer\n",
       "line 4: a key is too long, or an integer segment is not 1, 2, 4 or 8 bytes"},
      {"record-length 10\nsegment 0 2 string\n", "line 2: segment outside a key"},
      {"record-length 10\nkey unique\n", "line 2: unknown key option 'unique'"},
      {"record-length 10\nkey\nkey\n  segment 0 2 string\n", "line 3: the key before has no segment"},
      {"record-length 10\nkey\n  segment 0 2 text\n", "line 3: unknown segment type 'text'"},
      {"record-length 0\n", "line 1: record-length needs a number from 1 to 65535"},
  };
  for (const Case& c : definitions) {
    FileDefinition d;
    std::string error;
    EXPECT_FALSE(ParseDefinitionText(c.text, d, error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
  }
}

TEST(Mox4db, AFailedLoadLeavesNoFileAndAUniqueKeyHoldsItsOwn) {
  TempDirectory dir;
  // The key has no duplicates option, so a second record with the value 7 is refused.
  std::ofstream(dir.File("k.def")) << "record-length 4\nkey\n  segment 0 2 unsigned\n";
  std::ofstream(dir.File("dup.txt")) << "repeat 2\n  0 u16 7\nend\n";
  std::ofstream(dir.File("one.txt")) << "record\n  0 u16 7\nend\n";
  // The first of the two equal records goes in before the second fails, so the missing file
  // afterwards shows that create removed it.
  EXPECT_EQ(1, RunTool("create " + dir.File("k.db") + " " + dir.File("k.def") + " " + dir.File("dup.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("k.db")));
  ASSERT_EQ(0, RunTool("create " + dir.File("k.db") + " " + dir.File("k.def") + " " + dir.File("one.txt")));
  EXPECT_EQ(1, RunTool("load " + dir.File("k.db") + " " + dir.File("one.txt")));
  // Two arguments pass the count check in main, so this reaches the usage status by way of the
  // unknown command.
  EXPECT_EQ(2, RunTool("frobnicate " + dir.File("k.db")));
  EXPECT_EQ(1, RunTool("dump " + dir.File("missing.db")));
}

}  // namespace
