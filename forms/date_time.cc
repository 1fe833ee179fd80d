#include "forms/date_time.h"

#include <cstdio>
#include <cstring>

#include "platform/pc/cpu.h"

namespace {

constexpr char DateSeparator = '/';
constexpr uint32_t TicksPerHour = 65543;
constexpr uint32_t TicksPerMinute = 1092;

void PutTwoDigits(char* destination, int value) {
  destination[0] = static_cast<char>('0' + value / 10);
  destination[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

char* DateToText(char* destination, StoredDate date) {
  std::memcpy(destination, "  /  /  ", DateTextSize);
  if (date == 0) return destination;
  // yyyymmdd with leading zeros; the month, day and the year's last two
  // digits are picked from their fixed places
  char digits[24];
  std::snprintf(digits, sizeof digits, "%8.8ld", static_cast<long>(date));
  destination[0] = digits[4];
  destination[1] = digits[5];
  destination[3] = digits[6];
  destination[4] = digits[7];
  destination[6] = digits[2];
  destination[7] = digits[3];
  destination[2] = DateSeparator;
  destination[5] = DateSeparator;
  destination[8] = '\0';
  return destination;
}

char* TimeOfDayText(char* destination) {
  CpuRegs regs;
  regs.set_ah(0x00);
  Interrupt(0x1A, regs);
  const uint32_t ticks = (static_cast<uint32_t>(regs.cx) << 16) | regs.dx;

  uint32_t hour = ticks / TicksPerHour;
  uint32_t minute = (ticks % TicksPerHour) / TicksPerMinute;
  // The tick rate does not divide evenly: the last ticks of each hour give
  // minute 60 and the last ticks of the day hour 24. Those instants are still
  // the hour's last minute, so they show as minute 59 of the same hour, and
  // the day's last ticks as 11:59 PM.
  if (minute > 59) minute = 59;
  if (hour > 23) {
    hour = 23;
    minute = 59;
  }
  const bool pm = hour >= 12;
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;
  PutTwoDigits(destination, static_cast<int>(hour));
  destination[2] = ':';
  PutTwoDigits(destination + 3, static_cast<int>(minute));
  std::memcpy(destination + 5, pm ? " PM" : " AM", 4);
  return destination;
}
