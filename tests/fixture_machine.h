// Start-up shared by the terminal test programs: a private PC image, a
// colour machine (a monochrome one when the first argument is "mono"), and
// the display the environment names. Returns 0, or 2 after one line on
// standard error naming the program. Header only.
#pragma once

#include <cstdio>
#include <cstring>

#include "platform/display/display.h"
#include "platform/pc/pc_memory.h"

inline int StartFixtureMachine(int argc, char** argv, const char* program) {
  UsePrivatePcImage();
  PcMachineSetup setup;
  setup.bMonochrome = argc > 1 && std::strcmp(argv[1], "mono") == 0;
  InitialisePcMachine(setup);
  const char* error = nullptr;
  if (StartDisplayFromEnvironment(&error) != 0) {
    std::fprintf(stderr, "%s: %s\n", program, error != nullptr ? error : "no display");
    return 2;
  }
  return 0;
}
