/*
 * Turns counted bytes, C strings and printf-style text into single BiosTeletype calls, so control
 * characters act on the cursor.
 */
#include "platform/pc/console_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc/bios.h"

void ConsoleWrite(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) BiosTeletype(static_cast<uint8_t>(bytes[i]));
}

void ConsoleWriteText(const char* text) { ConsoleWrite(text, std::strlen(text)); }

int ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring uses up an argument list, so it runs on a copy and args is still fresh for the
  // formatting pass.
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) {
    va_end(args);
    return needed;
  }
  std::vector<char> buffer(static_cast<size_t>(needed) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  ConsoleWrite(buffer.data(), static_cast<size_t>(needed));
  return needed;
}
