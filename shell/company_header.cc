/*
 * Draws the closing screen: the banner comes first and needs no data, then one company record is
 * read by key and its lines go into a window with the working date. A failure to allocate, open or
 * read shows a message and returns with just the banner drawn. The time is written last, straight
 * to the screen.
 */
#include "shell/company_header.h"

#include <cstring>

#include "common/text_helpers.h"
#include "data/data_catalogue.h"
#include "data/record_file.h"
#include "forms/date_time.h"
#include "messages/message_box.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "settings/run_settings.h"

const char* const CompanyKey = "Company        ";

namespace {

constexpr int CompanyFileNumber = 1;
constexpr int OutOfMemoryMessage = 388;
constexpr int BannerRow = 24;
constexpr int TimeRow = 8;
constexpr int TimeColumn = 47;
constexpr int BannerWidth = 80;

constexpr const char* SuiteNotice = "Mox4 Accounting Suite  \xB3  Data Backup and Restore";

}  // namespace

const char* BannerLine() {
  static char banner[BannerWidth + 1];
  // Static storage starts zeroed, so an empty first byte means the line is not built yet; later
  // calls return the same buffer.
  if (banner[0] == '\0') {
    std::strncpy(banner, SuiteNotice, BannerWidth);
    banner[BannerWidth] = '\0';
    CentreText(banner, BannerWidth + 1);
  }
  return banner;
}

void CompanyHeader() {
  const uint8_t* colours = gRunSettings.caColourTable;
  PutString(BannerRow, 0, 0, BannerLine(), colours[2]);

  char dateText[DateTextSize];
  DateToText(dateText, gRunSettings.lWorkingDate);

  RecordFile* company = CreateRecordFile(CompanyRecordSize, CompanyKeySize);
  if (company == nullptr) {
    ShowMessage(OutOfMemoryMessage);
    return;
  }
  int status = OpenRecordFile(company, 0, DataFilePath(CompanyFileNumber));
  if (status != 0) {
    ShowStatusMessage(status);
    FreeRecordFile(company);
    return;
  }
  std::memset(company->pKeyBuffer, 0, CompanyKeySize);
  // Copies 15 characters without a terminator; the clearing above leaves the key's 16th byte zero.
  std::memcpy(company->pKeyBuffer, CompanyKey, std::strlen(CompanyKey));
  company->iKeyNumber = 0;
  company->iDataLength = CompanyRecordSize;
  status = GetEqualRecord(company);
  if (status != 0) {
    ShowStatusMessage(status);
    CloseRecordFile(company);
    FreeRecordFile(company);
    return;
  }

  Window window;
  if (CreateWindow(window, 0, 7, 22, 15, 56, FrameSingle, 1, ' ', nullptr) == 0) {
    PrintInWindow(window, dateText, 1, 2, window.iFrameAttribute);
    int row = 3;
    for (int i = 0; i < CompanyLineCount; ++i) {
      char line[CompanyLineSize];
      // The last line, i = 3, starts at 16 + 3 * 31 = 109 and ends at byte 139, inside the
      // 198-byte record.
      std::memcpy(line, company->pDataBuffer + CompanyLineOffset + i * CompanyLineSize, CompanyLineSize);
      line[CompanyLineSize - 1] = '\0';  // a line is never longer than its field
      if (IsBlank(line)) continue;
      CentreText(line, CompanyLineSize);
      PrintInWindow(window, line, row++, 2, window.iFrameAttribute);
    }
    // The image stays on the screen; nothing will restore what lay under it.
    ShowWindow(window);
    ReleaseWindow(window);
  }
  CloseRecordFile(company);
  FreeRecordFile(company);

  // Row 8, column 47 lies inside the window's area, so the time must follow ShowWindow or the
  // window would cover it.
  char timeText[TimeTextSize];
  TimeOfDayText(timeText);
  PutString(TimeRow, TimeColumn, 0, timeText, colours[1]);
}
