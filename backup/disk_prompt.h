// The window that asks the operator for the next disk of a set.
#pragma once

struct DiskPromptLayout {
  int iTop, iLeft, iBottom, iRight;
  int iShadow;
  const char* pFormat;   // the first line, with the disk number
  bool bDiscardTyped;    // drop keys typed before the prompt
};

// Shows the prompt and waits for one key from the DOS console (no hot
// keys, no mouse). Esc refuses the disk (false). Any other key: a
// diskette drive (letter 'A' or 'B') must be able to read its diskette,
// else message 655 and the prompt again; letter 0 is never tested.
bool AskForDisk(const DiskPromptLayout& layout, int diskNo, char letter);
