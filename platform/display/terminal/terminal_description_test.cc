#include "platform/display/terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool HasKey(const TerminalDescription& d, const std::string& sequence, uint16_t word) {
  return std::find(d.vKeys.begin(), d.vKeys.end(), std::make_pair(sequence, word)) != d.vKeys.end();
}

}  // namespace

TEST(TerminalDescription, ColoursFromTheTypeAndTheEnvironment) {
  struct Case {
    const char* pTerm;
    const char* pNoColor;
    const char* pColorTerm;
    ColourDepth eDepth;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, ColourDepth::Sixteen},
      {"xterm", nullptr, nullptr, ColourDepth::Eight},
      {"xterm", nullptr, "truecolor", ColourDepth::Sixteen},
      {"linux", nullptr, nullptr, ColourDepth::Eight},
      {"xterm-mono", nullptr, nullptr, ColourDepth::Monochrome},
      {"vt100", nullptr, "truecolor", ColourDepth::Monochrome},
      {"dumb", nullptr, nullptr, ColourDepth::Monochrome},
      {"xterm-256color", "1", nullptr, ColourDepth::Monochrome},
      {"xterm-256color", "", nullptr, ColourDepth::Sixteen},  // NO_COLOR set but empty counts as unset
      {"no-such-terminal-type", nullptr, nullptr, ColourDepth::Eight},
      {nullptr, nullptr, nullptr, ColourDepth::Eight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeTerminal(c.pTerm, c.pNoColor, c.pColorTerm).eDepth, c.eDepth)
        << (c.pTerm ? c.pTerm : "(no TERM)") << " NO_COLOR=" << (c.pNoColor ? c.pNoColor : "-");
  }
}

TEST(TerminalDescription, CursorControlAndKeysOfTheLinuxConsoleAndRxvt) {
  TerminalDescription linux = DescribeTerminal("linux", nullptr, nullptr);
  EXPECT_EQ(linux.eCursor, CursorShapeControl::LinuxConsole);
  EXPECT_TRUE(HasKey(linux, "\x1b[[A", 0x3B00));  // F1
  EXPECT_TRUE(HasKey(linux, "\x1b[1~", 0x4700));  // Home
  TerminalDescription rxvt = DescribeTerminal("rxvt", nullptr, nullptr);
  EXPECT_EQ(rxvt.eCursor, CursorShapeControl::Dec);
  EXPECT_TRUE(HasKey(rxvt, "\x1b[11~", 0x3B00));
  EXPECT_TRUE(DescribeTerminal("vt100", nullptr, nullptr).vKeys.size() > 0);
}
