// Whether a diskette drive can read the diskette in it.
#pragma once

// letter 'A' or 'B' (either case): true when the first sector can be
// verified, once more after a drive reset if the first try fails. Any other
// letter is not a diskette drive and is never ready.
bool DiskReady(char letter);
