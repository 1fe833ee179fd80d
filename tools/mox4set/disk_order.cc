/*
 * Compares the disks of a set first as files, then by the disk numbers in their volume headers,
 * and returns a message when one is repeated or the order is wrong. An unreadable header or a
 * number outside 1 to n ends the check with an empty string. Messages quote the disks as typed, so
 * given and paths must match index for index.
 */
#include "tools/mox4set/disk_order.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "backup/set_walk.h"
#include "backup/volume_header.h"
#include "platform/dos/dos.h"

namespace {

// The header of the disk's volume file; false when it has none.
bool ReadHeader(const std::string& path, VolumeHeader* header) {
  int handle = -1;
  if (DosOpen(VolumeFileOf(path).c_str(), DosAccessRead, &handle) != DosOk) return false;
  uint8_t bytes[VolumeHeaderSize];
  uint32_t got = 0;
  bool read = DosRead(handle, bytes, VolumeHeaderSize, &got) == DosOk;
  DosClose(handle);
  // Disk 0 is asked for, so an otherwise acceptable header comes back as VolumeWrongDisk, which is
  // the success here.
  return read && CheckVolumeHeader(bytes, static_cast<int>(got), 0, header) == VolumeWrongDisk;
}

}  // namespace

std::string DiskOrderProblem(const std::vector<std::string>& given, const std::vector<std::string>& paths) {
  const size_t n = paths.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      std::error_code ec;
      // This compares file identity, so two spellings of one path match; with ec, a missing file
      // does not throw.
      if (std::filesystem::equivalent(VolumeFileOf(paths[i]), VolumeFileOf(paths[j]), ec)) {
        return given[j] + " is given twice (as disk " + std::to_string(i + 1) + " and as disk " +
               std::to_string(j + 1) + "): give each disk of the set once, in order";
      }
    }
  }
  // Headers of one set numbered 1 to n, given in another order: the order
  // they are needed in is told. Anything else is for the check of the set.
  std::vector<VolumeHeader> headers(n);
  std::vector<int> byNumber(n + 1, -1);
  for (size_t i = 0; i < n; ++i) {
    if (!ReadHeader(paths[i], &headers[i])) return "";
    int number = headers[i].iDiskNo;
    if (number < 1 || number > static_cast<int>(n)) return "";
    if (byNumber[static_cast<size_t>(number)] >= 0) {
      const VolumeHeader& other = headers[static_cast<size_t>(byNumber[static_cast<size_t>(number)])];
      if (other.lStarted != headers[i].lStarted) return "";
      return "disk " + std::to_string(number) + " is given twice (" + given[static_cast<size_t>(byNumber[number])] +
             " and " + given[i] + "): give each disk of the set once, in order";
    }
    byNumber[static_cast<size_t>(number)] = static_cast<int>(i);
  }
  bool inOrder = true;
  for (size_t i = 0; i < n; ++i) inOrder = inOrder && headers[i].iDiskNo == static_cast<int>(i + 1);
  if (inOrder) return "";
  std::string order;
  // Here n distinct numbers within 1 to n have filled slots 1 to n, so no -1 is used as an index:
  // B and A numbered 2 and 1 give " A B".
  for (size_t k = 1; k <= n; ++k) order += " " + given[static_cast<size_t>(byNumber[k])];
  return "the disks are given out of order: give them as disk 1, 2, 3 ...:" + order;
}
