#include "screen/resource_file.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/core/allocator.h"
#include "platform/dos/dos.h"
#include "platform/pc/console_output.h"
#include "screen/video.h"

namespace {

constexpr int OpenMessageRow = 2;
constexpr int ReadMessageRow = 22;

// The one open pair; -1 while closed.
struct ResourceFileState {
  int iDataHandle = -1;
  int iIndexHandle = -1;
};
ResourceFileState gResourceFile;

void AtRow(int row) { SetCursorPosition(row, 0); }

}  // namespace

int OpenResourceFile(const char* dataPath) {
  char path[ResourcePathSize];
  size_t length = dataPath ? std::strlen(dataPath) : 0;
  // A path that does not fit the buffer cannot name the file: refuse it as
  // DOS refuses a path it cannot find, instead of opening a cut-off name.
  if (length == 0 || length >= sizeof path) {
    AtRow(OpenMessageRow);
    ConsolePrintf("Unable to open data file result = %2d\n", DosErrorPathNotFound);
    return DosErrorPathNotFound;
  }
  std::memcpy(path, dataPath, length + 1);

  int dataHandle = -1;
  int e = DosOpen(path, DosAccessRead, &dataHandle);
  if (e != DosOk) {
    AtRow(OpenMessageRow);
    ConsolePrintf("Unable to open data file result = %2d\n", e);
    return e;
  }

  char* dot = std::strrchr(path, '.');
  size_t stem = dot ? static_cast<size_t>(dot - path) : length;
  int indexHandle = -1;
  if (stem + 5 > sizeof path) {
    e = DosErrorPathNotFound;
  } else {
    std::memcpy(path + stem, ".ndx", 5);
    e = DosOpen(path, DosAccessRead, &indexHandle);
  }
  if (e != DosOk) {
    AtRow(OpenMessageRow);
    ConsolePrintf("Unable to open index file result = %2d\n", e);
    DosClose(dataHandle);
    return e;
  }
  gResourceFile.iDataHandle = dataHandle;
  gResourceFile.iIndexHandle = indexHandle;
  return 0;
}

void CloseResourceFile() {
  if (gResourceFile.iDataHandle >= 0) DosClose(gResourceFile.iDataHandle);
  if (gResourceFile.iIndexHandle >= 0) DosClose(gResourceFile.iIndexHandle);
  gResourceFile = ResourceFileState{};
}

bool ResourceFileOpen() { return gResourceFile.iDataHandle >= 0; }

int ReadResourceIndex(int n, ResourceIndexEntry& entry) {
  // Wide enough that no resource number wraps round to another's record.
  int64_t offset = (static_cast<int64_t>(n) - 1) * ResourceIndexEntrySize;
  uint32_t position = 0;
  if (gResourceFile.iIndexHandle < 0 || offset < 0 || offset > INT32_MAX ||
      DosSeek(gResourceFile.iIndexHandle, static_cast<int32_t>(offset), DosSeekStart, &position) != DosOk) {
    AtRow(ReadMessageRow);
    ConsoleWriteText("Invalid seek on resource index.\n");
    return 1;
  }
  uint8_t bytes[ResourceIndexEntrySize] = {};
  uint32_t got = 0;
  int e = DosRead(gResourceFile.iIndexHandle, bytes, sizeof bytes, &got);
  if (e != DosOk) {
    AtRow(ReadMessageRow);
    ConsolePrintf("Invalid read on resource index result = %3d\n", e);
    return e;
  }
  uint32_t lOffset = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  uint16_t iLength = static_cast<uint16_t>(bytes[4] | (bytes[5] << 8));
  // Past the end of the index the read comes back short; an entry of length
  // 0 marks a number that holds no resource. Neither may be used.
  if (got < sizeof bytes || iLength == 0) {
    AtRow(ReadMessageRow);
    ConsolePrintf("Resource %d is not in the resource index.\n", n);
    return 1;
  }
  entry.lOffset = lOffset;
  entry.iLength = iLength;
  return 0;
}

int ReadResource(uint16_t length, uint32_t offset, uint8_t** bufferOut) {
  *bufferOut = nullptr;
  int handle = gResourceFile.iDataHandle;
  uint32_t size = 0;
  uint32_t position = 0;
  // An offset past the end of the data file would "succeed" as a DOS seek
  // and then read nothing: refuse it as the bad seek it is.
  if (handle < 0 || offset > 0x7FFFFFFFu || DosSeek(handle, 0, DosSeekEnd, &size) != DosOk || offset > size ||
      DosSeek(handle, static_cast<int32_t>(offset), DosSeekStart, &position) != DosOk) {
    AtRow(ReadMessageRow);
    ConsoleWriteText("Invalid seek on resource data.\n");
    return 1;
  }
  uint8_t* buffer = static_cast<uint8_t*>(FarAlloc(static_cast<size_t>(length) + 2));
  if (!buffer) {
    AtRow(ReadMessageRow);
    ConsoleWriteText("Insufficient ram in read resource data.");
    return 1;
  }
  uint32_t got = 0;
  int e = DosRead(handle, buffer, length, &got);
  if (e != DosOk) {
    AtRow(ReadMessageRow);
    FarFree(buffer);
    ConsolePrintf("Invalid read on resource data result = %3d\n", e);
    return e;
  }
  // A length that runs past the end of the data file: the entry is damaged.
  if (got < length) {
    AtRow(ReadMessageRow);
    FarFree(buffer);
    ConsolePrintf("Resource data ends %u bytes short.\n", static_cast<unsigned>(length - got));
    return 1;
  }
  *bufferOut = buffer;
  return 0;
}

int LoadResource(int n, uint8_t** bufferOut, uint16_t* lengthOut) {
  *bufferOut = nullptr;
  *lengthOut = 0;
  ResourceIndexEntry entry;
  int result = ReadResourceIndex(n, entry);
  if (result != 0) return result;
  result = ReadResource(entry.iLength, entry.lOffset, bufferOut);
  if (result != 0) return result;
  *lengthOut = entry.iLength;
  return 0;
}

const uint8_t* NextResourceItem(const uint8_t* position, const uint8_t* end, ResourceItem& item) {
  // Bounded by the payload as well as by the end mark, so that a payload
  // without its mark cannot lead the walk past the buffer.
  if (position >= end || end - position < 3 || *position == ResourceEndMark) return nullptr;
  item.cA = position[0];
  item.cB = position[1];
  item.cC = position[2];
  item.pText = reinterpret_cast<const char*>(position + 3);
  const uint8_t* p = position + 3;
  while (p < end && *p != 0) ++p;
  // p is at most `end`, where the buffer's first padding NUL stands.
  return p + 1;
}
