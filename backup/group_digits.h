// Thousands separators for the sizes the engines show.
#pragma once

// Size of a buffer that GroupDigits may rewrite: 14 characters and the
// terminator, enough for any 32-bit number with its commas and sign.
constexpr int GroupDigitsBufferSize = 15;

// Rewrites a number text in place with commas between groups of three
// digits of its integer part: "1234567" becomes "1,234,567", "-1234"
// becomes "-1,234". Digits right after a point are left alone, and so is a
// text whose result would not fit the 14 characters.
void GroupDigits(char* text);
