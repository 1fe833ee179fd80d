// Code page 437, the PC's character set, as Unicode.
#pragma once

#include <cstdint>
#include <string>

char32_t Cp437ToUnicode(uint8_t character);

// Writes the UTF-8 form of a CP437 character (1 to 3 bytes); returns the count.
int Cp437ToUtf8(uint8_t character, char* out);

// A CP437 text in UTF-8.
std::string Cp437TextToUtf8(const std::string& text);

// The CP437 code of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t c);
