// compare: the set's files against the files of a directory, found without
// regard to case as the module finds them: bytes, date and time (to the two
// seconds DOS keeps), attributes (the archive bit aside: it only says that a
// file changed since it was last backed up), and the company files
// ("MOX4*.DB") missing on either side.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "backup/set_walk.h"

struct FileDifference {
  std::string sName;         // as the set holds it, or as the directory does
  bool bOnlyInSet = false;
  bool bOnlyInDirectory = false;
  bool bBytes = false;
  int64_t lFirstDifference = -1;  // offset of the first byte that differs
  int64_t lSetSize = 0, lDirectorySize = 0;
  bool bTime = false;
  std::string sSetTime, sDirectoryTime;
  bool bAttributes = false;
  uint16_t iSetAttrib = 0, iDirectoryAttrib = 0;
  bool bNotCompared = false;  // the entry is damaged or its name unsafe
  std::string sWhy;
};

class CompareVisitor : public SetVisitor {
 public:
  explicit CompareVisitor(std::string directory);
  ~CompareVisitor() override;
  void EntryStarted(const SetEntry& entry) override;
  // Only the data of a file of the directory that is compared byte for byte.
  bool WantsData(const SetEntry& entry) override { return iHandle >= 0; }
  void EntryData(const SetEntry& entry, const uint8_t* data, int n) override;
  void EntryFinished(const SetEntry& entry) override;
  // After the walk: the company files of the directory the set lacks.
  void FindDirectoryOnly();

  std::vector<FileDifference> aDifferences;
  int iSame = 0;

 private:
  std::string sDirectory;
  std::unordered_set<std::string> aSeen;  // upper-case names of the set's entries
  FileDifference sCurrent;
  int iHandle = -1;
  int64_t lOffset = 0;
  std::vector<uint8_t> aScratch;
};

std::string CompareText(const std::vector<FileDifference>& differences, int same, const std::string& directory);
std::string CompareJson(const std::vector<FileDifference>& differences, int same, const SetFindings& findings);
