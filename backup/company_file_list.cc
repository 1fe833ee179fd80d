#include "backup/company_file_list.h"

#include <cstdint>

#include "platform/dos/dos.h"

namespace {

bool EndOfList(int result) { return result == DosErrorNoMoreFiles || result == DosErrorFileNotFound; }

}  // namespace

void CompanyFileList::Add(std::string_view name, int64_t size) {
  sNames.Add(name);
  if (size <= INT32_MAX) lSetBytes += size;
}

void CompanyFileList::Clear() {
  sNames.Clear();
  lSetBytes = 0;
}

int ListCompanyFiles(const std::string& pattern, uint16_t mask, CompanyFileList& files) {
  files.Clear();
  // Names and sizes only: a file's attributes are read as it is opened.
  DosFindRecord found;
  found.bWithoutStoredAttributes = true;
  int result = DosFindFirst(pattern.c_str(), mask, &found);
  // The search holds what it has still to give: the list is laid out once.
  if (result == DosOk) files.Reserve(found.sPending.Size(), found.sPending.Bytes());
  for (; result == DosOk; result = DosFindNext(&found)) files.Add(found.caName, found.lSize);
  if (EndOfList(result)) return DosOk;
  files.Clear();
  return result;
}
