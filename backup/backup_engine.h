// The backup run: every company data file of the data directory into a
// backup set on numbered diskettes or in a directory of a fixed drive.
#pragma once

// directory: the data directory (no trailing backslash). The run state
// (StartEngineRun) names the target and holds the transfer buffer. Returns
// when the run is over or refused; fatal failures end the process with
// status 1 after their error box.
void RunBackup(const char* directory);
