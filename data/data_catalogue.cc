/*
 * Answers questions about the numbered data files from two parallel tables, names and record
 * lengths, both indexed by file number, so an entry added to one needs its partner in the other. A
 * path request first derives the directory from the number's position in the name table, then
 * joins directory and name in a static buffer. The key sizes use neither table: they come from a
 * statistics buffer that the caller has filled.
 */
#include "data/data_catalogue.h"

#include <cstring>

#include "settings/run_settings.h"

const char* const BadFileNumberText = "Bad File Nbr";

namespace {

constexpr int CatalogueFieldSize = 17;

// Field 0 is the answer for an invalid number.
const char gCatalogue[DataFileCount + 1][CatalogueFieldSize] = {
    "Bad File Nbr",
    "Mox4Gnrl.db", "Mox4GnrA.db", "Mox4Acct.db", "Mox4Bank.db", "Mox4Cust.db",
    "Mox4Vend.db", "Mox4CusA.db", "Mox4VenA.db", "Mox4TxTb.db", "Mox4Msgs.db",
    "Mox4Term.db", "Mox4Prod.db", "Mox4PrBk.db", "Mox4Assm.db", "Mox4GLJL.db",
    "Mox4GLTH.db", "Mox4GLTD.db", "Mox4GLRH.db", "Mox4GLRD.db", "Mox4ARTH.db",
    "Mox4ARTD.db", "Mox4AROP.db", "Mox4APTH.db", "Mox4APTD.db", "Mox4APOP.db",
    "Mox4CHTH.db", "Mox4CHTD.db", "Mox4CHRH.db", "Mox4CHRD.db", "Mox4Chck.db",
    "Mox4AsTH.db", "Mox4AsTD.db", "Mox4Phys.db", "Mox4POCd.db", "Mox4POHD.db",
    "Mox4PODT.db", "Mox4PORH.db", "Mox4PORD.db", "Mox4BICd.db", "Mox4INHD.db",
    "Mox4INDT.db", "Mox4INGH.db", "Mox4INGD.db", "Mox4SLHD.db", "Mox4SLDT.db",
    "Mox4File.dat", "Mox4CID.dat", "Mox4STN.dat", "Mox4Scr.dat", "Mox4Dtl.dat",
    "Mox4Ndx.dat", "Mox4DBCL.db", "Mox4DBTB.db", "Mox4DBIX.db", "Mox4PRNT.db",
    "Mox4REPH.db", "Mox4REPD.db", "Mox4CID.db", "Mox4STN.db", "Mox4GRX.db",
};

// 0: not a record-manager file; -1: the caller gives the length.
const int16_t gRecordLength[DataFileCount + 1] = {
    0,
    -1, 181, 487, 46, 380, 369, 181, 181, 32, 47,
    19, 406, 78, 40, 11, 42, 64, 58, 58, 81,
    53, 81, 81, 53, 81, 173, 88, 124, 51, 95,
    60, 66, 24, 74, 406, 154, 406, 154, 74, 406,
    154, 406, 154, 406, 195, 0, 0, 0, 0, 0,
    0, -1, -1, -1, 67, -1, -1, 65, 235, -1,
};

char gPathBuffer[PathBufferSize];

// Files up to the end of the leading run of ".db" names live in the data
// directory, the rest in the program directory.
int DataDirectoryFiles() {
  // Counting stops at the first name without ".db", number 46, so the answer is 45. The .db names
  // from 52 on do not count, and reordering the table can move the boundary.
  int n = 1;
  while (n <= DataFileCount && std::strstr(gCatalogue[n], ".db") != nullptr) ++n;
  return n - 1;
}

int GetWord(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

// Walks the 16-byte entries after a 16-byte header. Flag 0x10 says the next entry continues the
// same key, so segments of 6 and 4 bytes make one key of 10. With no keys both results are 0.
void KeySizesFromStatistics(const uint8_t* stat, int& longest, int& firstSegment) {
  int keys = GetWord(stat + 4);
  constexpr int First = 16;
  constexpr int EntrySize = 16;
  constexpr int Entries = (StatBufferSize - First) / EntrySize;
  longest = 0;
  firstSegment = 0;
  int entry = 0;
  for (int k = 0; k < keys && entry < Entries; ++k) {
    int length = 0;
    for (;;) {
      const uint8_t* p = stat + First + EntrySize * entry;
      if (entry == 0) firstSegment = GetWord(p + 2);
      length += GetWord(p + 2);
      int flags = GetWord(p + 4);
      ++entry;
      // The second test ends a key whose last fitting entry still has the flag set; the length
      // summed so far counts.
      if ((flags & 0x10) == 0 || entry >= Entries) break;
    }
    if (length > longest) longest = length;
  }
}

int DataFileCatalogueSize() { return DataFileCount; }

const char* DataFileName(int n) {
  return n >= 1 && n <= DataFileCount ? gCatalogue[n] : BadFileNumberText;
}

const char* DataFilePath(int n) {
  // Number 0 passes here, unlike in the name and length lookups, and gives the data directory
  // followed by the text in slot 0.
  if (n < 0 || n > DataFileCount) return BadFileNumberText;
  const char* directory =
      n <= DataDirectoryFiles() ? gRunSettings.caDataDirectory : gRunSettings.caProgramDirectory;
  size_t dirLength = strnlen(directory, DirectorySize);
  bool separator = dirLength == 0 || directory[dirLength - 1] != '\\';
  size_t total = dirLength + (separator ? 1 : 0) + std::strlen(gCatalogue[n]);
  // Equality is refused too, because the terminator needs a byte: a total of 143 fits the 144-byte
  // buffer, 144 does not.
  if (total >= static_cast<size_t>(PathBufferSize)) {
    // Too long to hold: no path at all rather than a cut one that could
    // name another file.
    gPathBuffer[0] = '\0';
    return gPathBuffer;
  }
  std::memcpy(gPathBuffer, directory, dirLength);
  size_t at = dirLength;
  if (separator) gPathBuffer[at++] = '\\';
  std::strcpy(gPathBuffer + at, gCatalogue[n]);
  return gPathBuffer;
}

int DataFileRecordLength(int n) {
  return n >= 1 && n <= DataFileCount ? gRecordLength[n] : NoRecordLength;
}
