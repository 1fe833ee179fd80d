#include "screen/key_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/allocator.h"
#include "platform/display/display.h"
#include "platform/display/headless/scripted_operator.h"
#include "platform/display/screen_dump.h"
#include "screen/screen_machine_test_support.h"
#include "screen/version_screen.h"

namespace {

// The scripted operator running one step each time the program waits: the
// test looks at the screen then and feeds the next input.
class SteppingBackEnd final : public ScriptedOperator, private OperatorPolicy {
 public:
  SteppingBackEnd() : ScriptedOperator(this) {}
  std::vector<std::function<void()>> steps;

 private:
  void PickAnswer(ScriptedOperator&) override {
    if (iNext < steps.size()) steps[iNext++]();
  }
};

struct BackEndScope {
  explicit BackEndScope(DisplayBackEnd* backEnd) { SetDisplayBackEnd(backEnd); }
  ~BackEndScope() { SetDisplayBackEnd(nullptr); }
};

TEST(KeyReader, KeyWordsToKeyCodes) {
  struct Case {
    uint16_t iWord;
    int iCode;
  } cases[] = {
      {0x1000, 2064}, {0x1900, 2073}, {0x7100, 2161}, {0x8300, 2179},  // Alt-Q, Alt-P, Alt-F10, Alt-=
      {0x1E00, 2078}, {0x2600, 2086}, {0x2C00, 2092}, {0x3200, 2098},  // Alt-A, Alt-L, Alt-Z, Alt-M
      {0x6800, 2152}, {0x7800, 2168},                                  // Alt-F1, Alt-1
      {0x0F00, 1039}, {0x1A00, 1050}, {0x8400, 1156}, {0x6700, 1127},  // just outside the ranges
      {0x2700, 1063}, {0x3300, 1075}, {0x7700, 1143}, {0x8500, 1157},
      {0x3B00, KeyF1}, {0x5400, KeyShiftF1}, {0x4800, KeyUp}, {0x7300, KeyCtrlLeft},
      {0x1E41, 65}, {0x0082, 130}, {0x1C0D, 13}, {0x011B, 27}, {0x0E08, 8},
  };
  StartScreenMachine();
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeFromWord(c.iWord), c.iCode) << std::hex << c.iWord;
    InputPushKey(c.iWord);
    EXPECT_EQ(ReadKey(1), c.iCode) << std::hex << c.iWord;
  }
}

TEST(KeyReader, CtrlBShowsTheVersionScreenAndTheClosingKeyIsConsumed) {
  struct Case {
    uint16_t iHotKey, iClosingKey;
    bool bCorrupted;
  } cases[] = {
      {0x3002, 0x1E61, false},
      {0x1615, 0x3002, false},  // Ctrl-U opens; Ctrl-B inside simply closes
      {0x3002, 0x1615, true},
  };
  for (const Case& c : cases) {
    StartScreenMachine();
    PaintPattern();
    std::string before = ScreenDumpText() + ScreenDumpAttributes();
    SetMemoryControlBlocksDestroyed(c.bCorrupted);
    SteppingBackEnd backEnd;
    std::string shown, figure;
    backEnd.steps.push_back([&] {
      shown = ScreenDumpText();
      // Rows 20..24, columns 1..35, single frame, scheme 1 (body 0x12, frame 0x13).
      EXPECT_EQ(CharAt(20, 35), 191);
      EXPECT_EQ(CharAt(24, 1), 192);
      EXPECT_EQ(CharAt(24, 35), 217);
      EXPECT_EQ(AttrAt(24, 35), 0x13);
      EXPECT_EQ(CharAt(21, 3), 'V');
      EXPECT_EQ(AttrAt(21, 3), 0x12);
      EXPECT_EQ(AttrAt(23, 34), 0x12);
      figure = std::to_string(LargestFreeBlockBytes() / 16 * 16);
      EXPECT_TRUE(VersionScreenActive());
      InputPushKey(c.iClosingKey);
    });
    backEnd.steps.push_back([&] { InputPushKey(0x1C0D); });
    BackEndScope scope(&backEnd);
    InputPushKey(c.iHotKey);
    EXPECT_EQ(ReadKey(0), 13);
    SetMemoryControlBlocksDestroyed(false);
    EXPECT_FALSE(VersionScreenActive());
    EXPECT_EQ(ScreenDumpText() + ScreenDumpAttributes(), before);
    std::vector<std::string> lines;
    for (size_t at = 0; at < shown.size();) {
      size_t end = shown.find('\n', at);
      lines.push_back(shown.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[20].find("┌"), 1u);
    EXPECT_NE(lines[21].find("│ Version       : 4.01"), std::string::npos) << lines[21];
    EXPECT_NE(lines[22].find("│ Date          : 11/13/89"), std::string::npos) << lines[22];
    if (c.bCorrupted) {
      EXPECT_NE(lines[23].find("│ AvailablRAM CORRUPTED"), std::string::npos) << lines[23];
    } else {
      EXPECT_NE(lines[23].find("│ Available ram : " + figure + " "), std::string::npos) << lines[23];
    }
  }
}

// Out of memory for the window (allocation 1) or for showing it (allocation
// 2): nothing appears, the hot key is consumed and the next key reaches the
// caller instead of closing a screen that was never shown.
TEST(KeyReader, VersionScreenWithoutMemoryShowsNothingButEatsTheHotKey) {
  for (int failing : {1, 2}) {
    StartScreenMachine();
    PaintPattern();
    std::string before = ScreenDumpText() + ScreenDumpAttributes();
    SetAllocationFailure(failing);
    InputPushKey(0x3002);
    InputPushKey(0x1E61);
    EXPECT_EQ(ReadKey(1), 'a') << failing;
    SetAllocationFailure(0);
    EXPECT_EQ(ScreenDumpText() + ScreenDumpAttributes(), before) << failing;
    EXPECT_FALSE(VersionScreenActive());
  }
}

TEST(KeyReader, MouseEventsAndTheImmediateFlag) {
  StartScreenMachine(false, true);
  gRunSettings.sMouse.iRow = 1;
  gRunSettings.sMouse.iColumn = 2;
  // Flag clear: reported after the release, at the release cell.
  InputPushMouse(5, 6, 1);
  InputPushMouse(5, 6, 1);
  InputPushMouse(7, 8, 0);
  InputPushKey(0x1C0D);
  EXPECT_EQ(ReadKey(0), MousePseudoKey);
  EXPECT_EQ(gRunSettings.sMouse.iButtons, 1);
  EXPECT_EQ(gRunSettings.sMouse.iRow, 7);
  EXPECT_EQ(gRunSettings.sMouse.iColumn, 8);
  EXPECT_EQ(gRunSettings.sMouse.iPrevRow, 1);
  EXPECT_EQ(gRunSettings.sMouse.iPrevColumn, 2);
  EXPECT_EQ(ReadKey(0), 13);
  // Flag set: reported while the button is down; the release waits.
  InputPushMouse(9, 10, 2);
  InputPushMouse(9, 10, 0);
  EXPECT_EQ(ReadKey(1), MousePseudoKey);
  EXPECT_EQ(gRunSettings.sMouse.iButtons, 2);
  EXPECT_EQ(gRunSettings.sMouse.iRow, 9);
  EXPECT_EQ(gRunSettings.sMouse.iPrevRow, 7);
  EXPECT_FALSE(InputEmpty());
  InputPushKey(0x011B);
  EXPECT_EQ(ReadKey(1), 27);  // the release is read and is no event
  EXPECT_EQ(gRunSettings.sMouse.iButtons, 0);
  EXPECT_EQ(gRunSettings.sMouse.iRow, 9);
}

TEST(KeyReader, WithoutAMouseClicksAreNeverReported) {
  StartScreenMachine(false, false);
  InputPushMouse(3, 3, 1);
  InputPushMouse(3, 3, 0);
  InputPushKey(0x3920);
  EXPECT_EQ(ReadKey(1), ' ');
  EXPECT_EQ(gRunSettings.sMouse.iButtons, 0);
  EXPECT_EQ(gRunSettings.sMouse.iRow, 0);
}

}  // namespace
