/*
 * Turns the findings of a walk over a set into text for a terminal or into JSON. The text reports
 * pass names through ShownName and group large numbers with commas, while the JSON gives plain
 * numbers and quotes its strings with JsonString. Both take their times from the packed DOS form,
 * so they agree to the second. Nothing here reads a disk or changes the findings; the functions
 * only build strings from what they are given.
 */
#include "tools/mox4set/set_report.h"

#include <cstdio>
#include <cstring>

#include "platform/display/cp437.h"
#include "platform/dos/dos.h"
#include "common/json_text.h"

// The name must end in a zero byte. Printable ASCII passes unchanged; control bytes, 0x7F and
// everything above go through the code page table.
std::string ShownName(const char* name) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p >= 0x20 && *p < 0x7F) {
      out += static_cast<char>(*p);
    } else {
      char utf8[4];
      // The buffer is not treated as a terminated string: the returned length says how many bytes
      // to append.
      out.append(utf8, static_cast<size_t>(Cp437ToUtf8(*p, utf8)));
    }
  }
  return out;
}

// A comma goes in wherever a multiple of three digits remains: 1234567 gets one with six left and
// one with three left, giving 1,234,567. The sign is added last so that it is not counted as a
// digit.
std::string Grouped(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return number < 0 ? "-" + out : out;
}

// Each letter has a fixed place, so read-only plus archive gives "R--A". Other bits, the directory
// bit among them, do not show.
std::string AttributeLetters(uint16_t attrib) {
  std::string out = "----";
  if (attrib & AttribReadOnly) out[0] = 'R';
  if (attrib & AttribHidden) out[1] = 'H';
  if (attrib & AttribSystem) out[2] = 'S';
  if (attrib & AttribArchive) out[3] = 'A';
  return out;
}

namespace {

// A time as DOS keeps it (local time, two-second steps).
void UnpackTime(int64_t seconds, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  uint16_t date = 0, time = 0;
  // Packing and unpacking again drops what DOS cannot hold. The date keeps years since 1980 in its
  // top seven bits, then four for the month and five for the day: 0x5A21 is 45, 1, 1, or January
  // 1, 2025. Seconds are stored halved, so the result is always even.
  DosPackDateTime(seconds, &date, &time);
  *year = (date >> 9) + 1980;
  *month = (date >> 5) & 0x0F;
  *day = date & 0x1F;
  *hour = time >> 11;
  *minute = (time >> 5) & 0x3F;
  *second = (time & 0x1F) * 2;
}

// The same for JSON: YYYY-MM-DDTHH:MM:SS, local time.
std::string IsoTime(int64_t seconds) {
  int y, mo, d, h, mi, s;
  UnpackTime(seconds, &y, &mo, &d, &h, &mi, &s);
  char when[40];
  // The quotation marks are part of the result, so callers append it to JSON without adding their
  // own.
  std::snprintf(when, sizeof when, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", y, mo, d, h, mi, s);
  return when;
}

// An entry on one disk gives "2"; one that runs on to the next gives "2-3".
std::string DisksText(const SetEntry& e) {
  if (e.iFirstDisk == e.iLastDisk) return std::to_string(e.iFirstDisk);
  return std::to_string(e.iFirstDisk) + "-" + std::to_string(e.iLastDisk);
}

// Without a default label the compiler can warn when a new verdict is not handled here. The "?" is
// for a value outside the enumeration.
const char* VerdictWord(EntryVerdict v) {
  switch (v) {
    case EntrySound: return "OK";
    case EntryChecksumError: return "CHECKSUM ERROR";
    case EntryCutShort: return "CUT SHORT";
    case EntryUnsafeName: return "UNSAFE NAME";
    case EntryDamagedHeader: return "DAMAGED HEADER";
  }
  return "?";
}

// These words are separate from VerdictWord's, so the terminal wording can change without altering
// what JSON readers compare against.
const char* VerdictJson(EntryVerdict v) {
  switch (v) {
    case EntrySound: return "ok";
    case EntryChecksumError: return "checksum error";
    case EntryCutShort: return "cut short";
    case EntryUnsafeName: return "unsafe name";
    case EntryDamagedHeader: return "damaged header";
  }
  return "?";
}

// Directories are left out, so this can be less than the number of entries that VerifyText gives
// in its summary.
int Files(const SetFindings& f) {
  int n = 0;
  for (const SetEntry& e : f.aEntries) n += !IsDirectoryEntry(e.sHeader);
  return n;
}

// Only exactly 1 takes the singular: "1 byte", but "0 bytes" and "1,024 bytes".
std::string Plural(int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

std::string TotalLine(const SetFindings& f) {
  return Plural(Files(f), "file", "files") + ", " + Plural(f.lDataBytes, "byte", "bytes") + " on " +
         Plural(f.iDisks, "disk", "disks");
}

}  // namespace

std::string EntryTimeText(const EntryHeader& header) {
  int y, mo, d, h, mi, s;
  UnpackTime(ModifiedSeconds(header), &y, &mo, &d, &h, &mi, &s);
  char text[32];
  // The year keeps two digits, so 2025 shows as 25. The text is 17 characters long, which is the
  // width ListText gives the column's heading.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", mo, d, y % 100, h, mi, s);
  return text;
}

namespace {

// Characters a shown name takes on the terminal (its UTF-8 lead bytes).
size_t ShownWidth(const std::string& shown) {
  size_t n = 0;
  // UTF-8 continuation bytes have 10 as their top bits and are skipped, so a two-byte letter such
  // as 0xC3 0xA9 counts as one character.
  for (unsigned char c : shown) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Goes over the entries twice: first to find the widest name, then to write the lines. The name
// column is never narrower than 12, which fits a full 8.3 name.
std::string ListText(const SetFindings& f) {
  size_t width = 12;
  for (const SetEntry& e : f.aEntries) width = std::max(width, ShownWidth(ShownName(e.sHeader.caName)));
  std::string out;
  char line[256];
  // The widths here must match the lines below. Those give none for time and attributes, whose
  // texts are already 17 and 4 characters long.
  std::snprintf(line, sizeof line, "%-*s %15s  %-17s  %-4s  %s\n", static_cast<int>(width), "NAME", "SIZE",
                "DATE     TIME", "ATTR", "DISKS");
  out += line;
  for (const SetEntry& e : f.aEntries) {
    std::string name = ShownName(e.sHeader.caName);
    std::string size = IsDirectoryEntry(e.sHeader) ? "<DIR>" : Grouped(e.sHeader.sStatus.lSize);
    // Names are padded by what they show, not by their UTF-8 bytes.
    size_t shown = ShownWidth(name);
    std::string padded = name + std::string(width > shown ? width - shown : 0, ' ');
    std::snprintf(line, sizeof line, "%s %15s  %s  %s  %s\n", padded.c_str(), size.c_str(),
                  EntryTimeText(e.sHeader).c_str(), AttributeLetters(e.sHeader.iAttrib).c_str(),
                  DisksText(e).c_str());
    out += line;
  }
  out += TotalLine(f) + "\n";
  return out;
}

std::string ProblemsText(const SetFindings& f) {
  std::string out;
  for (const std::string& p : f.aProblems) out += p + "\n";
  return out;
}

std::string VerifyText(const SetFindings& f) {
  std::string out;
  for (const SetEntry& e : f.aEntries) {
    char line[320];
    // Only the verdict and the name go through the fixed buffer. The problem text is appended to
    // the string directly, so its length is not limited by the buffer.
    std::snprintf(line, sizeof line, "%-15s %s", VerdictWord(e.eVerdict), ShownName(e.sHeader.caName).c_str());
    out += line;
    if (e.eVerdict != EntrySound) out += ": " + e.sProblem;
    out += "\n";
  }
  out += ProblemsText(f);
  for (const std::string& n : f.aNotes) out += "note: " + n + "\n";
  if (f.bSound) {
    out += "sound: " + TotalLine(f) + "\n";
  } else {
    int damaged = f.DamagedEntries();
    // Reads, for example, "DAMAGED: 1 of 12 entries damaged, 2 problems with the set, not read to
    // its end". The noun follows the total, not the damaged count: "1 of 1 entry".
    out += "DAMAGED: " + std::to_string(damaged) + " of " + Plural(static_cast<int64_t>(f.aEntries.size()), "entry", "entries") +
           " damaged, " + Plural(static_cast<int64_t>(f.aProblems.size()), "problem", "problems") + " with the set" +
           (f.bComplete ? "" : ", not read to its end") + "\n";
  }
  return out;
}

// Begins and ends without a comma or brace, so the caller can place the members anywhere in its
// own object. Numbers use to_string rather than Grouped, since commas inside them would not be
// valid JSON.
std::string FindingsJsonMembers(const SetFindings& f) {
  std::string out = "\"sound\": " + std::string(f.bSound ? "true" : "false") +
                    ", \"complete\": " + (f.bComplete ? "true" : "false") +
                    ", \"disks_read\": " + std::to_string(f.iDisks) +
                    ", \"files\": " + std::to_string(Files(f)) +
                    ", \"bytes\": " + std::to_string(f.lDataBytes) +
                    ", \"damaged_entries\": " + std::to_string(f.DamagedEntries()) + ", \"problems\": [";
  for (size_t i = 0; i < f.aProblems.size(); ++i) out += (i ? ", " : "") + JsonString(f.aProblems[i]);
  out += "], \"notes\": [";
  for (size_t i = 0; i < f.aNotes.size(); ++i) out += (i ? ", " : "") + JsonString(f.aNotes[i]);
  return out + "]";
}

std::string SetJson(const SetFindings& f, const std::vector<DiskSeen>& disks, bool checks) {
  std::string out = "{" + FindingsJsonMembers(f) + ",\n \"disk_headers\": [";
  for (size_t i = 0; i < disks.size(); ++i) {
    const DiskSeen& d = disks[i];
    char flag[8];
    unsigned char c = static_cast<unsigned char>(d.sHeader.cLastDisk);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') std::snprintf(flag, sizeof flag, "%c", c);
    else std::snprintf(flag, sizeof flag, "\\u%04X", c);
    // Only 'Y' makes last_disk true; last_disk_flag shows the byte itself, so other values can
    // still be told apart.
    out += std::string(i ? ",\n  " : "\n  ") + "{\"disk\": " + std::to_string(d.iDisk) +
           ", \"path\": " + JsonString(d.sPath) + ", \"first_entry\": " + std::to_string(d.sHeader.lFirstEntry) +
           ", \"last_disk\": " + (c == 'Y' ? "true" : "false") + ", \"last_disk_flag\": \"" + flag +
           "\", \"started\": " + IsoTime(d.sHeader.lStarted) + "}";
  }
  out += "],\n \"entries\": [";
  for (size_t i = 0; i < f.aEntries.size(); ++i) {
    const SetEntry& e = f.aEntries[i];
    out += std::string(i ? ",\n  " : "\n  ") + "{\"name\": " + JsonString(e.sHeader.caName) +
           ", \"directory\": " + (IsDirectoryEntry(e.sHeader) ? "true" : "false") +
           ", \"size\": " + std::to_string(e.sHeader.sStatus.lSize) +
           ", \"modified\": " + IsoTime(ModifiedSeconds(e.sHeader)) + ", \"attributes\": \"" + AttributeLetters(e.sHeader.iAttrib) +
           "\", \"first_disk\": " + std::to_string(e.iFirstDisk) + ", \"last_disk\": " + std::to_string(e.iLastDisk);
    // Without checks the verdict is left out altogether, so a reader cannot take an unreported
    // entry for a sound one. The problem appears only beside a verdict other than "ok".
    if (checks) {
      out += std::string(", \"verdict\": \"") + VerdictJson(e.eVerdict) + "\"";
      if (e.eVerdict != EntrySound) out += ", \"problem\": " + JsonString(e.sProblem);
    }
    out += "}";
  }
  return out + "]}\n";
}
