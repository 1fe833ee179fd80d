/*
 * Adds up the bytes read and redraws one terminal line from the sum, testing a byte threshold
 * before it asks the clock.
 */
#include "tools/mox4set/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "platform/core/monotonic_clock.h"
#include "tools/mox4set/set_report.h"

ProgressLine::ProgressLine(const std::string& verb, int64_t total) : sVerb(verb), lTotal(total) {
  bActive = isatty(STDERR_FILENO) == 1 && (total == 0 || total >= MinimumBytes);
}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Advance(int64_t bytes) {
  lDone += bytes;
  if (!bActive || lDone < lNextCheck || (lTotal == 0 && lDone < MinimumBytes)) return;
  // The clock is next read 4 MiB further on, so small chunks cost one comparison.
  lNextCheck = lDone + 4 * 1024 * 1024;
  int64_t now = static_cast<int64_t>(MonotonicMilliseconds());
  if (bShown && now - lLastShownMs < 250) return;
  lLastShownMs = now;
  std::string line = sVerb + ": " + Grouped(lDone) + " bytes";
  if (lTotal > 0) line += " of " + Grouped(lTotal) + " (" + std::to_string(lDone * 100 / lTotal) + "%)";
  // The carriage return goes back to column one; the escape erases what a longer earlier line
  // left.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  bShown = true;
}

void ProgressLine::Clear() {
  if (!bShown) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  bShown = false;
}
