// The company files of a data directory as its directory search gives
// them. A search that breaks off is no list: a backup made from part of the
// directory would replace a good set with a short one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CompanyFile {
  std::string sName;  // as the host holds it
  int64_t lSize = 0;
};

// Lists what the pattern (a DOS path with wildcards) finds with the mask.
// DosOk with the files (none when nothing matches), or the DOS error of
// the search step that failed with anything but the end of the list.
int ListCompanyFiles(const std::string& pattern, uint16_t mask, std::vector<CompanyFile>& files);
