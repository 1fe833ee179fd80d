/*
 * Compares the entries of a set, as the set is walked, with the files of the same names in a
 * directory, and words the result as text or JSON. For one entry at a time the walk calls
 * EntryStarted, EntryData for its blocks and EntryFinished, which work on a shared current
 * difference, offset and open file. FindDirectoryOnly comes after the walk, because it reports the
 * files whose names the walk did not record. CompareText and CompareJson then turn the collected
 * differences into a report.
 */
#include "tools/mox4set/set_compare.h"

#include <cstring>

#include "backup/entry_name.h"
#include "platform/dos/dos.h"
#include "common/json_text.h"
#include "tools/mox4set/set_report.h"

namespace {

// Changes only a to z, whatever the locale, so that names from the set and from the directory meet
// under one key in aSeen.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Puts the time into an empty entry header so that EntryTimeText words it just as it words the
// set's own time.
std::string DosTimeText(int64_t seconds) {
  EntryHeader h;
  h.sStatus.lModified = static_cast<int32_t>(static_cast<uint32_t>(seconds));
  return EntryTimeText(h);
}

// Compares the packed DOS date and time, which count in steps of two seconds: 05:05:04 and
// 05:05:05 are the same, 05:05:06 is not.
bool SameDosTime(int64_t a, int64_t b) {
  uint16_t da = 0, ta = 0, db = 0, tb = 0;
  DosPackDateTime(a, &da, &ta);
  DosPackDateTime(b, &db, &tb);
  return da == db && ta == tb;
}

// The archive bit is left out: a backup clears it on the files it has saved, so with it unchanged
// files would differ from their own backup.
constexpr uint16_t ComparedAttributes = AttribReadOnly | AttribHidden | AttribSystem;

}  // namespace

CompareVisitor::CompareVisitor(std::string directory) : sDirectory(std::move(directory)) {}

CompareVisitor::~CompareVisitor() {
  if (iHandle >= 0) DosClose(iHandle);
}

void CompareVisitor::EntryStarted(const SetEntry& entry) {
  const EntryHeader& h = entry.sHeader;
  sCurrent = FileDifference();
  sCurrent.sName = h.caName;
  sCurrent.lSetSize = EntryDataLength(h);
  aSeen.insert(Upper(h.caName));
  lOffset = 0;
  // Comes before the path is built, so a name that leads elsewhere is not looked up or opened.
  if (!IsPlainEntryName(h.caName)) {
    sCurrent.bNotCompared = true;
    sCurrent.sWhy = "its name could leave the directory";
    return;
  }
  std::string path = sDirectory + "/" + h.caName;
  DosFileInfo info;
  if (DosGetFileStatus(path.c_str(), &info) != DosOk) {
    sCurrent.bOnlyInSet = true;
    return;
  }
  bool directory = IsDirectoryEntry(h);
  // Returning here leaves no file open, so EntryData only counts the bytes.
  if ((info.eKind == DosFileKind::Directory) != directory) {
    sCurrent.bBytes = true;
    sCurrent.sWhy = directory ? "a directory in the set, not one in the directory" : "a directory, not a file";
    return;
  }
  uint16_t setAttrib = h.iAttrib & ComparedAttributes, dirAttrib = info.iAttrib & ComparedAttributes;
  if (setAttrib != dirAttrib) {
    sCurrent.bAttributes = true;
    sCurrent.iSetAttrib = h.iAttrib;
    sCurrent.iDirectoryAttrib = info.iAttrib;
  }
  if (directory) return;
  if (!SameDosTime(ModifiedSeconds(h), info.lModified)) {
    sCurrent.bTime = true;
    sCurrent.sSetTime = EntryTimeText(h);
    sCurrent.sDirectoryTime = DosTimeText(info.lModified);
  }
  sCurrent.lDirectorySize = info.lSize;
  // The file is opened even when the sizes differ, for EntryData to find where the bytes part.
  if (info.lSize != sCurrent.lSetSize) sCurrent.bBytes = true;
  if (DosOpen(path.c_str(), DosAccessRead, &iHandle) != DosOk) {
    iHandle = -1;
    sCurrent.bBytes = true;
    sCurrent.sWhy = "it cannot be read";
  }
}

void CompareVisitor::EntryData(const SetEntry& entry, const uint8_t* data, int n) {
  // A negative first difference means none found yet. Once there is one, later blocks are no
  // longer read, only counted.
  if (iHandle < 0 || sCurrent.lFirstDifference >= 0) {
    lOffset += n;
    return;
  }
  aScratch.resize(static_cast<size_t>(n));
  uint32_t got = 0;
  // A failed read counts as no bytes. The first byte the file lacks is then a difference: with 600
  // bytes read for a block of 1000, the offset within the block is 600.
  if (DosRead(iHandle, aScratch.data(), static_cast<uint32_t>(n), &got) != DosOk) got = 0;
  for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
    if (i >= got || aScratch[i] != data[i]) {
      sCurrent.bBytes = true;
      sCurrent.lFirstDifference = lOffset + i;
      break;
    }
  }
  lOffset += n;
}

void CompareVisitor::EntryFinished(const SetEntry& entry) {
  if (iHandle >= 0) DosClose(iHandle);
  iHandle = -1;
  // Unsafe names are left out because EntryStarted makes its own check of the name and gives its
  // own reason.
  if (entry.eVerdict != EntrySound && entry.eVerdict != EntryUnsafeName) {
    // What the set holds for it is not what was backed up: say so, with
    // what was found all the same.
    sCurrent.bNotCompared = true;
    sCurrent.sWhy = entry.sProblem;
  }
  // Reached when all the set's bytes matched and the file merely goes on: with 10 bytes in the set
  // and 12 here, the first difference is at 10.
  if (sCurrent.bBytes && sCurrent.lFirstDifference < 0 && sCurrent.lSetSize != sCurrent.lDirectorySize &&
      sCurrent.sWhy.empty()) {
    sCurrent.lFirstDifference = std::min(sCurrent.lSetSize, sCurrent.lDirectorySize);
  }
  if (sCurrent.bOnlyInSet || sCurrent.bBytes || sCurrent.bTime || sCurrent.bAttributes || sCurrent.bNotCompared) {
    aDifferences.push_back(sCurrent);
  } else {
    ++iSame;
  }
}

// Needs a walk that reached the whole set, which main checks first; files of an unread disk would
// otherwise seem to be only here. Hidden and system files must be asked for, or the search passes
// over them. Names outside the pattern are not reported.
void CompareVisitor::FindDirectoryOnly() {
  DosFindRecord found;
  std::string pattern = sDirectory + "/mox4*.db";
  for (int r = DosFindFirst(pattern.c_str(), DosAttrHidden | DosAttrSystem, &found); r == DosOk;
       r = DosFindNext(&found)) {
    if (aSeen.count(Upper(found.caName)) != 0) continue;
    FileDifference d;
    d.sName = found.caName;
    d.bOnlyInDirectory = true;
    d.lDirectorySize = found.lSize;
    aDifferences.push_back(d);
  }
}

namespace {

// One reason is given for differing bytes: the stated one, else the sizes, else the offset. For a
// damaged entry sWhy explains the damage, so it is not repeated for the bytes.
std::string WhatDiffers(const FileDifference& d) {
  std::vector<std::string> parts;
  if (d.bNotCompared) parts.push_back("damaged in the set (" + d.sWhy + ")");
  if (d.bBytes) {
    std::string bytes = "bytes";
    if (!d.sWhy.empty() && !d.bNotCompared) bytes += " (" + d.sWhy + ")";
    else if (d.lSetSize != d.lDirectorySize)
      bytes += " (size " + Grouped(d.lSetSize) + " in the set, " + Grouped(d.lDirectorySize) + " here)";
    else if (d.lFirstDifference >= 0) bytes += " (first at offset " + Grouped(d.lFirstDifference) + ")";
    parts.push_back(bytes);
  }
  if (d.bTime) parts.push_back("date and time (" + d.sSetTime + " in the set, " + d.sDirectoryTime + " here)");
  if (d.bAttributes) {
    parts.push_back("attributes (" + AttributeLetters(d.iSetAttrib) + " in the set, " +
                    AttributeLetters(d.iDirectoryAttrib) + " here)");
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

}  // namespace

std::string CompareText(const std::vector<FileDifference>& differences, int same, const std::string& directory) {
  std::string out;
  int differ = 0;
  for (const FileDifference& d : differences) {
    std::string name = ShownName(d.sName.c_str());
    if (d.bOnlyInSet) {
      out += "only in the set   " + name + "\n";
    } else if (d.bOnlyInDirectory) {
      out += "only in " + directory + "   " + name + "\n";
    } else {
      out += "differs           " + name + ": " + WhatDiffers(d) + "\n";
    }
    // A file found on one side only counts as differing too.
    ++differ;
  }
  out += std::to_string(same) + (same == 1 ? " file is" : " files are") + " the same, " + std::to_string(differ) +
         (differ == 1 ? " differs" : " differ") + "\n";
  return out;
}

std::string CompareJson(const std::vector<FileDifference>& differences, int same, const SetFindings& findings) {
  std::string out = "{\"same\": " + std::to_string(same) + ", \"set\": {" + FindingsJsonMembers(findings) +
                    "},\n \"differences\": [";
  for (size_t i = 0; i < differences.size(); ++i) {
    const FileDifference& d = differences[i];
    out += std::string(i ? ",\n  " : "\n  ") + "{\"name\": " + JsonString(d.sName);
    if (d.bOnlyInSet) out += ", \"only_in\": \"set\"";
    if (d.bOnlyInDirectory) out += ", \"only_in\": \"directory\"";
    // A file found on one side only was not compared, so it gets no flags that could be read as
    // "the same".
    if (!d.bOnlyInSet && !d.bOnlyInDirectory) {
      out += std::string(", \"bytes\": ") + (d.bBytes ? "true" : "false") + ", \"date_time\": " +
             (d.bTime ? "true" : "false") + ", \"attributes\": " + (d.bAttributes ? "true" : "false") +
             ", \"damaged_in_set\": " + (d.bNotCompared ? "true" : "false") + ", \"detail\": " + JsonString(WhatDiffers(d));
    }
    out += "}";
  }
  return out + "]}\n";
}
