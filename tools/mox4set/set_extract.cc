/*
 * Writes the wanted entries of a backup set into a directory as the set is walked and keeps one
 * outcome per entry it handles. For a file, EntryStarted opens a temporary file and appends an
 * outcome, EntryData adds bytes to that file, and EntryFinished completes the last outcome; the
 * calls must come in that order, one entry at a time. bWanted carries the decision from the first
 * call to the other two, while iHandle and sTemporary say what Drop still has to undo. Directory
 * entries and refused names are settled in EntryStarted alone. ExtractText reports the outcomes
 * once the walk is over.
 */
#include "tools/mox4set/set_extract.h"

#include <cstdio>

#include "backup/entry_name.h"
#include "backup/file_access.h"
#include "backup/temporary_file.h"
#include "platform/dos/dos.h"
#include "tools/mox4set/set_report.h"

namespace {

// Only ASCII letters change, whatever the locale; code page bytes above 0x7F must match exactly.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool Exists(const std::string& path) {
  DosFileInfo info;
  return DosGetFileStatus(path.c_str(), &info) == DosOk;
}

}  // namespace

// Only the last dot counts: A.B.DB becomes A.B.BAD, and a name without a dot, such as README,
// becomes README.BAD.
std::string DamagedCopyName(const std::string& name) {
  size_t dot = name.find_last_of('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".BAD";
}

// aFound is sized from aNames, not from the parameter, which has been moved from by then. This
// relies on aNames being declared before aFound in the class.
ExtractVisitor::ExtractVisitor(std::string directory, std::vector<std::string> names)
    : sDirectory(std::move(directory)), aNames(std::move(names)), aFound(aNames.size(), false) {
  for (std::string& n : aNames) n = Upper(n);
}

// A walk that stops in the middle of an entry leaves a temporary file open; it is closed and
// deleted here.
ExtractVisitor::~ExtractVisitor() { Drop(); }

// Each half checks whether it has something to undo and then resets it, so a second call does
// nothing. The file is closed before it is deleted.
void ExtractVisitor::Drop() {
  if (iHandle >= 0) DosClose(iHandle);
  iHandle = -1;
  if (!sTemporary.empty()) DosDelete(sTemporary.c_str());
  sTemporary.clear();
}

// Meaningful only after the walk. The names come back in upper case, as the constructor stored
// them.
std::vector<std::string> ExtractVisitor::NamesNotFound() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < aNames.size(); ++i) {
    if (!aFound[i]) out.push_back(aNames[i]);
  }
  return out;
}

void ExtractVisitor::EntryStarted(const SetEntry& entry) {
  const EntryHeader& h = entry.sHeader;
  bWanted = aNames.empty();
  for (size_t i = 0; i < aNames.size(); ++i) {
    if (aNames[i] == Upper(h.caName)) {
      // The loop goes on after a match, so a name asked for twice is marked found both times. The
      // mark is set before the name is checked, so a refused entry is not also reported as absent
      // from the set.
      bWanted = true;
      aFound[i] = true;
    }
  }
  if (!bWanted) return;
  bWriteFailed = false;
  ExtractOutcome outcome;
  outcome.sName = h.caName;
  if (!IsPlainEntryName(h.caName) || entry.eVerdict == EntryUnsafeName) {
    outcome.sNote = "not written: " + (entry.eVerdict == EntryUnsafeName ? entry.sProblem
                                                                        : std::string("its name could leave the directory it is written to"));
    aOutcomes.push_back(outcome);
    // With bWanted cleared, EntryData and EntryFinished ignore the entry, so bFailed has to be set
    // here.
    bWanted = false;
    bFailed = true;
    return;
  }
  std::string target = sDirectory + "/" + h.caName;
  if (IsDirectoryEntry(h)) {
    DosFileInfo info;
    bool there = DosGetFileStatus(target.c_str(), &info) == DosOk;
    if (there && info.eKind != DosFileKind::Directory) {
      // A directory entry never changes a file of the same name.
      outcome.sNote = "not made: a file of that name is there";
      bFailed = true;
    } else if (!there && DosMakeDirectory(target.c_str()) != DosOk) {
      outcome.sNote = "the directory cannot be made";
      bFailed = true;
    } else {
      DosSetAttributes(target.c_str(), h.iAttrib);
      outcome.bWritten = true;
    }
    aOutcomes.push_back(outcome);
    bWanted = false;
    return;
  }
  // The restore's own temporary files: made new, never through a link.
  if (CreateTemporaryFile(sDirectory + "/", 'R', h.caName, sTemporary, &iHandle) != DosOk) {
    iHandle = -1;
    sTemporary.clear();
    outcome.sNote = "not written: no file can be made in " + sDirectory;
    aOutcomes.push_back(outcome);
    bWanted = false;
    bFailed = true;
    return;
  }
  // As the restore's files: whoever may use the file there, or what the
  // directory gives new files.
  if (!bNewFileAccessKnown) sNewFileAccess = NewFileAccessIn(sDirectory);
  bNewFileAccessKnown = true;
  DosGiveAccess(iHandle, AccessForFileAt(target, sNewFileAccess));
  // Pushed with bWritten still false; Finish fills in this same element through aOutcomes.back().
  aOutcomes.push_back(outcome);
}

void ExtractVisitor::EntryData(const SetEntry& entry, const uint8_t* data, int n) {
  if (!bWanted || iHandle < 0 || bWriteFailed) return;
  uint32_t written = 0;
  if (DosWrite(iHandle, data, static_cast<uint32_t>(n), &written) != DosOk ||
      written != static_cast<uint32_t>(n)) {
    // A short write counts as a failure too. Later data is then skipped, and Finish removes the
    // file and reports it.
    bWriteFailed = true;
  }
}

void ExtractVisitor::EntryFinished(const SetEntry& entry) {
  if (!bWanted) return;
  bWanted = false;
  Finish(entry);
  // Damaged copies also end up here, because Finish leaves bWritten false for them even when they
  // were put in place.
  if (!aOutcomes.back().bWritten) bFailed = true;
}

void ExtractVisitor::Finish(const SetEntry& entry) {
  ExtractOutcome& outcome = aOutcomes.back();
  const EntryHeader& h = entry.sHeader;
  if (entry.eVerdict == EntryCutShort) {
    Drop();
    outcome.sNote = "not written: " + entry.sProblem;
    return;
  }
  uint16_t date = 0, time = 0;
  DosPackDateTime(ModifiedSeconds(h), &date, &time);
  // After a failed write neither the time nor the commit is tried. All three must succeed before
  // the file may take its final name.
  bool ok = !bWriteFailed && DosSetFileTime(iHandle, date, time) == DosOk && DosCommitData(iHandle) == DosOk;
  // Closing stands outside the condition above so that the handle is released after a failure too.
  // iHandle is reset before Drop can run, which keeps it from closing the handle twice.
  int closed = DosClose(iHandle);
  iHandle = -1;
  if (!ok || closed != DosOk) {
    Drop();
    outcome.sNote = "not written: writing it failed";
    return;
  }
  std::string target = sDirectory + "/" + h.caName;
  std::string placed = target;
  // A damaged copy never takes the place of a file that is there: one whose
  // data does not match its checksum, or whose header is not as the backup
  // writes it.
  bool damaged = entry.eVerdict == EntryChecksumError || entry.eVerdict == EntryDamagedHeader;
  if (damaged && Exists(target)) placed = sDirectory + "/" + DamagedCopyName(h.caName);
  if (DosReplace(sTemporary.c_str(), placed.c_str()) != DosOk) {
    Drop();
    outcome.sNote = "not written: it cannot be put in place";
    return;
  }
  // The temporary name has become the placed file; clearing it keeps Drop from trying to delete
  // it.
  sTemporary.clear();
  DosSetAttributes(placed.c_str(), static_cast<uint16_t>(h.iAttrib & ~AttribArchive));
  if (damaged) {
    outcome.bDamaged = true;
    std::string what = entry.eVerdict == EntryChecksumError ? "CHECKSUM ERROR" : "DAMAGED HEADER (" + entry.sProblem + ")";
    if (placed != target) {
      outcome.sNote = what + ": the damaged copy is " + DamagedCopyName(h.caName) + ", the file that was there is kept";
    } else {
      outcome.sNote = what + ": written as the set holds it";
    }
    return;
  }
  outcome.bWritten = true;
}

std::string ExtractText(const ExtractVisitor& v) {
  std::string out;
  int written = 0;
  for (const ExtractOutcome& o : v.aOutcomes) {
    std::string name = ShownName(o.sName.c_str());
    if (o.bWritten) {
      ++written;
      out += "written   " + name + "\n";
    } else if (o.bDamaged) {
      out += "DAMAGED   " + name + ": " + o.sNote + "\n";
    } else {
      out += "NOT WRITTEN " + name + ": " + o.sNote + "\n";
    }
  }
  for (const std::string& n : v.NamesNotFound()) out += "not in the set: " + ShownName(n.c_str()) + "\n";
  // The total counts outcomes, damaged and refused ones included, but not names missing from the
  // set: two written and one damaged give "2 of 3 written".
  out += std::to_string(written) + " of " + std::to_string(v.aOutcomes.size()) + " written\n";
  return out;
}
