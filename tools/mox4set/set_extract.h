// extract: writes the set's files, or the ones named, into a directory, as
// the restore writes them into the data directory: names that could leave
// the directory, or that the restore could not make a file of, are refused;
// of a name given twice the later entry is the file that stays; each file is written under a temporary name
// made new for it (never through a link), given its date, time and
// attributes through DOS and put in place in one step. A damaged file (its
// checksum does not match, or its header is not as the backup writes it)
// never replaces a file already there: it is kept beside it as NAME.BAD. A
// file the set holds only in part is not written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/set_walk.h"
#include "platform/dos/dos.h"

struct ExtractOutcome {
  std::string sName;
  bool bWritten = false;   // in place under its own name
  bool bDamaged = false;   // written, but its checksum does not match
  std::string sNote;       // why not, or where the damaged copy went
};

class ExtractVisitor : public SetVisitor {
 public:
  // directory: an existing host directory; names: the files wanted, any
  // case (all when empty).
  ExtractVisitor(std::string directory, std::vector<std::string> names);
  ~ExtractVisitor() override;
  void EntryStarted(const SetEntry& entry) override;
  void EntryData(const SetEntry& entry, const uint8_t* data, int n) override;
  void EntryFinished(const SetEntry& entry) override;
  // The names asked for that the set does not hold.
  std::vector<std::string> NamesNotFound() const;

  std::vector<ExtractOutcome> aOutcomes;
  bool bFailed = false;    // something was not written as it should be

 private:
  void Drop();
  void Finish(const SetEntry& entry);

  std::string sDirectory;
  std::vector<std::string> aNames;
  std::vector<bool> aFound;
  bool bWanted = false;
  int iHandle = -1;
  std::string sTemporary;  // host path of the file being written
  bool bWriteFailed = false;
  // What the directory gives new files, taken at the first file.
  DosAccess sNewFileAccess;
  bool bNewFileAccessKnown = false;
};

// The name a damaged copy is kept under: the extension becomes BAD, which no
// company file has.
std::string DamagedCopyName(const std::string& name);

std::string ExtractText(const ExtractVisitor& visitor);
