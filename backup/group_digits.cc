#include "backup/group_digits.h"

#include <cstring>

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void GroupDigits(char* text) {
  size_t length = std::strlen(text);
  size_t first = 0;
  while (first < length && !IsDigit(text[first])) ++first;
  if (first == length) return;
  if (first > 0 && text[first - 1] == '.') return;
  size_t end = first;
  while (end < length && IsDigit(text[end])) ++end;
  size_t digits = end - first;
  size_t commas = (digits - 1) / 3;
  if (commas == 0) return;
  if (length + commas > GroupDigitsBufferSize - 1) return;

  // Move the tail (terminator included), then fill the digits in from the
  // right with a comma before every third.
  std::memmove(text + end + commas, text + end, length - end + 1);
  size_t to = end + commas;
  size_t from = end;
  size_t run = 0;
  while (from > first) {
    if (run == 3) {
      text[--to] = ',';
      run = 0;
    }
    text[--to] = text[--from];
    ++run;
  }
}
