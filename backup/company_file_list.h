// The company files of a data directory as its directory search gives
// them. A search that breaks off is no list: a backup made from part of the
// directory would replace a good set with a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/packed_names.h"

struct CompanyFile {
  std::string sName;  // as the host holds it
};

// The files in the order of the search, and their sizes added up; a name
// costs its bytes and a few more, so that the list of a directory of many
// thousand files stays small. Iterating gives each file as a CompanyFile.
class CompanyFileList {
 public:
  class Iterator {
   public:
    Iterator(const CompanyFileList* list, size_t i) : pList(list), iAt(i) {}
    CompanyFile operator*() const { return pList->At(iAt); }
    Iterator& operator++() {
      ++iAt;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return iAt != other.iAt; }

   private:
    const CompanyFileList* pList;
    size_t iAt;
  };

  void Add(std::string_view name, int64_t size);
  void Reserve(size_t files, size_t nameBytes) { sNames.Reserve(files, nameBytes); }
  void Clear();
  size_t Size() const { return sNames.Size(); }
  bool Empty() const { return sNames.Empty(); }
  CompanyFile At(size_t i) const { return {std::string(sNames[i])}; }
  // The sizes of the files a set can hold (below 2 GiB) added up.
  int64_t SetBytes() const { return lSetBytes; }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, Size()}; }

 private:
  PackedNames sNames;
  int64_t lSetBytes = 0;
};

// Lists what the pattern (a DOS path with wildcards) finds with the mask.
// DosOk with the files (none when nothing matches), or the DOS error of
// the search step that failed with anything but the end of the list.
int ListCompanyFiles(const std::string& pattern, uint16_t mask, CompanyFileList& files);
