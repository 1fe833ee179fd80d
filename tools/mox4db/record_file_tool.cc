/*
 * Turns definitions and records into record-manager requests and the answers back into values.
 * Creating is a single request with its own buffers; inserting and reading each open the file
 * through a local ToolFile, whose position block and key buffer link the requests of one session
 * and whose destructor closes it on all return paths. Failures come back as false with a message
 * that carries the status number.
 */
#include "tools/mox4db/record_file_tool.h"

#include <cstring>

#include "platform/record_manager/record_manager.h"

namespace {

// Operation codes for iOperation. An open has to come before the insert, stat and get requests,
// with the same position block.
constexpr int OpOpenFile = 0;
constexpr int OpCloseFile = 1;
constexpr int OpInsertRecord = 2;
constexpr int OpGetNextRecord = 6;
constexpr int OpGetFirstRecord = 12;
constexpr int OpCreateFile = 14;
constexpr int OpStatFile = 15;
constexpr int StatSize = 665;

std::string StatusText(int status) { return "record manager status " + std::to_string(status); }

// One open file for the tool: opened for fast writes, closed on destruction.
class ToolFile {
 public:
  // The path travels in the key buffer, and its size counts the closing zero. It is copied to a
  // member because the request takes a pointer to writable bytes.
  explicit ToolFile(const std::string& path) : sPath(path) {
    RecordManagerRequest r = Request(OpOpenFile, nullptr, 0);
    r.pKeyBuffer = reinterpret_cast<uint8_t*>(sPath.data());
    r.lKeyBufferSize = static_cast<uint32_t>(sPath.size() + 1);
    r.iKeyNumber = -1;
    // A constructor can't return the status, so callers must check OpenStatus before they send a
    // request.
    iOpenStatus = RecordManagerOperation(r);
  }
  ~ToolFile() {
    // After a failed open there is nothing to close.
    if (iOpenStatus == 0) {
      RecordManagerRequest r = Request(OpCloseFile, nullptr, 0);
      RecordManagerOperation(r);
    }
  }
  int OpenStatus() const { return iOpenStatus; }
  // Fills in what the requests of one open file share. The data length is 16 bits wide, so a
  // buffer may hold at most 65535 bytes, which is also the upper limit for a record length.
  RecordManagerRequest Request(int op, uint8_t* data, uint32_t size) {
    RecordManagerRequest r;
    r.iOperation = op;
    r.pPositionBlock = caPosition;
    r.pDataBuffer = data;
    r.lDataBufferSize = size;
    r.iDataLength = static_cast<uint16_t>(size);
    r.pKeyBuffer = caKey;
    r.lKeyBufferSize = sizeof caKey;
    return r;
  }

 private:
  std::string sPath;
  // Ties later requests to the open, so it must live unchanged in place until the close.
  uint8_t caPosition[RecordPositionBlockSize] = {};
  uint8_t caKey[256] = {};
  int iOpenStatus = 0;
};

}  // namespace

bool CreateRecordFileFromDefinition(const std::string& path, const FileDefinition& d,
                                    std::string& errorOut) {
  // One entry per segment and not per key: a file with a two-segment key and a one-segment key
  // needs three.
  std::vector<uint8_t> entry(FileHeaderSize + KeyEntrySize * d.segments.size());
  FormatFileDescription(d, entry.data(), static_cast<uint32_t>(entry.size()), 0, nullptr);
  std::string key = path;
  // Serves this one request; InsertRecords and ReadRecordFile open the file anew with a block of
  // their own.
  uint8_t position[RecordPositionBlockSize] = {};
  RecordManagerRequest r;
  r.iOperation = OpCreateFile;
  r.pPositionBlock = position;
  r.pDataBuffer = entry.data();
  r.lDataBufferSize = static_cast<uint32_t>(entry.size());
  r.iDataLength = static_cast<uint16_t>(entry.size());
  r.pKeyBuffer = reinterpret_cast<uint8_t*>(key.data());
  r.lKeyBufferSize = static_cast<uint32_t>(key.size() + 1);
  int status = RecordManagerOperation(r);
  if (status != 0) {
    errorOut = "cannot create " + path + ": " + StatusText(status);
    return false;
  }
  return true;
}

bool InsertRecords(const std::string& path, const std::vector<std::string>& records,
                   std::string& errorOut) {
  // The file is opened even for an empty list, so a path that can't be opened is still reported.
  ToolFile file(path);
  if (file.OpenStatus() != 0) {
    errorOut = "cannot open " + path + ": " + StatusText(file.OpenStatus());
    return false;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    // A copy, because the request takes a pointer to writable bytes and the caller's records are
    // const.
    std::string data = records[i];
    RecordManagerRequest r = file.Request(OpInsertRecord, reinterpret_cast<uint8_t*>(data.data()),
                                          static_cast<uint32_t>(data.size()));
    int status = RecordManagerOperation(r);
    if (status != 0) {
      // The number counts from 1 through the whole list, which may come from several texts. The
      // records before it are already in the file.
      errorOut = "record " + std::to_string(i + 1) + " of " + path + ": " +
                 (status == RmDuplicateKey ? std::string("a unique key is already in the file")
                                           : StatusText(status));
      return false;
    }
  }
  return true;
}

bool ReadRecordFile(const std::string& path, FileDefinition& d, std::vector<std::string>& records,
                    std::string& errorOut) {
  ToolFile file(path);
  if (file.OpenStatus() != 0) {
    errorOut = "cannot open " + path + ": " + StatusText(file.OpenStatus());
    return false;
  }
  uint8_t stat[StatSize] = {};
  RecordManagerRequest s = file.Request(OpStatFile, stat, sizeof stat);
  int status = RecordManagerOperation(s);
  // The answer's length replaces the buffer size in iDataLength, so the parser sees just the bytes
  // that were returned. Its status shares the error path below.
  if (status == 0) status = ParseFileDescription(stat, s.iDataLength, d);
  if (status != 0) {
    errorOut = "cannot read the definition of " + path + ": " + StatusText(status);
    return false;
  }
  records.clear();
  std::string buffer(d.iRecordLength, '\0');
  // Get-next goes on from the position that get-first leaves in the position block. If the first
  // get already reports the end, the result is an empty list and success.
  int op = OpGetFirstRecord;
  for (;;) {
    // Built anew in each round because the call overwrites iDataLength, which must hold the full
    // buffer size again.
    RecordManagerRequest r = file.Request(op, reinterpret_cast<uint8_t*>(buffer.data()),
                                          static_cast<uint32_t>(buffer.size()));
    status = RecordManagerOperation(r);
    if (status == RmEndOfFile) break;
    if (status != 0) {
      errorOut = "cannot read " + path + ": " + StatusText(status);
      return false;
    }
    records.push_back(buffer.substr(0, r.iDataLength));
    op = OpGetNextRecord;
  }
  return true;
}
