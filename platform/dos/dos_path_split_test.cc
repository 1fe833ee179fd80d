/*
 * Runs a table of paths through DosPathIsRelative and SplitDosPath and compares the outcome with
 * each row. A row's current directory is both an input to the split and the expected answer of
 * DosPathIsRelative: it is set just for relative paths. Component lists are compared as joined
 * text.
 */
#include "platform/dos/dos_path_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace {

struct SplitCase {
  const char* sPath;
  const char* sCurrent;  // the current directory, for a relative path
  int iResult;
  // Case is kept as written: "c:\" expects 'c'.
  char cDrive;
  std::vector<std::string> components;
  size_t iFromCurrent;
  bool bEndsInSeparator;
};

// The bar before each part keeps {"AB"} ("|AB") apart from {"A", "B"} ("|A|B"); an empty list
// gives an empty text.
std::string Joined(const std::pmr::vector<std::string_view>& parts) {
  std::string text;
  for (std::string_view part : parts) text += "|" + std::string(part);
  return text;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += "|" + part;
  return text;
}

TEST(DosPathSplit, SplitsChecksAndClimbsAsDosDoes) {
  // Exactly at the limit of 255, so it must pass; one more character must fail.
  const std::string longName(DosMaxComponentLength, 'N');
  const std::string tooLong = longName + "N";
  // Named strings, since the table keeps bare pointers to their text.
  const std::string withLong = "C:\\" + longName;
  const std::string withTooLong = "C:\\" + tooLong + "\\X";
  const SplitCase cases[] = {
      {"", nullptr, DosErrorPathNotFound, 0, {}, 0, false},
      {"C:", nullptr, DosOk, 'C', {}, 0, false},
      {"c:\\", nullptr, DosOk, 'c', {}, 0, true},
      {"C:\\MOX4\\DATA\\FILE.DBF", nullptr, DosOk, 'C', {"MOX4", "DATA", "FILE.DBF"}, 0, false},
      {"C:/mox4//data/", nullptr, DosOk, 'C', {"mox4", "data"}, 0, true},
      {"C:DATA", nullptr, DosOk, 'C', {"DATA"}, 0, false},  // a drive's path is from its root
      {"C:\\A\\.\\B\\..\\C", nullptr, DosOk, 'C', {"A", "C"}, 0, false},
      {"C:\\A\\..", nullptr, DosOk, 'C', {}, 0, false},
      {"C:\\..", nullptr, DosErrorPathNotFound, 'C', {}, 0, false},  // never above a drive's root
      {"Q:\\A\\..\\..\\B", nullptr, DosErrorPathNotFound, 'Q', {}, 0, false},
      {"/tmp/x", nullptr, DosOk, 0, {"tmp", "x"}, 0, false},
      {"/../tmp", nullptr, DosOk, 0, {"tmp"}, 0, false},  // "/.." is "/" on the host
      {"\\", nullptr, DosOk, 0, {}, 0, true},
      {"FILE", "/home/u", DosOk, 0, {"home", "u", "FILE"}, 2, false},
      {".", "/home/u", DosOk, 0, {"home", "u"}, 2, false},
      {"..\\OTHER\\F", "/home/u", DosOk, 0, {"home", "OTHER", "F"}, 1, false},
      {"..\\..\\..\\..", "/home/u", DosOk, 0, {}, 0, false},
      {"SUB\\", "/", DosOk, 0, {"SUB"}, 0, true},
      {withLong.c_str(), nullptr, DosOk, 'C', {longName}, 0, false},
      {withTooLong.c_str(), nullptr, DosErrorPathNotFound, 'C', {}, 0, false},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(std::string("path \"") + c.sPath + "\"");
    EXPECT_EQ(DosPathIsRelative(c.sPath), c.sCurrent != nullptr);
    // A new split for each row, so no row can pass on what an earlier one left behind.
    DosPathSplit split;
    // A wrong result ends the whole test here, whereas the EXPECT checks let the remaining rows
    // run.
    ASSERT_EQ(SplitDosPath(c.sPath, c.sCurrent, split), c.iResult);
    EXPECT_EQ(split.cDrive, c.cDrive);
    // After a failure the components may be half gathered, so just the result and the drive are
    // compared.
    if (c.iResult != DosOk) continue;
    EXPECT_EQ(Joined(split.components), Joined(c.components));
    EXPECT_EQ(split.iFromCurrent, c.iFromCurrent);
    EXPECT_EQ(split.bEndsInSeparator, c.bEndsInSeparator);
  }
}

}  // namespace
