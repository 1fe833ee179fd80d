/*
 * Edits NUL-terminated texts in place, with no allocation and no shared state. Trimming keeps or
 * shortens the text; centring and padding fill the buffer to a size the caller gives. TrimSpaces
 * asks IsBlank first and leaves a blank text alone, while TrimBlanks empties it in modes 1 to 3.
 */
#include "common/text_helpers.h"

#include <cstring>

void TrimSpaces(char* text, int choice) {
  if (text == nullptr || IsBlank(text)) return;
  if (choice == 4 || choice == 5) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  }
  if (choice == 1 || choice == 5) {
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    // The regions can overlap, hence memmove; the + 1 carries the terminator along.
    if (lead > 0) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  }
}

void TrimBlanks(char* text, int mode) {
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  if (mode >= 1 && mode <= 3) {
    if (mode == 2 || mode == 3) {
      while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
    }
    if (mode == 1 || mode == 3) {
      size_t lead = 0;
      while (text[lead] == ' ') ++lead;
      if (lead > 0) std::memmove(text, text + lead, n - lead + 1);
    }
    return;
  }
  if (mode == 4) {
    size_t read = 0;
    while (read < n && text[read] == ' ') ++read;  // leading blanks stay
    // Write never passes read, so no unread character is lost: "ab  cd e" closes up to "abcde",
    // then the 3 removed blanks restore its length of 8.
    size_t write = read;
    size_t removed = 0;
    while (read < n) {
      if (text[read] == ' ') {
        ++removed;
      } else {
        text[write++] = text[read];
      }
      ++read;
    }
    while (removed-- > 0) text[write++] = ' ';
    text[write] = '\0';
  }
}

bool IsBlank(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text) {
    if (*text != ' ') return false;
  }
  return true;
}

void CentreText(char* buffer, int width) {
  if (buffer == nullptr || width <= 0) return;
  // Work on at most width - 1 characters of the text.
  size_t limit = static_cast<size_t>(width - 1);
  size_t start = 0;
  size_t end = strnlen(buffer, limit);
  while (start < end && buffer[start] == ' ') ++start;
  while (end > start && buffer[end - 1] == ' ') --end;
  size_t n = end - start;
  // Width counts the terminator, so 29 characters in width 31 get (31 - 29) / 2 = 1 leading space
  // and fill all 30 places.
  size_t lead = (static_cast<size_t>(width) > n) ? (static_cast<size_t>(width) - n) / 2 : 0;
  if (lead + n > limit) lead = limit - n;
  // Move before filling, or the leading spaces could overwrite the text.
  std::memmove(buffer + lead, buffer + start, n);
  std::memset(buffer, ' ', lead);
  for (size_t i = lead + n; i < limit; ++i) buffer[i] = ' ';
  buffer[limit] = '\0';
}

void PadText(char* buffer, int n, char character) {
  if (buffer == nullptr) return;
  if (n < 0) n = 0;
  std::memset(buffer, character, static_cast<size_t>(n));
  buffer[n] = '\0';
}
