// The module's one pass: start-up from the menu program's parameter block,
// the form, and the end steps that hand the results back.
#pragma once

#include <cstdint>

// Exit status of a refused start (no image, bad argument, block outside the
// image); the refusal is one line on standard error.
constexpr int RefusedStartStatus = 2;

// Run the module with its command line. Returns the exit status of an
// ordinary end (0) or of a refused start (2); a fatal engine error never
// returns here (the process ends with 1 and nothing is written back).
int RunProgram(int argc, char** argv);

// The parameter block's linear address once the start-up has found it.
uint32_t ParentBlockAddress();

// The end steps for the block at `blockAddress` after the form returned
// `formKey`: the CompletionFlag rules, the company header, closing the
// resource file, the write-back. `completionFlag` is the value noted at
// start-up.
void FinishRun(uint32_t blockAddress, int16_t completionFlag, int formKey);
