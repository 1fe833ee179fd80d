// The restore run: every file of a backup set back into the data directory.
#pragma once

// directory: the data directory (no trailing backslash). The run state
// (StartEngineRun) names the source and holds the transfer buffer. Returns
// when the run is over or stopped; fatal failures end the process with
// status 1 after their error box.
void RunRestore(const char* directory);
