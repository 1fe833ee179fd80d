// Starting one backup or restore run from the form's two texts.
#pragma once

// mode 'b' (backup) or 'r' (restore), either case; drive: the target or
// source drive text; directory: the data directory. Returns 0 in every
// ordinary case; fatal engine errors end the process instead.
int RunEngine(char mode, const char* drive, const char* directory);
