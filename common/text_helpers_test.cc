/*
 * Checks the in-place text helpers against tables of inputs and expected results, with single
 * cases for the buffer edge and for padding. Table inputs are copied into a local array first,
 * because the helpers write into the text they are given. The expectations do not stop a test, so
 * one failing row is reported by its name or input and the loop goes on.
 */
#include "common/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TextHelpers, TrimSpacesAndTrimBlanks) {
  struct Case {
    const char* name;
    // Both trimmers have this signature, so one table can show where they differ: an all-blank
    // text stays under TrimSpaces but becomes empty under TrimBlanks modes 1 to 3.
    void (*trim)(char*, int);
    int mode;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"spaces lead", TrimSpaces, 1, "  ab c  ", "ab c  "},
      {"spaces trail", TrimSpaces, 4, "  ab c  ", "  ab c"},
      {"spaces both", TrimSpaces, 5, "  ab c  ", "ab c"},
      {"spaces empty", TrimSpaces, 5, "", ""},
      {"spaces all blank stays", TrimSpaces, 5, "   ", "   "},
      {"spaces all blank lead stays", TrimSpaces, 1, "   ", "   "},
      {"spaces none to remove", TrimSpaces, 5, "abc", "abc"},
      {"spaces other choice", TrimSpaces, 2, "  a  ", "  a  "},
      {"blanks lead", TrimBlanks, 1, "  ab c  ", "ab c  "},
      {"blanks trail", TrimBlanks, 2, "  ab c  ", "  ab c"},
      {"blanks both", TrimBlanks, 3, "  ab c  ", "ab c"},
      {"blanks empty", TrimBlanks, 3, "", ""},
      {"blanks all blank 1", TrimBlanks, 1, "    ", ""},
      {"blanks all blank 2", TrimBlanks, 2, "    ", ""},
      {"blanks all blank 3", TrimBlanks, 3, "    ", ""},
      {"close up words", TrimBlanks, 4, "ab  cd e", "abcde   "},
      {"close up keeps leading", TrimBlanks, 4, "  ab  cd  ", "  abcd    "},
      {"close up all blank", TrimBlanks, 4, "   ", "   "},
      {"close up one word", TrimBlanks, 4, "word", "word"},
  };
  for (const Case& c : cases) {
    // Room for the longest input plus its terminator; a new row must stay below 32 characters,
    // since strcpy does not check.
    char buffer[32];
    std::strcpy(buffer, c.in);
    c.trim(buffer, c.mode);
    EXPECT_STREQ(buffer, c.out) << c.name;
  }
}

TEST(TextHelpers, IsBlank) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("    "));
  EXPECT_FALSE(IsBlank("  x "));
  // A tab is not a space, so it makes the text non-blank.
  EXPECT_FALSE(IsBlank("\t"));
}

TEST(TextHelpers, CentreTextInWidth31) {
  struct Case {
    const char* in;
    int lead;        // leading spaces expected
    const char* core;
  };
  const Case cases[] = {
      {"Company 10", 10, "Company 10"},                     // (31 - 10) / 2 = 10
      {"   Company 10    ", 10, "Company 10"},              // outer spaces removed first
      {"abcdefghijklmnopqrstuvwxyz0123", 0, "abcdefghijklmnopqrstuvwxyz0123"},  // 30 unchanged
      {"abcdefghijklmnopqrstuvwxyz012", 1, "abcdefghijklmnopqrstuvwxyz012"},    // 29: one space each side
      {"", 15, ""},
  };
  for (const Case& c : cases) {
    char buffer[31];
    std::memset(buffer, 'X', sizeof buffer);
    std::strncpy(buffer, c.in, sizeof buffer);
    // strncpy adds no terminator when the input fills the array, so the last byte is set here.
    buffer[30] = '\0';
    CentreText(buffer, 31);
    std::string expected = std::string(static_cast<size_t>(c.lead), ' ') + c.core;
    // Trailing spaces are part of the result: "Company 10" has 10 spaces before it and 10 after
    // it, 30 characters in all.
    expected.resize(30, ' ');
    EXPECT_EQ(std::string(buffer), expected) << '"' << c.in << '"';
    EXPECT_EQ(std::strlen(buffer), 30u);
  }
}

TEST(TextHelpers, CentreTextStaysInsideItsBuffer) {
  // A text that fills the buffer without a terminator is read only up to
  // width - 1 characters and the terminator lands in the last byte.
  char buffer[12];
  std::memset(buffer, 'a', sizeof buffer);
  buffer[11] = '!';  // guard byte just past the width-11 buffer
  CentreText(buffer, 11);
  // With width 11 the limit is 10 characters, and (11 - 10) / 2 gives no leading space, so ten
  // letters remain and the terminator goes to index 10.
  EXPECT_EQ(std::string(buffer), "aaaaaaaaaa");
  EXPECT_EQ(buffer[11], '!');
}

TEST(TextHelpers, PadText) {
  char buffer[8];
  PadText(buffer, 5, '-');
  EXPECT_STREQ(buffer, "-----");
  // The dashes from the first call are still there, so this shows that a count of 0 puts the
  // terminator at index 0.
  PadText(buffer, 0, '-');
  EXPECT_STREQ(buffer, "");
}
