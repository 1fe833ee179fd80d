// What list and verify print: one line per entry and a total or summary,
// or one JSON object with the disks, the entries and the findings.
#pragma once

#include <string>
#include <vector>

#include "backup/set_walk.h"

// The disks as the walk opened them, for the reports.
struct DiskSeen {
  int iDisk = 0;
  std::string sPath;
  VolumeHeader sHeader;
};

// A name from a disk as a terminal may show it: code page 437 as UTF-8,
// never a raw control byte.
std::string ShownName(const char* name);

// A number with commas between groups of three digits.
std::string Grouped(int64_t number);

// "RHSA" with '-' for each attribute not set.
std::string AttributeLetters(uint16_t attrib);

// The entry's last-write date and time as DOS keeps them, MM/DD/YY HH:MM:SS.
std::string EntryTimeText(const EntryHeader& header);

std::string ListText(const SetFindings& findings);
std::string VerifyText(const SetFindings& findings);
// Problems of the set itself, one line each, for standard error.
std::string ProblemsText(const SetFindings& findings);
std::string SetJson(const SetFindings& findings, const std::vector<DiskSeen>& disks, bool checks);
// The findings' summary as JSON members (no braces), for other reports.
std::string FindingsJsonMembers(const SetFindings& findings);
