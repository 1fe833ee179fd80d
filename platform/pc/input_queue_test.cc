#include "platform/pc/input_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/host_hooks.h"
#include "platform/pc/cpu.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc_memory.h"

namespace {

// What the host was told, one letter a call: p a poll, w a wait. A wait is
// answered with Enter, so that a blocking read returns.
std::string gTold;

void Look(char how) {
  CpuRegs regs;
  switch (how) {
    case 'k':  // a peek at the keyboard
      regs.set_ah(0x01);
      Interrupt(0x16, regs);
      break;
    case 'r':  // a read that waits for a key
      regs.set_ah(0x00);
      Interrupt(0x16, regs);
      break;
    case 'm':  // a reading of the mouse
      regs.ax = 3;
      Interrupt(0x33, regs);
      break;
    case 't':  // a key typed: it comes and is taken
      InputPushKey(0x1E61);
      regs.set_ah(0x00);
      Interrupt(0x16, regs);
      break;
  }
}

TEST(InputWaits, OneRuleForEveryLookAtTheQueue) {
  struct Case {
    const char* pLooks;
    const char* pTold;
  } cases[] = {
      {"k", "p"},             // a drain is no wait
      {"kk", "pw"},           // the second empty peek in a row is
      {"kkkk", "pwpw"},       // and the count starts afresh after it
      {"ktk", "pp"},          // input in between: no wait
      {"r", "w"},             // a read that finds nothing waits at once
      {"kr", "pw"},           // the drain before a prompt, then its read
      {"km", "pw"},           // the key reader's peek, then the mouse
      {"mm", "pw"},           // a drag: readings of the mouse alone
  };
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  HostHooks hooks;
  hooks.pPollInput = [] { gTold += 'p'; };
  hooks.pWait = [] {
    gTold += 'w';
    InputPushKey(0x1C0D);
  };
  InstallHostHooks(hooks);
  for (const Case& c : cases) {
    InputClear();
    ResetMouseDriver();
    gTold.clear();
    for (const char* p = c.pLooks; *p != 0; ++p) {
      Look(*p);
      // What a wait brought is taken before the next look.
      if (*p != 'r' && !InputEmpty()) InputPopFront();
    }
    EXPECT_EQ(gTold, c.pTold) << c.pLooks;
  }
  InstallHostHooks(HostHooks{});
  InputClear();
}

}  // namespace
