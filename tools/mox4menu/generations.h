// Dated generations of an unattended backup: each run's set in a folder of
// its own under the target, named so that the module can take it (a DOS
// name: YYYYMMDD, then YYYYMMDD.001 up to .999 for further runs that day)
// and so that the names sort from the oldest to the newest.
#pragma once

#include <string>
#include <vector>

// Whether a name is one of ours.
bool IsGenerationName(const std::string& name);

// The generation folders under target, oldest first.
std::vector<std::string> ListGenerations(const std::string& target);

// The first free name for a run on the local date yyyymmdd; empty when the
// day's names are used up.
std::string NextGenerationName(const std::string& target, int yyyymmdd);

// Removes the oldest generations beyond keep, never `newest` (the run's
// own). Returns the names removed; a folder that could not be removed
// whole is named in failed.
std::vector<std::string> PruneGenerations(const std::string& target, int keep, const std::string& newest,
                                          std::vector<std::string>& failed);
