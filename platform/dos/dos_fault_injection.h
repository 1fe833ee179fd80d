// The DOS layer's fault switch (rules described in platform/dos/dos.h): the
// hooks the file services ask before each call.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

struct DosFaultOutcome {
  int iCode = 0;              // non-zero: fail the call with this code
  bool bShort = false;        // write only: transfer at most lShortBytes
  int64_t lShortBytes = -1;   // -1: half of what was asked
};

// Count one call of the kind and say whether a rule fires for it.
DosFaultOutcome DosFaultForCall(DosFaultCall call);

// Tells the test hook, when there is one, of a call that is not counted.
void DosTellCallHook(const char* call, const char* path);

// Bytes of growth drive letter may still take under a full: rule, or -1.
int64_t DosFaultGrowthBudget(char letter);
void DosFaultChargeGrowth(char letter, int64_t bytes);
