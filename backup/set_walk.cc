#include "backup/set_walk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "backup/entry_name.h"
#include "backup/set_checksum.h"
#include "backup/stream_reader.h"
#include "platform/dos/dos.h"

// Disks count from 1. iOffered keeps the highest number handed out, so offering the same disk
// again changes nothing; with three paths, 0 and 4 are refused and not counted.
bool ListedDisks::OfferDisk(int n, std::string* path) {
  if (n < 1 || n > static_cast<int>(aPaths.size())) return false;
  iOffered = n > iOffered ? n : iOffered;
  *path = aPaths[static_cast<size_t>(n - 1)];
  return true;
}

// The paths never handed out. OfferDisk keeps iOffered within the list, so the range is valid and
// empty once the last path has been offered.
std::vector<std::string> ListedDisks::Leftover() {
  return std::vector<std::string>(aPaths.begin() + iOffered, aPaths.end());
}

// Counts each verdict other than EntrySound, EntryUnsafeName included.
int SetFindings::DamagedEntries() const {
  int n = 0;
  for (const SetEntry& e : aEntries) n += e.eVerdict != EntrySound;
  return n;
}

// A directory stands for the volume file inside it; anything else is taken as the volume file
// itself. A path that does not exist also comes back unchanged, and the failure shows when
// OpenDisk opens it.
std::string VolumeFileOf(const std::string& path) {
  DosFileInfo info;
  if (DosGetFileStatus(path.c_str(), &info) == DosOk && info.eKind == DosFileKind::Directory) {
    std::string inside = path;
    if (!inside.empty() && inside.back() != '/' && inside.back() != '\\') inside += '/';
    return inside + VolumeFileName;
  }
  return path;
}

std::string StartedText(int32_t started, bool seconds) {
  uint16_t date = 0, time = 0;
  DosPackDateTime(started, &date, &time);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", (date >> 5) & 0x0F, date & 0x1F,
                ((date >> 9) + 1980) % 100, time >> 11, (time >> 5) & 0x3F);
  std::string out = text;
  if (seconds) {
    // The packed time keeps seconds halved; the stored ones are exact
    // (time zones differ by whole minutes).
    std::snprintf(text, sizeof text, ":%02d", static_cast<int>((started % 60 + 60) % 60));
    out += text;
  }
  return out;
}

namespace {

// Reads far ahead: a large buffer keeps the number of reads of a big set
// small. Reads still end on block boundaries of each volume file.
constexpr int WalkBufferSize = 64 * BlockSize * 8 + EntryHeaderSize;

// One disk as it was read.
struct DiskRead {
  std::string sPath;        // as given
  VolumeHeader sHeader;
  int64_t lStreamStart = 0; // stream position of its first byte after the header
  int64_t lBytes = 0;       // stream bytes it gave
  int64_t lFirstHeader = -1;  // stream position of the first entry header on it
  int64_t lVolumeBytes = -1;  // size of its volume file, when known
};

class Walk {
 public:
  Walk(SetDisks& disks, SetVisitor* visitor) : rDisks(disks), pVisitor(visitor) {}

  SetFindings Run();

 private:
  static int Read(void* context, uint8_t* into, int n);
  static int Change(void* context, VolumeHeader* header);
  static int64_t Length(void* context);
  static int Reject(void* context, const DiskMismatch& why, VolumeHeader* header);
  static int64_t Skip(void* context, int64_t n);
  bool OpenDisk(int n);
  void CloseDisk();
  int DiskOf(int64_t position) const;
  void CheckEntryHeader(SetEntry& entry);
  void CheckFirstEntries();
  void Problem(const std::string& text) { sFindings.aProblems.push_back(text); }

  SetDisks& rDisks;
  SetVisitor* pVisitor;
  SetFindings sFindings;
  std::vector<DiskRead> aDisks;
  std::unordered_set<std::string> aNamesMet;  // of the entries met so far
  int iHandle = -1;
  int64_t lReadTotal = 0;   // stream bytes read from all disks
  int64_t lTaken = 0;       // stream bytes taken by the walk
  bool bNoMoreDisks = false;  // the stream goes on past the disks that could be read
};

int Walk::Read(void* context, uint8_t* into, int n) {
  Walk* w = static_cast<Walk*>(context);
  // Change has promised an empty last disk; returning 0 bytes is what makes the reader see its
  // end.
  if (w->bNoMoreDisks) return 0;
  uint32_t got = 0;
  if (w->iHandle < 0 || DosRead(w->iHandle, into, static_cast<uint32_t>(n), &got) != DosOk) {
    w->Problem("disk " + std::to_string(w->aDisks.size()) + " cannot be read to its end (" +
               w->aDisks.back().sPath + ")");
    return -1;
  }
  // Counts what was delivered, not what was asked for, as the last read of a disk is usually
  // short. DiskOf and the start of the next disk depend on both totals.
  w->aDisks.back().lBytes += got;
  w->lReadTotal += got;
  return static_cast<int>(got);
}

int64_t Walk::Skip(void* context, int64_t n) {
  Walk* w = static_cast<Walk*>(context);
  if (w->bNoMoreDisks || w->iHandle < 0) return 0;
  DiskRead& d = w->aDisks.back();
  int64_t left = d.lVolumeBytes - VolumeHeaderSize - d.lBytes;
  if (d.lVolumeBytes < 0 || left <= 0) return 0;
  int64_t skip = n < left ? n : left;
  for (int64_t done = 0; done < skip;) {
    int64_t step = skip - done < (int64_t{1} << 30) ? skip - done : int64_t{1} << 30;
    uint32_t position = 0;
    if (DosSeek(w->iHandle, static_cast<int32_t>(step), DosSeekCurrent, &position) != DosOk) {
      w->Problem("disk " + std::to_string(w->aDisks.size()) + " cannot be read to its end (" + d.sPath + ")");
      return -1;
    }
    done += step;
  }
  d.lBytes += skip;
  w->lReadTotal += skip;
  return skip;
}

int Walk::Change(void* context, VolumeHeader* header) {
  Walk* w = static_cast<Walk*>(context);
  w->CloseDisk();
  int next = static_cast<int>(w->aDisks.size()) + 1;
  // A disk that was never finished has no disk after it (that is said).
  bool unfinished = w->aDisks.back().sHeader.cLastDisk == 0;
  if (unfinished || !w->OpenDisk(next)) {
    // Without the next disk the stream ends here, but what the disks read
    // so far hold is still checked to its last byte: go on as if behind
    // them stood an empty last disk (the problem is noted).
    w->bNoMoreDisks = true;
    *header = MakeProvisionalHeader(next, w->aDisks.back().sHeader.lStarted, 'Y');
    return 0;
  }
  *header = w->aDisks.back().sHeader;
  return 0;
}

int64_t Walk::Length(void* context) {
  Walk* w = static_cast<Walk*>(context);
  if (w->bNoMoreDisks) return 0;
  int64_t bytes = w->aDisks.back().lVolumeBytes;  // taken when it was opened
  return bytes < 0 ? -1 : bytes - VolumeHeaderSize;
}

std::string ForeignDiskText(int n, const DiskMismatch& why, const std::string& given) {
  std::string disk = "disk " + std::to_string(n) + " (" + given + ")";
  std::string started = " (started " + StartedText(why.sFound.lStarted, true) + ", disk " + std::to_string(n - 1) +
                        " " + StartedText(why.sBefore.lStarted, true) + ")";
  if (why.eFit == DiskStartedBefore) {
    return disk + " was started before disk " + std::to_string(n - 1) + ": it belongs to another backup" + started;
  }
  std::string where = why.lExpectedFirst == 0 ? "no entry begins on it"
                                              : "its first entry begins at offset " + std::to_string(why.lExpectedFirst);
  return disk + " does not continue the stream of disk " + std::to_string(n - 1) + ": " + where +
         ", its header says " + std::to_string(why.sFound.lFirstEntry) + "; it belongs to another backup" + started;
}

// A disk of another backup: what was read of it is forgotten, and another
// disk is asked for in its place, or the set ends before it.
int Walk::Reject(void* context, const DiskMismatch& why, VolumeHeader* header) {
  Walk* w = static_cast<Walk*>(context);
  w->CloseDisk();
  DiskRead rejected = w->aDisks.back();
  w->aDisks.pop_back();
  w->lReadTotal -= rejected.lBytes;
  int n = static_cast<int>(w->aDisks.size()) + 1;
  w->sFindings.iDisks = n - 1;
  if (w->pVisitor) w->pVisitor->DiskRejected(n);
  std::string text = ForeignDiskText(n, why, rejected.sPath);
  if (!w->rDisks.Rejected(n, text)) {
    w->Problem(text);
  } else if (w->OpenDisk(n)) {
    *header = w->aDisks.back().sHeader;
    return 0;
  }
  // The set ends before it; what the disks before it hold is still read
  // to its end, as when a disk is missing.
  w->bNoMoreDisks = true;
  *header = MakeProvisionalHeader(n, why.sBefore.lStarted, 'Y');
  return 0;
}

void Walk::CloseDisk() {
  // May be called with nothing open: Change closes the disk, and Run closes once more at the end.
  if (iHandle >= 0) DosClose(iHandle);
  iHandle = -1;
}

// Opens disk n and checks its header against the disks before it; false,
// with the problem noted, when the set cannot go on with it.
bool Walk::OpenDisk(int n) {
  for (;;) {
    std::string given;
    if (!rDisks.OfferDisk(n, &given)) {
      if (n == 1) {
        Problem("no disk was given");
      } else {
        Problem("disk " + std::to_string(n) + " is missing: the set continues past disk " +
                std::to_string(n - 1));
      }
      return false;
    }
    std::string why;
    std::string volume = VolumeFileOf(given);
    // Its size first: asking it later would drop what the read of its
    // header read ahead.
    DosFileInfo info;
    int64_t volumeBytes = DosGetFileStatus(volume.c_str(), &info) == DosOk ? int64_t{info.lSize} : -1;
    int handle = -1;
    VolumeHeader header;
    uint8_t bytes[VolumeHeaderSize];
    uint32_t got = 0;
    if (DosOpen(volume.c_str(), DosAccessRead, &handle) != DosOk) {
      why = given + " holds no backup set (no " + VolumeFileName + ")";
    } else if (DosRead(handle, bytes, VolumeHeaderSize, &got) != DosOk) {
      why = "the header of " + given + " cannot be read";
    } else {
      switch (CheckVolumeHeader(bytes, static_cast<int>(got), n, &header)) {
        case VolumeShort:
          why = "the header of " + given + " is cut short: " + std::to_string(got) + " of its " +
                std::to_string(VolumeHeaderSize) + " bytes";
          break;
        case VolumeBadVersion:
          why = given + " was written with format version " + std::to_string(header.iVersion) +
                ", not " + std::to_string(SetFormatVersion);
          break;
        case VolumeWrongDisk: {
          for (const DiskRead& d : aDisks) {
            if (d.sHeader.iDiskNo == header.iDiskNo && d.sHeader.lStarted == header.lStarted) {
              why = "disk " + std::to_string(header.iDiskNo) + " was given twice (" + given +
                    " again as disk " + std::to_string(n) + ")";
            }
          }
          if (why.empty()) {
            why = "disk " + std::to_string(n) + " is not " + given + ": that is disk " +
                  std::to_string(header.iDiskNo) + " of a set (disks go in order)";
          }
          break;
        }
        case VolumeOk:
          // Whether it continues the set is told by the stream reader.
          break;
      }
    }
    if (why.empty()) {
      iHandle = handle;
      DiskRead d;
      d.sPath = given;
      d.sHeader = header;
      d.lStreamStart = lReadTotal;
      d.lVolumeBytes = volumeBytes;
      aDisks.push_back(d);
      sFindings.iDisks = n;
      std::string where = "disk " + std::to_string(n) + " (" + given + ")";
      if (header.cLastDisk == 0 && n == 1) {
        Problem(where + " was never finished: the backup broke off while writing it");
      } else if (header.cLastDisk != 'Y' && header.cLastDisk != 'N') {
        char flag[8];
        std::snprintf(flag, sizeof flag, "0x%02X", static_cast<unsigned char>(header.cLastDisk));
        Problem(where + ": its last-disk flag is " + flag + ", neither Y nor N");
      }
      for (uint8_t b : header.caReserved) {
        if (b != 0) {
          Problem(where + ": the reserved bytes of its header are not zero");
          break;
        }
      }
      if (pVisitor) pVisitor->DiskOpened(n, given, header);
      return true;
    }
    if (handle >= 0) DosClose(handle);
    if (!rDisks.Rejected(n, why)) {
      Problem(why);
      return false;
    }
  }
}

// The disk whose bytes hold the stream position.
int Walk::DiskOf(int64_t position) const {
  // With 249 bytes on disk 1, position 248 is on disk 1 and 249 on disk 2. A disk without stream
  // bytes matches no position, and a position behind all bytes goes to the last disk.
  for (size_t i = 0; i < aDisks.size(); ++i) {
    const DiskRead& d = aDisks[i];
    if (position >= d.lStreamStart && position < d.lStreamStart + d.lBytes) return static_cast<int>(i) + 1;
  }
  return static_cast<int>(aDisks.size());
}

// What the backup writes into a header: names, lengths, kinds and the
// fields it fills with fixed values. Anything else is damage.
void Walk::CheckEntryHeader(SetEntry& entry) {
  const EntryHeader& h = entry.sHeader;
  const FileStatus& st = h.sStatus;
  auto damaged = [&](const std::string& why) {
    if (entry.eVerdict != EntryDamagedHeader) {
      entry.eVerdict = EntryDamagedHeader;
      entry.sProblem = why;
    }
  };
  uint16_t kind = st.iMode & ModeKindMask;
  bool directory = kind == ModeDirectory;
  if (std::memchr(h.caName, 0, EntryNameSize) == nullptr) damaged("its name is not terminated");
  if (h.caName[0] == 0) damaged("its name is empty");
  for (const char* p = h.caName; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') {
      damaged("its name is not in upper case");
      break;
    }
  }
  if (kind != ModeRegular && kind != ModeDirectory) damaged("its kind (iMode) is neither file nor directory");
  else if (st.iMode != ModeFromAttributes(kind, h.iAttrib, h.caName)) damaged("its mode does not match its attributes");
  if ((h.iAttrib & ~(AttribReadOnly | AttribHidden | AttribSystem | AttribDirectory | AttribArchive)) != 0) {
    damaged("its attributes hold bits no file has");
  }
  if (((h.iAttrib & AttribDirectory) != 0) != directory) damaged("its attributes and its kind disagree");
  if (!directory && h.lStoredLen < 0) damaged("its data length is negative");
  if (!directory && h.lStoredLen != st.lSize) damaged("its data length and its size differ");
  if (st.iDevice < 0 || st.iDevice > 25 || st.iRDevice != st.iDevice) damaged("its drive numbers are not a drive");
  if (st.iInode != 0 || st.iLinks != 1 || st.iUser != 0 || st.iGroup != 0) {
    damaged("its status block holds values the backup never writes");
  }
  if (st.lAccessed != st.lModified || st.lChanged != st.lModified) damaged("its three file times differ");
  if (h.cPacked != 'N') damaged("its packed flag is not N");
  // The restore writes a name given twice twice: the later entry is the
  // file it leaves.
  if (!aNamesMet.insert(h.caName).second) {
    Problem("the set holds " + std::string(h.caName) + " twice: the later entry is the one restored");
  }
  if (entry.eVerdict == EntrySound && !IsPlainEntryName(h.caName)) {
    entry.eVerdict = EntryUnsafeName;
    entry.sProblem = "its name could leave the directory it is written to";
  } else if (entry.eVerdict == EntrySound && !FitsRestoreTarget(h.caName)) {
    entry.eVerdict = EntryUnsafeName;
    entry.sProblem = "its name is too long for the restore to make its file (the drive, a backslash and the name pass " +
                     std::to_string(RestoreTargetMax) + " characters)";
  }
}

// Each disk's header says where the first entry header on it begins: check
// it against where the walk found one, on the disks read to their end.
void Walk::CheckFirstEntries() {
  for (size_t i = 0; i < aDisks.size(); ++i) {
    const DiskRead& d = aDisks[i];
    // True when the walk has taken all bytes of this disk, not merely when the reader has fetched
    // them.
    bool readWhole = d.lStreamStart + d.lBytes <= lTaken;
    int32_t expected = d.lFirstHeader >= 0
                           ? static_cast<int32_t>(VolumeHeaderSize + (d.lFirstHeader - d.lStreamStart))
                           : 0;
    // On a disk not walked to its end, finding no header proves nothing. One that was found is
    // certainly the first, so it is checked even then.
    if (!readWhole && d.lFirstHeader < 0) continue;
    if (d.sHeader.lFirstEntry != expected) {
      std::string where = "disk " + std::to_string(i + 1) + " (" + d.sPath + ")";
      if (expected == 0) {
        Problem(where + ": its header points at an entry at offset " + std::to_string(d.sHeader.lFirstEntry) +
                ", but no entry begins on it");
      } else {
        Problem(where + ": its header points at offset " + std::to_string(d.sHeader.lFirstEntry) +
                " for its first entry, which begins at " + std::to_string(expected));
      }
    }
  }
}

SetFindings Walk::Run() {
  if (!OpenDisk(1)) return sFindings;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[WalkBufferSize]);
  StreamReader reader;
  StartStream(&reader, buffer.get(), WalkBufferSize, aDisks.back().sHeader,
              VolumeSource{&Read, &Change, this, &Length, &Reject, &Skip});
  // Whether the first entry's data is wanted is known from its header: the
  // first read brings that header alone.
  reader.lNextReadNeeds = EntryHeaderSize + BlockSize;
  for (;;) {
    SetEntry entry;
    entry.lStreamOffset = lTaken;
    int result = TakeEntryHeader(&reader, &entry.sHeader);
    if (result < 0) break;  // a disk problem, already noted
    if (result == EntrySetComplete) {
      sFindings.bComplete = !bNoMoreDisks;
      break;
    }
    if (result == EntryCutInHeader && reader.iFill == 0) {
      const DiskRead& last = aDisks.back();
      Problem("disk " + std::to_string(aDisks.size()) + " (" + last.sPath + ") says an entry begins at offset " +
              std::to_string(last.sHeader.lFirstEntry) + ", but the set ends before it: it was cut there");
      break;
    }
    if (result == EntryCutInHeader) {
      Problem("the set ends inside an entry header: " + std::to_string(reader.iFill) + " of its " +
              std::to_string(EntryHeaderSize) + " bytes are there");
      break;
    }
    lTaken += EntryHeaderSize;
    entry.iFirstDisk = DiskOf(entry.lStreamOffset);
    DiskRead& first = aDisks[static_cast<size_t>(entry.iFirstDisk - 1)];
    if (first.lFirstHeader < 0) first.lFirstHeader = entry.lStreamOffset;
    CheckEntryHeader(entry);
    if (pVisitor) pVisitor->EntryStarted(entry);

    bool directory = IsDirectoryEntry(entry.sHeader);
    bool cut = false;
    if (!directory && entry.sHeader.lStoredLen < 0) {
      // Nothing after such a header can be found.
      Problem("the stream cannot be followed past " + std::string(entry.sHeader.caName));
      entry.iLastDisk = entry.iFirstDisk;
      sFindings.aEntries.push_back(entry);
      if (pVisitor) pVisitor->EntryFinished(entry);
      break;
    }
    int64_t remaining = EntryDataLength(entry.sHeader);
    uint16_t sum = 0;
    entry.bDataRead = directory || pVisitor == nullptr || pVisitor->WantsData(entry);
    while (remaining > 0 && !entry.bDataRead) {
      int64_t n = 0;
      if (PassOverData(&reader, remaining, &n) != EntryReadOk) {
        cut = true;
        break;
      }
      pVisitor->EntryDataPassed(entry, n);
      remaining -= n;
      lTaken += n;
      sFindings.lDataBytes += n;
    }
    while (remaining > 0) {
      const uint8_t* data = nullptr;
      int n = 0;
      if (NextDataPiece(&reader, remaining, &data, &n) != EntryReadOk) {
        cut = true;
        break;
      }
      sum = AddToChecksum(sum, data, static_cast<size_t>(n));
      if (pVisitor) pVisitor->EntryData(entry, data, n);
      ConsumeStream(&reader, n);
      remaining -= n;
      lTaken += n;
      sFindings.lDataBytes += n;
    }
    entry.iComputedSum = sum;
    if (!cut && !directory) {
      if (TakeChecksum(&reader, &entry.iStoredSum) != EntryReadOk) {
        cut = true;
      } else {
        lTaken += ChecksumSize;
      }
    }
    entry.iLastDisk = lTaken > 0 ? DiskOf(lTaken - 1) : 1;
    if (cut) {
      entry.eVerdict = EntryCutShort;
      entry.sProblem = remaining > 0 ? "the set ends inside its data, " + std::to_string(remaining) +
                                           " bytes before its end"
                                     : "the set ends before its checksum";
    } else if (!directory && entry.bDataRead && entry.iStoredSum != entry.iComputedSum &&
               entry.eVerdict != EntryDamagedHeader) {
      char text[64];
      std::snprintf(text, sizeof text, "stored checksum %04X, its data sum to %04X", entry.iStoredSum,
                    entry.iComputedSum);
      entry.eVerdict = EntryChecksumError;
      entry.sProblem = text;
    }
    sFindings.aEntries.push_back(entry);
    if (pVisitor) pVisitor->EntryFinished(entry);
    if (cut) break;
  }
  CloseDisk();
  CheckFirstEntries();
  for (size_t i = 1; i < aDisks.size(); ++i) {
    if (StartedBack(aDisks[i - 1].sHeader, aDisks[i].sHeader)) {
      sFindings.aNotes.push_back("disk " + std::to_string(i + 1) + " was started " +
                                 StartedText(aDisks[i].sHeader.lStarted, true) + ", before disk " + std::to_string(i) +
                                 " (" + StartedText(aDisks[i - 1].sHeader.lStarted, true) +
                                 "): the clock went back between them; the stream runs on, so it belongs to the set");
    }
  }
  std::vector<std::string> leftover = rDisks.Leftover();
  if (sFindings.bComplete) {
    for (const std::string& extra : leftover) {
      Problem(extra + " was given after the last disk of the set (disk " + std::to_string(aDisks.size()) + ")");
    }
  } else if (!aDisks.empty() && aDisks.back().sHeader.cLastDisk == 'Y' && !leftover.empty()) {
    // The stream stopped on a disk that says it is the last, with more given.
    Problem("disk " + std::to_string(aDisks.size()) + " says it is the last, but the set goes on: " +
            leftover.front() + " was not read");
  }
  sFindings.bSound = sFindings.bComplete && sFindings.aProblems.empty() && sFindings.DamagedEntries() == 0;
  return sFindings;
}

}  // namespace

SetFindings WalkSet(SetDisks& disks, SetVisitor* visitor) {
  Walk walk(disks, visitor);
  return walk.Run();
}

SetFindings VerifySet(const std::vector<std::string>& disks) {
  ListedDisks listed(disks);
  // Without a visitor the data is only summed, and the findings are the whole result.
  return WalkSet(listed, nullptr);
}
