// mox4db: creates, fills and dumps record-manager files from readable texts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "tools/mox4db/definition_text.h"
#include "tools/mox4db/record_file_tool.h"
#include "tools/mox4db/record_text.h"

namespace {

// main prints this text to standard error when the arguments fit no command, so the argument
// counts tested there must match the three forms shown here.
const char* const Usage =
    "usage: mox4db create FILE DEFINITION [RECORDS...]   new file from a definition, then records\n"
    "       mox4db load FILE RECORDS...                    append records\n"
    "       mox4db dump FILE [DEFINITION-OUT RECORDS-OUT]  definition and records (standard output\n"
    "                                                      when no files are named)\n"
    "Creates, fills and dumps record-manager files from readable texts.\n"
    "  --help     this text\n"
    "  --version  the version\n";

// Binary mode keeps the bytes as they are; ParseRecordText takes off a carriage return at a line's
// end itself. An empty file is a success with empty text, because the result depends on the open
// and not on how much was copied.
bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

int Fail(const std::string& message) {
  std::cerr << "mox4db: " << message << "\n";
  return 1;
}

// The record manager takes host paths as they are; make them absolute so
// the file does not depend on where the tool runs.
std::string HostPath(const std::string& path) { return std::filesystem::absolute(path).string(); }

// Parses all sources before the first insert, so a syntax error in the last text leaves the file
// as it was. The records keep the order of the sources.
bool LoadRecordTexts(const std::string& file, uint16_t recordLength,
                     const std::vector<std::string>& sources, std::string& error) {
  std::vector<std::string> all;
  for (const std::string& source : sources) {
    std::string text;
    if (!ReadText(source, text)) {
      error = "cannot read " + source;
      return false;
    }
    // Each text gets its own vector because ParseRecordText replaces its output. Line numbers and
    // the size limit also start afresh per text, which is why the source's name goes in front of
    // the error.
    std::vector<std::string> records;
    if (!ParseRecordText(text, recordLength, records, error)) {
      error = source + ": " + error;
      return false;
    }
    all.insert(all.end(), records.begin(), records.end());
  }
  return InsertRecords(file, all, error);
}

}  // namespace

int main(int argc, char** argv) {
  switch (HandleCommonOptions(argc, argv, "mox4db", Usage, {})) {
    case CommonOptions::Done: return 0;
    case CommonOptions::Bad: return UsageErrorStatus;
    case CommonOptions::Run: break;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // A "--" is dropped wherever it stands, so the counts below see just the command and its
  // operands.
  args.erase(std::remove(args.begin(), args.end(), std::string("--")), args.end());
  if (args.size() < 2) {
    std::cerr << Usage;
    return UsageErrorStatus;
  }
  const std::string& command = args[0];
  // The texts' paths stay as given, since they are opened directly with a stream.
  std::string file = HostPath(args[1]);
  std::string error;
  if (command == "create" && args.size() >= 3) {
    std::string text;
    if (!ReadText(args[2], text)) return Fail("cannot read " + args[2]);
    FileDefinition d;
    // The definition is parsed before the create, so a bad one touches no record file.
    if (!ParseDefinitionText(text, d, error)) return Fail(args[2] + ": " + error);
    if (!CreateRecordFileFromDefinition(file, d, error)) return Fail(error);
    std::vector<std::string> sources(args.begin() + 3, args.end());
    if (!LoadRecordTexts(file, d.iRecordLength, sources, error)) {
      // Records inserted before the failure would otherwise stay behind in a half-filled file.
      // InsertRecords has closed the file by the time it returns.
      std::filesystem::remove(file);
      return Fail(error);
    }
    return 0;
  }
  if (command == "load" && args.size() >= 3) {
    FileDefinition d;
    std::vector<std::string> existing;
    // The texts can't be parsed without the record length, and this is where it comes from. A file
    // that can't be opened also ends the command here, before a source is read.
    if (!ReadRecordFile(file, d, existing, error)) return Fail(error);
    std::vector<std::string> sources(args.begin() + 2, args.end());
    return LoadRecordTexts(file, d.iRecordLength, sources, error) ? 0 : Fail(error);
  }
  // The two output names come together or not at all: a dump with just one of them has three
  // arguments and ends in the usage text.
  if (command == "dump" && (args.size() == 2 || args.size() == 4)) {
    FileDefinition d;
    std::vector<std::string> records;
    if (!ReadRecordFile(file, d, records, error)) return Fail(error);
    std::string definition = FormatDefinitionText(d);
    std::string text = FormatRecordText(records);
    if (args.size() == 2) {
      std::cout << definition << "\n" << text;
      return 0;
    }
    if (!WriteText(args[2], definition)) return Fail("cannot write " + args[2]);
    if (!WriteText(args[3], text)) return Fail("cannot write " + args[3]);
    return 0;
  }
  // Reached by an unknown command and by a known one with the wrong number of arguments.
  std::cerr << Usage;
  return UsageErrorStatus;
}
