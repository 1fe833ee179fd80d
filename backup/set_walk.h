// Reading a whole backup set to check it, without writing anything: every
// disk header (version, numbering, start times, the last-disk flag, where
// the first entry begins), every entry header and every checksum. The same
// stream reader as the restore takes the entries from the disks; callers
// see each entry's header and bytes as they pass (to list, compare or
// extract them) and get the findings at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/entry_header.h"
#include "backup/volume_header.h"

// Where the disks of a set come from.
class SetDisks {
 public:
  virtual ~SetDisks() = default;
  // The path (host or DOS) offered as disk n of the set: its volume file or
  // the directory that holds it; false when no disk n is given.
  virtual bool OfferDisk(int n, std::string* path) = 0;
  // The disk offered as n cannot be used, for the reason given; true when
  // another may be offered in its place (a prompt asks again).
  virtual bool Rejected(int n, const std::string& why) { return false; }
  // Disks given beyond the last disk of the set, once the set has ended.
  virtual std::vector<std::string> Leftover() { return {}; }
};

// The disks named on a command line, in order.
class ListedDisks : public SetDisks {
 public:
  explicit ListedDisks(std::vector<std::string> paths) : aPaths(std::move(paths)) {}
  bool OfferDisk(int n, std::string* path) override;
  std::vector<std::string> Leftover() override;

 private:
  std::vector<std::string> aPaths;
  int iOffered = 0;
};

enum EntryVerdict {
  EntrySound = 0,
  EntryChecksumError = 1,
  EntryCutShort = 2,       // the set ends inside its data or before its checksum
  EntryUnsafeName = 3,     // its name could leave the directory it is written to
  EntryDamagedHeader = 4,  // fields that contradict each other or the format
};

struct SetEntry {
  EntryHeader sHeader;
  int iFirstDisk = 0;       // disk its header begins on
  int iLastDisk = 0;        // disk its last byte lies on
  int64_t lStreamOffset = 0;
  uint16_t iStoredSum = 0;
  uint16_t iComputedSum = 0;
  EntryVerdict eVerdict = EntrySound;
  bool bDataRead = true;    // false: its data was passed over, its checksum not checked
  std::string sProblem;     // why, when the verdict is not sound
};

// Called as the set is read. Every callback is optional.
class SetVisitor {
 public:
  virtual ~SetVisitor() = default;
  virtual void DiskOpened(int n, const std::string& path, const VolumeHeader& header) {}
  // The disk last opened as n does not continue the set: nothing of it is
  // passed on, and another disk n may be opened.
  virtual void DiskRejected(int n) {}
  // An entry's header has been read (its verdict so far: sound, unsafe name
  // or damaged header).
  virtual void EntryStarted(const SetEntry& entry) {}
  // Whether the entry's data is wanted; when not, the walk passes over it
  // on the disk and its checksum is not checked (bDataRead stays false).
  virtual bool WantsData(const SetEntry& entry) { return true; }
  // The next n bytes of the entry's data.
  virtual void EntryData(const SetEntry& entry, const uint8_t* data, int n) {}
  // n bytes of the entry's data were passed over.
  virtual void EntryDataPassed(const SetEntry& entry, int64_t n) {}
  // The entry has been read to its end, or as far as the set goes.
  virtual void EntryFinished(const SetEntry& entry) {}
};

struct SetFindings {
  bool bSound = false;              // every disk and every entry as it should be
  bool bComplete = false;           // the stream was read to the end of the set
  int iDisks = 0;                   // disks read
  std::vector<SetEntry> aEntries;   // every entry met, in stream order
  int64_t lDataBytes = 0;           // data bytes of the entries read or passed over
  std::vector<std::string> aProblems;  // what is wrong with the set itself
  std::vector<std::string> aNotes;     // what is odd but does no harm
  int DamagedEntries() const;
};

// The volume file of a disk given as a path: the path itself, or the
// volume file inside it when it is a directory.
std::string VolumeFileOf(const std::string& path);

// Reads the set from its disks, in order, telling the visitor (may be null)
// what passes.
SetFindings WalkSet(SetDisks& disks, SetVisitor* visitor);

// The whole check of a set on the disks given, in order.
SetFindings VerifySet(const std::vector<std::string>& disks);

// A start time as people read it: MM/DD/YY HH:MM in local time, with the
// seconds (HH:MM:SS) when asked.
std::string StartedText(int32_t started, bool seconds = false);
