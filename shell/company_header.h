// The company header: what the module leaves on the screen when it ends, as
// the menu program shows it: the suite's banner on the bottom row and a
// window with the working date, the company's name and address and the time.
#pragma once

constexpr int CompanyRecordSize = 198;
constexpr int CompanyKeySize = 16;
constexpr int CompanyLineSize = 31;   // 30 characters and a terminator
constexpr int CompanyLineCount = 4;
constexpr int CompanyLineOffset = 16; // line n (from 0) at 16 + 31 * n
extern const char* const CompanyKey;  // "Company" and eight spaces

// The 80-character banner line of row 24.
const char* BannerLine();

// Draws the banner, then, when the company record can be read, the window
// and the time. Failures show their message and end the header early.
void CompanyHeader();
