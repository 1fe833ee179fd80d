// Date and time of day as the suite shows them.
#pragma once

#include <cstdint>

// A calendar date as year * 10000 + month * 100 + day (four-digit year);
// 0 means no date.
using StoredDate = int32_t;

constexpr int DateTextSize = 9;   // "mm/dd/yy" + NUL
constexpr int TimeTextSize = 9;   // "hh:mm AM" + NUL

// Writes "mm/dd/yy" for the date ("  /  /  " for 0) into destination
// (DateTextSize bytes) and returns destination.
char* DateToText(char* destination, StoredDate date);

// Writes the current time of day from the BIOS tick count as "hh:mm AM" or
// "hh:mm PM" into destination (TimeTextSize bytes) and returns destination.
char* TimeOfDayText(char* destination);
