// A progress line on standard error while a large set is read: only when
// standard error is a terminal, at most a few times a second, and wiped
// when the work is done so that it never mixes with the report.
#pragma once

#include <cstdint>
#include <string>

class ProgressLine {
 public:
  // total: the bytes expected (0 when not known). Shown only for sets of
  // at least MinimumBytes; for one of unknown size, once that many are read.
  ProgressLine(const std::string& verb, int64_t total);
  ~ProgressLine();
  void Advance(int64_t bytes);
  void Clear();

  static constexpr int64_t MinimumBytes = 32 * 1024 * 1024;

 private:
  std::string sVerb;
  int64_t lTotal = 0, lDone = 0;
  int64_t lNextCheck = 0;    // bytes at which to look at the clock again
  int64_t lLastShownMs = 0;
  bool bActive = false, bShown = false;
};
