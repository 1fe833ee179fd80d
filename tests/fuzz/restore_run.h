// One restore run on disks the fuzz targets make, with the promises every
// such run keeps checked afterwards: it never writes outside the data
// directory, never leaves a temporary file behind (a damaged copy kept
// beside a file of its name is none), never changes a file the set does not
// name, never hangs, and never ends the process with status
// 0. Without fault rules, a damaged set never restores quietly (it shows at
// least one box or ends the run with status 1) and a sound set of plain
// names restores without a word. With or without them, a sound set restored
// without a word gives every file its bytes, attributes, date and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the operator finds in a disk's folder when asked for that disk.
// The volume file holds sVolume and then sTail: a maker that has the
// stream in memory gives a disk its header and a view of its slice, which
// must stay valid through the run, and so copies nothing.
struct FuzzDisk {
  enum Kind { Volume, NoVolumeFile, NoDiskette };
  Kind eKind = Volume;
  std::string sVolume;  // the volume file's bytes
  std::string_view sTail;

  size_t Size() const { return sVolume.size() + sTail.size(); }
  // All the bytes in sVolume, to be changed there.
  std::string& Bytes() {
    sVolume.append(sTail);
    sTail = {};
    return sVolume;
  }
};

// A file in the data directory before the run (the names of a run differ
// in more than case).
struct ExistingFile {
  std::string sName;  // as the host spells it
  std::string sBytes;
  bool bReadOnly = false;
};

// The checksum of bytes the maker summed as it made them, which stay
// where they are through the run: the set is then read back without
// summing them again.
struct KnownSum {
  const char* pData = nullptr;
  size_t iLength = 0;
  uint16_t iSum = 0;
};

struct RestoreCase {
  std::vector<FuzzDisk> aDisks;       // disk 1, 2, ...
  std::vector<KnownSum> aKnownSums;
  bool bFixed = false;                // disk 1 is a directory on a fixed drive
  bool bDataDirectoryMissing = false; // the data directory is not there yet
  std::vector<ExistingFile> aExisting;
  std::string sFaultRules;            // DOS fault rules set as the run starts
  int iAllocationFailure = 0;         // the Nth checked allocation of the run fails (0: none)
  // Bytes that only a disk of another backup holds (one the restore must
  // refuse): no file in the data directory may hold them afterwards.
  std::string sForeignMarker;
};

// Whether the set on the disks reads as sound, straight from the format
// (as the restore's promises are judged): every disk there, of this set,
// continuing the stream, every entry whole, of a plain name, its checksum
// matching.
bool SetReadsSound(const std::vector<FuzzDisk>& disks);

// Runs the restore from drive A: (the operator inserting the disk asked
// for, and refusing one that is not there or asked for a fourth time), or
// from D:\ for a fixed source, into C:\DATA; then checks the promises and
// reports a broken one through FuzzFault.
void RunRestoreCase(const RestoreCase& run);
