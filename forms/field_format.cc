#include "forms/field_format.h"

#include <cstdlib>
#include <cctype>
#include <cstring>

namespace {

// What a format says, read once from its first MaxFormatLength characters.
struct FormatParts {
  char caText[MaxFormatLength + 1] = {};
  int iLength = 0;
  int iConversion = -1;      // index of the conversion's '%'; -1 for a picture
  int iPrefixLength = 0;     // literal characters before the conversion
  bool bChoice = false;
  bool bNumeric = false;
  bool bUnsigned = false;
  bool bFloatingFraction = false;
  int iWidth = 0;            // at most MaxFieldWidth
  int iDecimals = 0;         // at most MaxFieldWidth
  bool bLeftJustified = true;
};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A run of digits as a number, saturating well above any field width.
int ReadNumber(const char* text, int& index) {
  int value = 0;
  while (IsDigit(text[index])) {
    if (value < 1000) value = value * 10 + (text[index] - '0');
    ++index;
  }
  return value;
}

FormatParts ReadFormat(const char* format) {
  FormatParts parts;
  if (format != nullptr) {
    while (parts.iLength < MaxFormatLength && format[parts.iLength] != '\0') {
      parts.caText[parts.iLength] = format[parts.iLength];
      ++parts.iLength;
    }
  }
  const char* text = parts.caText;

  // The conversion is the first '%' that is not one of a "%%" pair.
  for (int i = 0; i < parts.iLength; ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    parts.iConversion = i;
    break;
  }
  if (parts.iConversion >= 0) {
    parts.iPrefixLength = parts.iConversion;
    parts.bLeftJustified = text[parts.iConversion + 1] == '-';
  }

  // Letters anywhere in the string classify the field.
  for (int i = 0; i < parts.iLength; ++i) {
    switch (text[i]) {
      case 'm': parts.bChoice = true; break;
      case 'u': parts.bUnsigned = true; parts.bNumeric = true; break;
      case 'd': case 'i': case 'f': parts.bNumeric = true; break;
      default: break;
    }
    if (text[i] == 'f' && text[i + 1] == 'F') parts.bFloatingFraction = true;
  }

  // Width: the first run of digits after the first '%'; decimals: the number
  // after the first '.' (from the width on) that a digit follows.
  const char* firstPercent = std::strchr(text, '%');
  if (firstPercent != nullptr) {
    int i = static_cast<int>(firstPercent - text) + 1;
    while (i < parts.iLength && !IsDigit(text[i])) ++i;
    int widthStart = i;
    if (i < parts.iLength) parts.iWidth = ReadNumber(text, i);
    if (widthStart >= parts.iLength) widthStart = static_cast<int>(firstPercent - text) + 1;
    for (int j = widthStart; j < parts.iLength; ++j) {
      if (text[j] == '.' && IsDigit(text[j + 1])) {
        int k = j + 1;
        parts.iDecimals = ReadNumber(text, k);
        break;
      }
    }
  }
  if (parts.iWidth > MaxFieldWidth) parts.iWidth = MaxFieldWidth;
  if (parts.iDecimals > MaxFieldWidth) parts.iDecimals = MaxFieldWidth;
  return parts;
}

// Appends to a mask, never past MaxFieldWidth characters.
void AppendToMask(FieldLayout& layout, int& length, char character, int count = 1) {
  while (count-- > 0 && length < MaxFieldWidth) layout.caMask[length++] = character;
  layout.caMask[length] = '\0';
}

char UpperCase(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Copies at most capacity - 1 characters and a NUL.
void CopyBounded(char* destination, const char* source, int capacity) {
  int n = 0;
  while (n < capacity - 1 && source[n] != '\0') {
    destination[n] = source[n];
    ++n;
  }
  destination[n] = '\0';
}

// The stored-text pattern of a text field applied to the buffer: the first
// conversion of the pattern (flags, width, precision) takes the buffer as a
// string (whatever its letter); "%%" gives '%'; other characters, and any later conversion, are
// copied as they stand. Nothing of the pattern is ever interpreted as an
// argument list.
void FormatTextValue(char* output, int capacity, const char* pattern, const char* buffer) {
  int out = 0;
  bool used = false;
  auto put = [&](char c) {
    if (out < capacity - 1) output[out++] = c;
  };
  for (int i = 0; pattern[i] != '\0'; ++i) {
    if (pattern[i] != '%' || used) {
      put(pattern[i]);
      continue;
    }
    if (pattern[i + 1] == '%') {
      put('%');
      ++i;
      continue;
    }
    int j = i + 1;
    bool left = false;
    while (pattern[j] == '-' || pattern[j] == '+' || pattern[j] == ' ' || pattern[j] == '#' ||
           pattern[j] == '0') {
      if (pattern[j] == '-') left = true;
      ++j;
    }
    int width = ReadNumber(pattern, j);
    int precision = -1;
    if (pattern[j] == '.') {
      ++j;
      precision = ReadNumber(pattern, j);
    }
    while (pattern[j] == 'l' || pattern[j] == 'h') ++j;
    // a pattern cut short before its conversion letter ("%-5C" less its
    // letter) still takes the buffer
    if (pattern[j] == '\0') --j;
    int length = static_cast<int>(std::strlen(buffer));
    if (precision >= 0 && precision < length) length = precision;
    int pad = width > length ? width - length : 0;
    if (!left) while (pad-- > 0) put(' ');
    for (int k = 0; k < length; ++k) put(buffer[k]);
    if (left) while (pad-- > 0) put(' ');
    used = true;
    i = j;
  }
  output[out] = '\0';
}

int gPendingFraction = 0;

// The text after a leading copy of the format's prefix; the whole text when
// it does not begin with the prefix.
const char* AfterPrefix(const FormatParts& parts, const char* text) {
  const int n = parts.iPrefixLength;
  if (n > 0 && std::strncmp(text, parts.caText, static_cast<size_t>(n)) == 0) return text + n;
  return text;
}

}  // namespace

bool IsPositionLetter(char character) {
  switch (character) {
    case 'c': case 'p': case 'C': case 'P': case 'n': case 'a': return true;
    default: return false;
  }
}

bool IsEditableColumn(const FieldLayout& layout, int column) {
  if (column < layout.iPrefixLength || column >= layout.iWidth) return false;
  char m = layout.caMask[column];
  if (IsPositionLetter(m)) return true;
  return layout.bNumeric && (m == '-' || m == '+' || m == '.');
}

bool IsChoiceFormat(const char* format) { return ReadFormat(format).bChoice; }

void AnalyseFormat(const char* format, FieldLayout& layout) {
  layout = FieldLayout{};
  FormatParts parts = ReadFormat(format);
  layout.bFloatingFraction = parts.bFloatingFraction;
  if (parts.bChoice) return;  // a choice field has no mask

  int length = 0;
  for (int i = 0; i < parts.iPrefixLength; ++i) AppendToMask(layout, length, parts.caText[i]);
  layout.iPrefixLength = static_cast<uint8_t>(length);

  if (parts.bNumeric) {
    layout.bNumeric = true;
    int intDigits = parts.iDecimals > 0 ? parts.iWidth - (parts.iDecimals + 1) : parts.iWidth;
    if (intDigits < 0) intDigits = 0;
    layout.iIntDigits = static_cast<uint8_t>(intDigits);
    layout.iDecimals = static_cast<uint8_t>(parts.iDecimals);
    if (parts.bUnsigned) layout.bSignAllowed = false;
    if (!parts.bUnsigned) AppendToMask(layout, length, 'c');
    AppendToMask(layout, length, 'n', intDigits);
    if (parts.iDecimals > 0) {
      AppendToMask(layout, length, '.');
      AppendToMask(layout, length, 'n', parts.iDecimals);
    }
  } else if (parts.iConversion >= 0) {
    char type = 'c';
    for (int i = 0; i < parts.iLength; ++i) {
      if (IsPositionLetter(parts.caText[i])) {
        type = parts.caText[i];
        break;
      }
    }
    AppendToMask(layout, length, type, parts.iWidth);
    if (type == 'P') {
      layout.bPassword = true;
      layout.bMarkable = false;
    }
  } else {
    for (int i = 0; i < parts.iLength; ++i) {
      AppendToMask(layout, length, parts.caText[i]);
      if (!IsPositionLetter(parts.caText[i])) layout.bMarkable = false;
    }
  }
  layout.iWidth = static_cast<uint8_t>(length);
}

void LoadBuffer(const char* value, const char* format, bool cursorAtEnd, char* buffer,
                int16_t& cursor) {
  FieldLayout layout;
  AnalyseFormat(format, layout);
  if (value == nullptr) value = "";
  const int width = layout.iWidth;
  std::memset(buffer, ' ', width);
  buffer[width] = '\0';

  if (layout.bNumeric) {
    char number[EditBufferSize];
    FormatNumber(number, format, value, '.', -1, true);
    for (int i = 0; i < width && number[i] != '\0'; ++i) buffer[i] = number[i];
  } else {
    int position = 0;
    const bool formatGiven = format != nullptr && format[0] != '\0';
    for (int i = 0; i < width; ++i) {
      const char m = layout.caMask[i];
      const bool copying = formatGiven && value[position] != '\0';
      if (!IsEditableColumn(layout, i)) {
        buffer[i] = m;  // a stored value carries the literal at its column
        if (copying) ++position;
      } else if (copying) {
        char c = value[position++];
        buffer[i] = (m == 'C' || m == 'P') ? UpperCase(c) : c;
      }
    }
  }

  if (cursorAtEnd) {
    for (int i = width - 1; i >= 0; --i) {
      if (IsEditableColumn(layout, i) && buffer[i] != ' ') {
        cursor = static_cast<int16_t>(i + 1);
        break;
      }
    }
  }
}

int StoreValue(const char* buffer, const char* format, char* output) {
  FieldLayout layout;
  AnalyseFormat(format, layout);
  const int capacity = layout.iWidth + 1;

  if (layout.bNumeric) {
    int integerDigits = 0;
    bool point = false;
    const char* digits = AfterPrefix(ReadFormat(format), buffer);
    for (int i = 0; digits[i] != '\0'; ++i) {
      if (digits[i] == '.') point = true;
      if (IsDigit(digits[i]) && !point) ++integerDigits;
    }
    if (integerDigits > layout.iIntDigits) return 0;
    char number[EditBufferSize];
    FormatNumber(number, format, buffer, '.', 0, false);
    CopyBounded(output, number, capacity);
    return 1;
  }

  FormatParts parts = ReadFormat(format);
  char pattern[MaxFormatLength + 8];
  if (parts.iConversion < 0) {
    CopyBounded(pattern, "%-", sizeof pattern);
    int n = 2;
    int w = layout.iWidth;
    if (w >= 10) pattern[n++] = static_cast<char>('0' + w / 10);
    pattern[n++] = static_cast<char>('0' + w % 10);
    pattern[n++] = 's';
    pattern[n] = '\0';
  } else {
    CopyBounded(pattern, parts.caText + parts.iConversion, sizeof pattern);
    int n = static_cast<int>(std::strlen(pattern));
    if (n > 1 && IsPositionLetter(pattern[n - 1])) pattern[n - 1] = '\0';
  }
  FormatTextValue(output, capacity, pattern, buffer);
  return 1;
}

void FormatNumber(char* destination, const char* format, const char* text, char pointCharacter,
                  int justification, bool suppressZeroFraction) {
  FormatParts parts = ReadFormat(format);
  if (text == nullptr) text = "";
  text = AfterPrefix(parts, text);
  const bool negative = std::strtod(text, nullptr) < 0;

  char integerPart[EditBufferSize] = "0";
  char fractionDigits[EditBufferSize] = "";
  char sign = ' ';
  if (justification != 1 && justification != -1) justification = parts.bLeftJustified ? -1 : 1;

  int W = parts.iWidth;
  const int D = parts.iDecimals;
  int intWidth = D > 0 ? W - (D + 1) : W;
  if (intWidth < 0) intWidth = 0;
  const bool isSigned = !parts.bUnsigned;
  if (isSigned) ++W;

  if (text[0] != '\0') {
    // All digits before the point form the integer part (runs separated by
    // blanks close up); the digits after it form the fraction.
    int intLength = 0, fractionLength = 0;
    bool point = false, anyInteger = false;
    for (int i = 0; text[i] != '\0'; ++i) {
      char c = text[i];
      if (c == '-' || c == '+') {
        sign = c;
      } else if (c == '.') {
        point = true;
      } else if (IsDigit(c)) {
        if (!point) {
          anyInteger = true;
          if (intLength == 0 && c == '0') continue;  // leading zeros dropped
          if (intLength < EditBufferSize - 1) integerPart[intLength++] = c;
        } else if (fractionLength < EditBufferSize - 1) {
          fractionDigits[fractionLength++] = c;
        }
      }
    }
    if (anyInteger) {
      if (intLength == 0) integerPart[intLength++] = '0';
      integerPart[intLength] = '\0';
    }
    fractionDigits[fractionLength] = '\0';
  }
  if (static_cast<int>(std::strlen(integerPart)) > intWidth) integerPart[intWidth] = '\0';

  char fractionPart[EditBufferSize + 1] = "";
  if (D > 0) {
    const int available = static_cast<int>(std::strlen(fractionDigits));
    char digits[EditBufferSize];
    bool nonZero = false;
    for (int i = 0; i < D; ++i) {
      digits[i] = i < available ? fractionDigits[i] : '0';
      if (digits[i] != '0') nonZero = true;
    }
    digits[D] = '\0';
    if (suppressZeroFraction && !nonZero) {
      CopyBounded(fractionPart, " ", sizeof fractionPart);
    } else {
      fractionPart[0] = pointCharacter != '\0' ? pointCharacter : '.';
      CopyBounded(fractionPart + 1, digits, sizeof fractionPart - 1);
    }
  }

  // Composed in a scratch area large enough for any layout, then cut to the
  // destination's capacity.
  char out[MaxFormatLength + 3 * EditBufferSize + 8];
  int n = 0;
  for (int i = 0; i < parts.iPrefixLength; ++i) out[n++] = parts.caText[i];
  const int prefixEnd = n;
  const int intLen = static_cast<int>(std::strlen(integerPart));
  const int fracLen = static_cast<int>(std::strlen(fractionPart));
  const bool writeSign = (isSigned && sign == '-' && integerPart[0] != '0') || negative;

  if (justification == 1) {
    int start = prefixEnd + W - (intLen + fracLen);
    if (start < prefixEnd) start = prefixEnd;
    while (n < start) out[n++] = ' ';
    // the sign goes into the column left of the digits; without such a
    // column there is no room for it
    if (writeSign && start > prefixEnd) out[start - 1] = '-';
  } else if (writeSign && intLen + fracLen + 1 <= W) {
    out[n++] = '-';
  }
  std::memcpy(out + n, integerPart, intLen);
  n += intLen;
  std::memcpy(out + n, fractionPart, fracLen);
  n += fracLen;
  if (justification == -1) {
    while (n < prefixEnd + W) out[n++] = ' ';
  }
  out[n] = '\0';
  CopyBounded(destination, out, EditBufferSize);
}

int FractionLength(const char* text) {
  gPendingFraction = 0;
  const char* point = text != nullptr ? std::strchr(text, '.') : nullptr;
  if (point == nullptr) return 0;
  const char* begin = point + 1;
  while (*begin == ' ') ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && end[-1] == ' ') --end;
  gPendingFraction = static_cast<int>(end - begin);
  return gPendingFraction;
}

void BlankTrailingZeros(char* text) {
  char* point = text != nullptr ? std::strchr(text, '.') : nullptr;
  if (point != nullptr) {
    int index = 0;
    for (char* p = point + 1; *p != '\0'; ++p, ++index) {
      if (index >= gPendingFraction && *p == '0') *p = ' ';
    }
  }
  gPendingFraction = 0;
}
