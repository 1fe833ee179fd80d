// The box that tells the operator that the diskette in the drive is a disk
// of another backup, with when each disk was started.
#pragma once

#include "backup/stream_continuity.h"

// diskNo is the number of the disk asked for (the one in the drive).
void TellForeignDisk(int diskNo, const DiskMismatch& why);
