#include "platform/display/terminal/terminal_writer.h"

#include <gtest/gtest.h>

namespace {

ScreenFrame BlankFrame() {
  ScreenFrame f;
  for (auto& row : f.aCharacters) for (auto& c : row) c = ' ';
  for (auto& row : f.aAttributes) for (auto& a : row) a = 0x07;
  return f;
}

}  // namespace

TEST(TerminalWriter, AttributeSequences) {
  struct Case {
    ColourDepth eDepth;
    bool bMode7;
    uint8_t iAttribute;
    const char* pExpected;
  } cases[] = {
      {ColourDepth::Sixteen, false, 0x07, "\x1b[0;37;40m"},
      {ColourDepth::Sixteen, false, 0x1F, "\x1b[0;97;44m"},   // bright white on blue
      {ColourDepth::Sixteen, false, 0x4E, "\x1b[0;93;41m"},   // yellow on red
      {ColourDepth::Sixteen, false, 0x06, "\x1b[0;33;40m"},   // brown
      {ColourDepth::Sixteen, false, 0x08, "\x1b[0;90;40m"},   // shadow: dark grey
      {ColourDepth::Sixteen, false, 0xB1, "\x1b[0;34;46;5m"}, // blinking blue on cyan
      {ColourDepth::Eight, false, 0x1F, "\x1b[0;1;37;44m"},   // bright as bold
      {ColourDepth::Eight, false, 0x70, "\x1b[0;30;47m"},
      {ColourDepth::Monochrome, true, 0x07, "\x1b[0m"},
      {ColourDepth::Monochrome, true, 0x0F, "\x1b[0;1m"},
      {ColourDepth::Monochrome, true, 0x01, "\x1b[0;4m"},
      {ColourDepth::Monochrome, true, 0x09, "\x1b[0;1;4m"},
      {ColourDepth::Monochrome, true, 0x70, "\x1b[0;7m"},
      {ColourDepth::Monochrome, true, 0x87, "\x1b[0;5m"},
      {ColourDepth::Monochrome, true, 0x00, "\x1b[0m"},
      {ColourDepth::Monochrome, false, 0x1F, "\x1b[0;1m"},    // colour screen, no colours
      {ColourDepth::Monochrome, false, 0x71, "\x1b[0;7m"},
      {ColourDepth::Monochrome, false, 0x30, "\x1b[0;7m"},
      {ColourDepth::Sixteen, true, 0x70, "\x1b[0;30;47m"},    // mode 7 on a colour terminal
      {ColourDepth::Sixteen, true, 0x0F, "\x1b[0;97;40m"},
      {ColourDepth::Sixteen, true, 0x01, "\x1b[0;4;37;40m"},
  };
  for (const Case& c : cases) {
    TerminalWriter writer(c.eDepth, CursorShapeControl::Dec);
    EXPECT_EQ(writer.AttributeSequence(c.iAttribute, c.bMode7), c.pExpected)
        << "attribute " << int(c.iAttribute) << " depth " << int(c.eDepth) << " mode 7 " << c.bMode7;
  }
}

TEST(TerminalWriter, FullRepaintSendsNoControlByteFromTheScreen) {
  TerminalWriter writer(ColourDepth::Sixteen, CursorShapeControl::Dec);
  ScreenFrame f = BlankFrame();
  for (int i = 0; i < 256; ++i) f.aCharacters[i / 80][i % 80] = static_cast<uint8_t>(i);
  f.aCharacters[24][79] = 0xDB;
  std::string bytes = writer.Render(f);
  for (unsigned char c : bytes) {
    EXPECT_TRUE(c >= 0x20 || c == 0x1B) << "control byte " << int(c);
  }
  // Every row is placed explicitly; nothing relies on wrapping or line feeds.
  EXPECT_EQ(bytes.find("\x1b[H"), 6u);
  for (int r = 2; r <= 25; ++r) {
    EXPECT_NE(bytes.find("\x1b[" + std::to_string(r) + ";1H"), std::string::npos) << r;
  }
  EXPECT_NE(bytes.find("\xe2\x98\xba"), std::string::npos);  // 01h as a face
  EXPECT_NE(bytes.find("\xe2\x95\x94"), std::string::npos);  // C9h double corner
  EXPECT_EQ(bytes.substr(0, 6), "\x1b[?25l");  // cursor hidden, and it stays so
  EXPECT_EQ(bytes.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(writer.Render(f), "");                        // nothing changed
}

TEST(TerminalWriter, OnlyChangedCellsAndTheCursor) {
  TerminalWriter writer(ColourDepth::Sixteen, CursorShapeControl::Dec);
  ScreenFrame f = BlankFrame();
  writer.Render(f);
  struct Case {
    const char* pWhat;
    void (*pChange)(ScreenFrame&);
    const char* pExpected;
  } cases[] = {
      {"one cell", [](ScreenFrame& s) { s.aCharacters[10][20] = 'X'; s.aAttributes[10][20] = 0x1F; },
       "\x1b[11;21H\x1b[0;97;44mX"},
      {"two cells with a short gap: one move",
       [](ScreenFrame& s) { s.aCharacters[2][0] = 'a'; s.aCharacters[2][3] = 'b'; },
       "\x1b[3;1H\x1b[0;37;40ma  b"},
      {"two cells far apart: two moves",
       [](ScreenFrame& s) { s.aCharacters[3][0] = 'a'; s.aCharacters[3][40] = 'b'; },
       "\x1b[4;1Ha\x1b[4;41Hb"},
      {"the bottom-right cell, placed like any other",
       [](ScreenFrame& s) { s.aCharacters[24][79] = 'z'; s.aCharacters[0][0] = 'y'; },
       "\x1b[Hy\x1b[25;80Hz"},
      {"cursor shown as an underline", [](ScreenFrame& s) { s.bCursorVisible = true; s.iCursorRow = 5; s.iCursorColumn = 7; },
       "\x1b[6;8H\x1b[3 q\x1b[?25h"},
      {"cursor moved", [](ScreenFrame& s) { s.bCursorVisible = true; s.iCursorRow = 6; s.iCursorColumn = 7; },
       "\x1b[7;8H"},
      {"cursor as a block", [](ScreenFrame& s) { s.bCursorVisible = true; s.bCursorBlock = true; s.iCursorRow = 6; s.iCursorColumn = 7; },
       "\x1b[1 q"},
      {"a cell while the cursor shows: hidden, drawn, back",
       [](ScreenFrame& s) { s.bCursorVisible = true; s.bCursorBlock = true; s.iCursorRow = 6; s.iCursorColumn = 7; s.aCharacters[6][6] = 'q'; },
       "\x1b[?25l\x1b[7;7Hq\x1b[?25h"},
      {"cursor off the screen is hidden", [](ScreenFrame& s) { s.bCursorVisible = true; s.iCursorRow = 25; s.iCursorColumn = 0; },
       "\x1b[?25l"},
  };
  for (const Case& c : cases) {
    ScreenFrame next = f;
    c.pChange(next);
    EXPECT_EQ(writer.Render(next), c.pExpected) << c.pWhat;
    f = next;
  }
  EXPECT_EQ(std::string(writer.Render(f)), "");
  writer.Invalidate();
  EXPECT_GT(writer.Render(f).size(), 2000u);
}

TEST(TerminalWriter, MonochromeHidesInvisibleCharacters) {
  TerminalWriter writer(ColourDepth::Monochrome, CursorShapeControl::LinuxConsole);
  ScreenFrame f = BlankFrame();
  f.bMonochromeAdapter = true;
  writer.Render(f);
  f.aCharacters[0][0] = 'X';
  f.aAttributes[0][0] = 0x00;
  EXPECT_EQ(writer.Render(f), "\x1b[H\x1b[0m ");
  f.bCursorVisible = true;
  f.bCursorBlock = true;
  EXPECT_EQ(writer.Render(f), "\x1b[H\x1b[?6c\x1b[?25h");
}

// Without UTF-8: frames, shades and arrows through the terminal's own
// line-drawing set where its pairs name them, plain ASCII for the rest and
// without any; never a byte above 7Eh, never a control byte but the
// sequences themselves.
TEST(TerminalWriter, NarrowGlyphsWithAndWithoutTheLineDrawingSet) {
  struct Case {
    const char* pPairs;
    const char* pExpected;  // the top row's first cells
  } cases[] = {
      // VT100 pairs, switched by SO and SI: corner, line, light shade, then
      // the letters outside the set, and an arrow the set lacks.
      {"``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x0elqa\x0f" "eA^"},
      // A terminal that draws corners with other bytes.
      {"l+q-", "\x0e+-\x0f:eA^"},
      {"", "\x0f+=:eA^"},
  };
  for (const Case& c : cases) {
    TerminalWriter writer(ColourDepth::Sixteen, CursorShapeControl::Dec);
    writer.UseNarrowGlyphs(c.pPairs, "\x0e", "\x0f");
    ScreenFrame f = BlankFrame();
    const uint8_t top[] = {0xC9, 0xCD, 0xB0, 0x82, 'A', 0x18};
    for (size_t i = 0; i < sizeof top; ++i) f.aCharacters[0][i] = top[i];
    for (int i = 6; i < 256 + 6; ++i) f.aCharacters[1 + i / 80][i % 80] = static_cast<uint8_t>(i - 6);
    std::string bytes = writer.Render(f);
    for (unsigned char b : bytes) EXPECT_TRUE((b >= 0x20 && b < 0x7F) || b == 0x1B || b == 0x0E || b == 0x0F) << int(b);
    std::string start = bytes.substr(bytes.find("\x1b[H") + 3);
    start = start.substr(start.find('m') + 1, std::string(c.pExpected).size());
    EXPECT_EQ(start, c.pExpected) << c.pPairs;
    // Each picture ends with the ordinary set.
    EXPECT_NE(bytes.rfind('\x0f'), std::string::npos);
    EXPECT_TRUE(bytes.rfind('\x0e') == std::string::npos || bytes.rfind('\x0e') < bytes.rfind('\x0f'));
  }
}
