// DOS dates and times of files: local time under TZ, two-second steps.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/dos/dos_fault_injection.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_host_gate.h"
#include "platform/dos/dos_names.h"

// The date holds the years since 1980 in its top seven bits, the month in four and the day in
// five; the time holds hours in five, minutes in six and half seconds in five. 2024-03-15 13:45:31
// gives 44*512 + 3*32 + 15 = 22639 and 13*2048 + 45*32 + 15 = 28079. Either pointer may be null.
void DosPackDateTime(int64_t seconds, uint16_t* date, uint16_t* time) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // A failed conversion leaves tm_year 0, so year becomes -80 and the clamp below yields midnight
  // on 1 January 1980.
  if (localtime_r(&t, &local) == nullptr) local = tm{};
  int year = local.tm_year + 1900 - 1980;
  // DOS dates run from 1980 to 2107.
  if (year < 0) {
    year = 0;
    local.tm_mon = 0;
    local.tm_mday = 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
  } else if (year > 127) {
    year = 127;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
  }
  if (date != nullptr) *date = static_cast<uint16_t>(year * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
  if (time != nullptr) {
    *time = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  }
}

namespace {

// With TZ unset, every mktime looks at /etc/localtime again to see whether
// the zone changed; naming that same file in TZ gives the same zone and the
// same conversions, looked up once. Done wherever TZ is unset, so a zone
// set or cleared later is still followed.
void NameDefaultZone() {
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace

int64_t DosUnpackDateTime(uint16_t date, uint16_t time) {
  NameDefaultZone();
  struct tm local {};
  local.tm_year = (date >> 9) + 80;
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

int DosGetFileTime(int handle, uint16_t* date, uint16_t* time) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosGateOwn(*f, DosOwnStep::AskDate);
  struct stat st;
  if (fstat(f->iFd, &st) != 0) return DosErrorGeneralFailure;
  DosPackDateTime(st.st_mtim.tv_sec, date, time);
  return DosOk;
}

int DosSetFileTime(int handle, uint16_t date, uint16_t time) {
  DosOpenFile* f = FindOpenFile(handle);
  if (f == nullptr) return DosErrorInvalidHandle;
  DosFaultOutcome fault = DosFaultForCall(DosFaultCall::SetTime);
  if (fault.iCode != 0) return fault.iCode;
  // The data first, or its flush would be the file's last write.
  DosGateOwn(*f, DosOwnStep::SetDate);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(DosUnpackDateTime(date, time));
  times[1].tv_nsec = 0;
  if (futimens(f->iFd, times) != 0) return DosErrorFromErrno(errno, DosErrorAccessDenied);
  return DosOk;
}
