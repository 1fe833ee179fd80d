/*
 * Checks the key script parser on its own, then its steps as a program receives them. The parser
 * tests compare steps written out as text, and error lines word for word. The display tests set up
 * a private PC image, start the headless display with a script and read keys through the BIOS
 * keyboard interrupt. They share the process-wide back end, so those that return put the null one
 * back at the end.
 */
#include "platform/display/headless/key_script.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/pc/cpu.h"
#include "platform/display/display.h"
#include "platform/display/headless/headless_display.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"

namespace {

// A bar separates steps, a space alone separates events, so a click reads as "M5,10,1 M5,10,0"
// within one step and two keys as "1E61 | 1E41".
std::string Text(const std::vector<KeyScriptStep>& steps) {
  std::string out;
  char item[32];
  for (const KeyScriptStep& step : steps) {
    if (!out.empty()) out += " |";
    for (const InputEvent& e : step.vEvents) {
      if (e.eKind == InputEvent::Key) {
        std::snprintf(item, sizeof item, " %04X", e.iKeyWord);
      } else {
        std::snprintf(item, sizeof item, " M%d,%d,%d", e.iRow, e.iColumn, e.iButtons);
      }
      out += item;
    }
  }
  return out;
}

}  // namespace

TEST(KeyScript, TokensToKeyWordsAndClicks) {
  // A key word has the scan code in its high byte and the character in its low byte: 1E61 is the A
  // key typing 61h. Keys without a character have 00 there, as F1 does with 3B00.
  struct Case {
    const char* pScript;
    const char* pExpected;
  } cases[] = {
      {"Enter Escape Tab BTab BSpace Space", " 1C0D | 011B | 0F09 | 0F00 | 0E08 | 3920"},
      {"DC IC Up Down Left Right Home End PPage NPage", " 5300 | 5200 | 4800 | 5000 | 4B00 | 4D00 | 4700 | 4F00 | 4900 | 5100"},
      {"F1 F10 F12 S-F1 C-F1 M-F1 M-F10", " 3B00 | 4400 | 8600 | 5400 | 5E00 | 6800 | 7100"},
      {"C-Left C-Right C-Home C-End C-PPage", " 7300 | 7400 | 7700 | 7500 | 8400"},
      {"C-b C-u M-q M-p M-1 M-= C-[", " 3002 | 1615 | 1000 | 1900 | 7800 | 8300 | 011B"},
      {"a A S-a 7 %", " 1E61 | 1E41 | 1E41 | 0837 | 0625"},
      {"\"Hi you\"", " 2348 | 1769 | 3920 | 1579 | 186F | 1675"},
      {"\"a\\\"b\\\\\"", " 1E61 | 2822 | 3062 | 2B5C"},
      {"\"\xc3\xa9\"", " 0082"},
      {"click:5,10 click:24,79,right", " M5,10,1 M5,10,0 | M24,79,2 M24,79,0"},
      {"  F1\n\n\tEnter  ", " 3B00 | 1C0D"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::vector<KeyScriptStep> steps;
    std::string error;
    ASSERT_EQ(ParseKeyScript(c.pScript, steps, error), 0) << c.pScript << ": " << error;
    EXPECT_EQ(Text(steps), c.pExpected) << c.pScript;
  }
}

// In the first case Enter parses before F13 fails, yet the list must come back empty. The euro
// sign is valid UTF-8 but has no CP437 code, so it gets a different message from broken text.
TEST(KeyScript, BadTokensNamedWithTheirLine) {
  struct Case {
    const char* pScript;
    const char* pError;
  } cases[] = {
      {"Enter\nF13", "key script line 2: \"F13\" is not a key name"},
      {"Enterr", "key script line 1: \"Enterr\" is not a key name"},
      {"X-a", "key script line 1: \"X-a\" is not a key name"},
      {"M-%", "key script line 1: \"M-%\" is not a key name"},
      {"\"open", "key script line 1: the quoted text has no closing \""},
      {"\"\xe2\x82\xac\"", "key script line 1: the quoted text holds a character that cannot be typed"},
      {"click:25,0", "key script line 1: \"click:25,0\" is not click:ROW,COL or click:ROW,COL,right on the 80 x 25 screen"},
      {"click:1,2,middle", "key script line 1: \"click:1,2,middle\" is not click:ROW,COL or click:ROW,COL,right on the 80 x 25 screen"},
      {"click:1", "key script line 1: \"click:1\" is not click:ROW,COL or click:ROW,COL,right on the 80 x 25 screen"},
  };
  for (const Case& c : cases) {
    std::vector<KeyScriptStep> steps;
    std::string error;
    EXPECT_EQ(ParseKeyScript(c.pScript, steps, error), 1) << c.pScript;
    EXPECT_EQ(error, c.pError);
    EXPECT_TRUE(steps.empty());
  }
}

namespace {

// Waits for a key as the program does: peek, and poll while nothing is there.
uint16_t WaitKey() {
  for (;;) {
    CpuRegs regs;
    // Function 1 only looks and sets the zero flag when no key is there; function 0 then takes the
    // key out.
    regs.ax = 0x0100;
    Interrupt(0x16, regs);
    if (!regs.bZero) {
      regs.ax = 0;
      Interrupt(0x16, regs);
      return regs.ax;
    }
  }
}

// Empties the keyboard as a program does before it waits.
int Drain() {
  int n = 0;
  for (;;) {
    CpuRegs regs;
    regs.ax = 0x0100;
    Interrupt(0x16, regs);
    if (regs.bZero) return n;
    regs.ax = 0;
    Interrupt(0x16, regs);
    ++n;
  }
}

void StartScript(const char* script) {
  // The image and queue are renewed so that no key from an earlier test is read. A failed ASSERT
  // leaves only this helper, not the calling test.
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  InputClear();
  std::vector<KeyScriptStep> steps;
  std::string error;
  ASSERT_EQ(ParseKeyScript(script, steps, error), 0) << error;
  StartHeadlessDisplay(std::move(steps), HeadlessScriptRanOut);
}

}  // namespace

TEST(HeadlessDisplay, KeysArriveWhileTheProgramWaitsNotWhileItDrains) {
  StartScript("F1 \"ab\" C-b");
  // Nothing has waited yet, so no step is queued. The drain after F1 finds nothing either, because
  // one wait delivers one step.
  EXPECT_EQ(Drain(), 0);
  EXPECT_EQ(WaitKey(), 0x3B00);
  EXPECT_EQ(Drain(), 0);
  EXPECT_EQ(WaitKey(), 0x1E61);
  EXPECT_EQ(WaitKey(), 0x3062);
  EXPECT_EQ(WaitKey(), 0x3002);
  EXPECT_EQ(HeadlessStepsLeft(), 0);
  SetDisplayBackEnd(nullptr);
}

TEST(HeadlessDisplay, BellIsCounted) {
  StartScript("");
  int before = HeadlessBellCount();
  CpuRegs regs;
  // Function 0Eh writes a character as a teletype would, and character 7 rings the bell.
  regs.ax = 0x0E07;
  Interrupt(0x10, regs);
  EXPECT_EQ(HeadlessBellCount(), before + 1);
  SetDisplayBackEnd(nullptr);
}

TEST(HeadlessDisplayDeathTest, ScriptRunningOutEndsTheRunWithStatus3) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first wait uses up Enter; the second finds no step left and ends the child process.
  EXPECT_EXIT(
      {
        StartScript("Enter");
        WaitKey();
        WaitKey();
      },
      testing::ExitedWithCode(3), "headless: the key script ran out");
}
