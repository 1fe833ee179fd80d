#include "forms/field_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

FieldLayout Analyse(const char* format) {
  FieldLayout layout;
  AnalyseFormat(format, layout);
  return layout;
}

std::string Number(const char* format, const char* text, int justification, bool suppress) {
  char out[EditBufferSize];
  std::memset(out, 'X', sizeof out);
  FormatNumber(out, format, text, '.', justification, suppress);
  return out;
}

std::string Load(const char* value, const char* format) {
  char buffer[EditBufferSize];
  int16_t cursor = -1;
  LoadBuffer(value, format, false, buffer, cursor);
  return buffer;
}

// Stores into an output of exactly width + 1 bytes, so that a write past it
// shows up under the address sanitizer.
std::string Store(const char* buffer, const char* format, int* result = nullptr) {
  std::vector<char> output(Analyse(format).iWidth + 1u, 'X');
  int r = StoreValue(buffer, format, output.data());
  if (result) *result = r;
  if (r == 0) return "<refused>";
  return output.data();
}

}  // namespace

TEST(FieldFormat, FormatsGiveMasksAndWidths) {
  struct Case {
    const char* format;
    std::string mask;
    int width;
    bool numeric, signAllowed, password, markable;
    int intDigits, decimals;
  };
  const Case cases[] = {
      {"%11.2f", "c" + Repeat('n', 8) + ".nn", 12, true, true, false, true, 8, 2},
      {"%11.4uf", Repeat('n', 6) + ".nnnn", 11, true, false, false, true, 6, 4},
      {"%-6.3uf", "nn.nnn", 6, true, false, false, true, 2, 3},
      {"%-3ud", "nnn", 3, true, false, false, true, 3, 0},
      {"%6ld", "c" + Repeat('n', 6), 7, true, true, false, true, 6, 0},
      {"%-40sC", Repeat('C', 40), 40, false, true, false, true, 0, 0},
      {"%-8sP", Repeat('P', 8), 8, false, true, true, false, 0, 0},
      {"%-30s", Repeat('c', 30), 30, false, true, false, true, 0, 0},
      {"nn/nn/nn", "nn/nn/nn", 8, false, true, false, false, 0, 0},
      {"(nnn) nnn-nnnn", "(nnn) nnn-nnnn", 14, false, true, false, false, 0, 0},
      {"CCCCCCCCCC", "CCCCCCCCCC", 10, false, true, false, true, 0, 0},
      // the prefix is copied as literals, and its letters classify the field
      {"Code %4s", "Code c" + Repeat('n', 4), 10, true, true, false, true, 4, 0},
      {"Tag %-4s", "Tag aaaa", 8, false, true, false, true, 0, 0},
      {"No. %-3sC", "No. CCC", 7, false, true, false, true, 0, 0},
      // a "%%" pair is not the conversion
      {"%%%-3sC", "%%CCC", 5, false, true, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    FieldLayout layout = Analyse(c.format);
    EXPECT_EQ(std::string(layout.caMask), c.mask);
    EXPECT_EQ(layout.iWidth, c.width);
    EXPECT_EQ(layout.bNumeric, c.numeric);
    EXPECT_EQ(layout.bSignAllowed, c.signAllowed);
    EXPECT_EQ(layout.bPassword, c.password);
    EXPECT_EQ(layout.bMarkable, c.markable);
    EXPECT_EQ(layout.iIntDigits, c.intDigits);
    EXPECT_EQ(layout.iDecimals, c.decimals);
  }
  EXPECT_TRUE(Analyse("%11.4fF").bFloatingFraction);
  EXPECT_FALSE(Analyse("%11.4f").bFloatingFraction);
  EXPECT_TRUE(IsChoiceFormat("%-6m"));
  EXPECT_FALSE(IsChoiceFormat("%-40sC"));
  EXPECT_EQ(Analyse("%-6m").iWidth, 0);
}

TEST(FieldFormat, PrefixColumnsAreLiteralsWhateverTheirLetters) {
  struct Case {
    const char* format;
    const char* editable;  // one mark per column: E editable, - literal
  };
  const Case cases[] = {
      {"Code %4s", "-----EEEEE"},  // C and o of the label stay literal
      {"Tag %-4s", "----EEEE"},
      {"Cap %-3sC", "----EEE"},
      {"No. %5.2f", "----EEE.EE"},
      {"%-4sC", "EEEE"},
      {"(nnn) nnn", "-EEE--EEE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    FieldLayout layout = Analyse(c.format);
    std::string editable;
    for (int i = 0; i < layout.iWidth; ++i) {
      const bool e = IsEditableColumn(layout, i);
      editable += !e ? '-' : layout.caMask[i] == '.' ? '.' : 'E';
    }
    EXPECT_EQ(editable, c.editable);
  }
}

TEST(FieldFormat, NumbersAreLaidOutAsTheFormatSays) {
  struct Case {
    const char* format;
    const char* text;
    int justification;
    bool suppress;
    std::string output;
  };
  const Case cases[] = {
      {"%11.2f", "234.50", 0, false, Repeat(' ', 6) + "234.50"},
      {"%11.2f", "", 0, false, Repeat(' ', 8) + "0.00"},
      {"%7.2f", "-0.5", 0, false, Repeat(' ', 3) + "-0.50"},
      {"%7.2f", "007.5", 0, false, Repeat(' ', 4) + "7.50"},
      {"%5.2uf", "123.4", 0, false, "12.40"},
      {"%6ld", "-42", 0, false, Repeat(' ', 4) + "-42"},
      {"%11.4uf", "2.25", 0, false, Repeat(' ', 5) + "2.2500"},
      {"%-6.3uf", "1.5", 0, false, "1.500 "},
      {"%5.2uf", "12.345", 0, false, "12.34"},
      {"%11.2f", "234.5", -1, true, "234.50" + Repeat(' ', 6)},
      {"%11.2f", "0.00", -1, true, "0" + Repeat(' ', 11)},
      // an all-blank buffer stores as a formatted zero
      {"%7.2f", "       ", 0, false, Repeat(' ', 4) + "0.00"},
      // a typed sign in an edit buffer, left-justified and right-justified
      {"%7.2f", "-  12.5 ", 0, false, Repeat(' ', 2) + "-12.50"},
      {"%-7.2f", "-12.5", 0, false, "-12.50  "},
      {"%7.2f", "+12.5", 0, false, Repeat(' ', 3) + "12.50"},
      {"%7.2f", "-0", 0, false, Repeat(' ', 4) + "0.00"},
      // the prefix leads the output
      {"Rate %5.2uf", "1.5", 0, false, "Rate  1.50"},
      // no decimals in the format: the fraction is dropped
      {"%4d", "12.9", 0, false, "   12"},
      // digit runs split by blanks close up
      {"%6d", "1 2", 0, false, Repeat(' ', 5) + "12"},
      // a text that carries the prefix is read after it: a digit or point
      // of the label is no part of the number
      {"Lot2 %5d", "Lot2     42", 0, false, "Lot2     42"},
      {"Lot2 %5d", "Lot2 42", -1, true, "Lot2 42    "},
      {"No. %5.1f", "No.   12.5", 0, false, "No.   12.5"},
      {"No. %5.1f", "12.5", 0, false, "No.   12.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " <" + c.text + ">");
    EXPECT_EQ(Number(c.format, c.text, c.justification, c.suppress), c.output);
  }
  char out[EditBufferSize];
  FormatNumber(out, "%7.2f", "3.5", ',', 0, false);
  EXPECT_STREQ(out, "    3,50");
}

TEST(FieldFormat, ValuesLoadIntoTheEditBuffer) {
  struct Case {
    const char* format;
    const char* value;
    std::string buffer;
  };
  const Case cases[] = {
      {"%11.2f", "0.00", "0" + Repeat(' ', 11)},
      {"%11.2f", "   234.5", "234.50" + Repeat(' ', 6)},
      {"%6ld", "    -42", "-42" + Repeat(' ', 4)},
      {"%-10sC", "abc def", "ABC DEF   "},
      {"%-10sP", "pass", "PASS      "},
      {"%-10s", "abc", "abc       "},
      {"nn/nn/nn", "12/31/99", "12/31/99"},
      {"nn/nn/nn", "12/3", "12/3 /  "},
      {"nn/nn/nn", "", "  /  /  "},
      {"(nnn) nnn-nnnn", "(555) 12", "(555) 12 -    "},
      {"No. %-3sC", "No. ab", "No. AB "},
      {"%-4s", "abcdefgh", "abcd"},
      // a stored number keeps its label and its value
      {"No. %5.1f", "No.   12.5", "No. 12.5  "},
      {"Tag %-4s", "Tag abcd", "Tag abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " <" + c.value + ">");
    EXPECT_EQ(Load(c.value, c.format), c.buffer);
  }
}

TEST(FieldFormat, CursorAtEndStandsPastTheLastCharacter) {
  struct Case {
    const char* format;
    const char* value;
    int cursor;
  };
  const Case cases[] = {
      {"%-10sC", "abc", 3},
      {"%-10sC", "a c", 3},
      {"nn/nn/nn", "12/3", 4},
      {"%-10sC", "", 7},       // nothing typed: the cursor stays where it was
      {"nn/nn/nn", "", 7},     // literals alone do not count
      {"%7.2f", "1.5", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " <" + c.value + ">");
    char buffer[EditBufferSize];
    int16_t cursor = 7;
    LoadBuffer(c.value, c.format, true, buffer, cursor);
    EXPECT_EQ(cursor, c.cursor);
  }
}

TEST(FieldFormat, StoringGivesTheStoredText) {
  EXPECT_EQ(Store("ABC       ", "%-10sC"), "ABC       ");
  EXPECT_EQ(Store("12/3 /  ", "nn/nn/nn"), "12/3 /  ");
  EXPECT_EQ(Store("No. AB ", "No. %-3sC"), "No. AB ");
  EXPECT_EQ(Store("  ab", "%4s"), "  ab");
  EXPECT_EQ(Store("pw      ", "%-8sP"), "pw      ");
  // a conversion pattern is only a layout: nothing in it reads an argument
  EXPECT_EQ(Store("ab", "%-4s%n%s"), "ab  ");
  // a format without the string letter stores the buffer all the same
  EXPECT_EQ(Store("AB   ", "%-5C"), "AB   ");

  EXPECT_EQ(Store("234.5       ", "%11.2f"), Repeat(' ', 6) + "234.50");
  EXPECT_EQ(Store("            ", "%11.2f"), Repeat(' ', 8) + "0.00");
  EXPECT_EQ(Store("-42    ", "%6ld"), Repeat(' ', 4) + "-42");
  int result = -1;
  EXPECT_EQ(Store("123.4 ", "%-6.3uf", &result), "<refused>");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Store("12.4  ", "%-6.3uf", &result), "12.400");
  EXPECT_EQ(result, 1);
  // digits after the point do not count against the integer digits
  EXPECT_EQ(Store("1.23456", "%5.2uf"), " 1.23");
  // nor do the prefix's
  EXPECT_EQ(Store("Lot2 123", "Lot2 %3ud"), "Lot2 123");
  EXPECT_EQ(Store("No. 12.5  ", "No. %5.1f"), "No.   12.5");
}

TEST(FieldFormat, FloatingFractionShowsAndStoresOnlyTheTypedDecimals) {
  const char* format = "%11.4fF";
  char buffer[EditBufferSize];
  int16_t cursor = -1;
  EXPECT_EQ(FractionLength("2.25"), 2);
  LoadBuffer("2.25", format, false, buffer, cursor);
  EXPECT_STREQ(buffer, "2.2500      ");
  BlankTrailingZeros(buffer);
  EXPECT_STREQ(buffer, "2.25        ");

  char stored[EditBufferSize];
  EXPECT_EQ(FractionLength(buffer), 2);
  ASSERT_EQ(StoreValue(buffer, format, stored), 1);
  EXPECT_STREQ(stored, "      2.2500");
  BlankTrailingZeros(stored);
  EXPECT_STREQ(stored, "      2.25  ");

  // the pending count is used once: a second blanking blanks every zero
  char again[] = "1.5000";
  BlankTrailingZeros(again);
  EXPECT_STREQ(again, "1.5   ");
  struct Case {
    const char* text;
    int length;
  };
  const Case lengths[] = {{"12", 0}, {"12.", 0}, {"12.  ", 0}, {" 3. 05 ", 2}, {"0.1250", 4}};
  for (const Case& c : lengths) EXPECT_EQ(FractionLength(c.text), c.length) << c.text;
}

TEST(FieldFormat, OversizedFormatsAreCutNeverWrittenPast) {
  // Only the first 33 characters of a format are read: the 'd' at index 35
  // does not make this a numeric field.
  std::string longFormat = "%-5sC" + Repeat(' ', 30) + "d";
  ASSERT_GT(longFormat.size(), 33u);
  FieldLayout layout = Analyse(longFormat.c_str());
  EXPECT_FALSE(layout.bNumeric);
  EXPECT_EQ(std::string(layout.caMask), "CCCCC");

  // A long picture is cut to 33 columns.
  std::string longPicture = Repeat('n', 50);
  EXPECT_EQ(Analyse(longPicture.c_str()).iWidth, 33);

  // Widths above 79 (and absurd ones) give a 79-column field, and loading,
  // storing and laying out numbers stay inside their buffers.
  const char* wide[] = {"%-200sC", "%99999999999s", "%150.2f", "%120d", "%90.85uf",
                        "Prefix text %-90sC", "%5.200f"};
  for (const char* format : wide) {
    SCOPED_TRACE(format);
    FieldLayout l = Analyse(format);
    EXPECT_LE(l.iWidth, MaxFieldWidth);
    EXPECT_EQ(std::strlen(l.caMask), l.iWidth);
    std::vector<char> buffer(EditBufferSize, 'X');
    int16_t cursor = 0;
    LoadBuffer(Repeat('7', 200).c_str(), format, true, buffer.data(), cursor);
    EXPECT_EQ(std::strlen(buffer.data()), l.iWidth);
    EXPECT_LE(cursor, l.iWidth);
    std::vector<char> output(l.iWidth + 1u, 'X');
    StoreValue(buffer.data(), format, output.data());
    EXPECT_LE(std::strlen(output.data()), l.iWidth);
    std::vector<char> number(EditBufferSize, 'X');
    FormatNumber(number.data(), format, Repeat('9', 300).c_str(), '.', 1, false);
    EXPECT_LT(std::strlen(number.data()), static_cast<size_t>(EditBufferSize));
  }
}
