#include "tools/mox4help/help_source.h"

#include <gtest/gtest.h>

TEST(HelpSource, TopicsAndTitlesBecomeRecords) {
  HelpSource s;
  std::string error;
  ASSERT_TRUE(ParseHelpSource("# index\ntitle 1 First\ntopic 1 width 20\nHello \"you\"\n\nend\n", "x.hlp", s, error))
      << error;
  ASSERT_EQ(s.topics.size(), 1u);
  EXPECT_EQ(s.topics[0].lines.size(), 2u);
  EXPECT_EQ(HelpRecordText(s),
            "# Made from the help source; do not edit.\n"
            "record\n  0 u16 1\n  2 u16 0\n  4 u16 20\n  6 ztext 78 \"2\"\nend\n"
            "record\n  0 u16 1\n  2 u16 1\n  4 u16 0\n  6 ztext 78 \"Hello \\\"you\\\"\"\nend\n"
            "record\n  0 u16 1\n  2 u16 2\n  4 u16 0\n  6 ztext 78 \"\"\nend\n"
            "record\n  0 u16 65535\n  2 u16 1\n  4 u16 0\n  6 ztext 78 \"First\"\nend\n");
}

TEST(HelpSource, BadSourceNamesFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"topic 1 width 5\ntoo wide\nend\n", "x.hlp:2: line is 8 characters"},
      {"topic 1 width 5\nok\n", "x.hlp:2: topic 1 has no end"},
      {"topic 1 width 99\nend\n", "x.hlp:1: expected: topic N width W"},
      {"topic 1 width 9\nend\n", "x.hlp:2: topic has no lines"},
      {"title 2 Two\ntopic 2 width 9\na\nend\n", "x.hlp:1: titles must be numbered"},
      {"title 1 One\n", "x.hlp:1: title 1 has no topic"},
      {"hello\n", "x.hlp:1: expected topic, title or a comment"},
      {"topic 1 width 9\na\nend\ntopic 1 width 9\nb\nend\n", "x.hlp:4: topic 1 is given twice"},
  };
  for (const Case& c : cases) {
    HelpSource s;
    std::string error;
    EXPECT_FALSE(ParseHelpSource(c.text, "x.hlp", s, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}
