#include "backup/company_file_list.h"

#include "platform/dos/dos.h"

namespace {

bool EndOfList(int result) { return result == DosErrorNoMoreFiles || result == DosErrorFileNotFound; }

}  // namespace

int ListCompanyFiles(const std::string& pattern, uint16_t mask, std::vector<CompanyFile>& files) {
  files.clear();
  DosFindRecord found;
  int result = DosFindFirst(pattern.c_str(), mask, &found);
  for (; result == DosOk; result = DosFindNext(&found)) files.push_back({found.caName, found.lSize});
  if (EndOfList(result)) return DosOk;
  files.clear();
  return result;
}
