/*
 * Turns a catalogue file number into an open RecordFile: look up the record length, allocate,
 * open, and for a k of 0 replace the key buffer with one measured from the file's statistics. A
 * step that fails undoes the earlier ones, closing before freeing.
 */
#include "messages/catalogue_file.h"

#include "data/data_catalogue.h"
#include "messages/message_box.h"
#include "platform/core/allocator.h"
#include "platform/pc/console_output.h"
#include "settings/run_settings.h"

namespace {

constexpr int NoMemoryMessage = 388;

}  // namespace

RecordFile* OpenCatalogueFile(int f, int r, int k) {
  int n = f & FileNumberMask;
  int length = DataFileRecordLength(n);
  if (length <= 0) {
    if (r <= 0) {
      ConsoleWriteText("Invalid record size, or file number.");
      return nullptr;
    }
    length = r;
  }
  bool sizeFromFile = k == 0;
  // Twelve bytes serve until the statistics are read; sizeFromFile has to be noted first, since k
  // is overwritten here.
  if (k == 0) k = 12;
  RecordFile* rf = CreateRecordFile(length, k);
  if (rf == nullptr) {
    ShowMessage(NoMemoryMessage);
    return nullptr;
  }
  const char* path = DataFilePath(n);
  // An empty path becomes status 11 without an open being tried.
  int status = path[0] == '\0' ? 11 : OpenRecordFile(rf, f & gRunSettings.iOpenModeMask, path);
  if (status != 0) {
    ShowStatusMessage(status);
    FreeRecordFile(rf);
    return nullptr;
  }
  if (!sizeFromFile) return rf;

  uint8_t stat[StatBufferSize] = {};
  status = StatRecordFile(rf, stat);
  if (status != 0) {
    ShowStatusMessage(status);
    CloseRecordFile(rf);
    FreeRecordFile(rf);
    return nullptr;
  }
  int longest = 0;
  int firstSegment = 0;
  KeySizesFromStatistics(stat, longest, firstSegment);
  FarFree(rf->pKeyBuffer);
  rf->iKeyBufferSize = 0;
  rf->pKeyBuffer = static_cast<char*>(FarAlloc(longest));
  if (rf->pKeyBuffer == nullptr) {
    ShowMessage(NoMemoryMessage);
    CloseRecordFile(rf);
    FreeRecordFile(rf);
    return nullptr;
  }
  rf->iKeyBufferSize = static_cast<uint16_t>(longest);
  rf->iKeyLength = static_cast<uint16_t>(firstSegment);
  return rf;
}
