// Space on the drives: emulated capacities (size= in the drive table), the
// full: fault rule, and the host file system's own free space.
#pragma once

#include <cstdint>
#include <string>

// How many more bytes files under this host path may grow by in all, or -1
// when no emulated capacity or fault rule limits them.
int64_t DosGrowthAllowance(const std::string& hostPath);

// Record growth that a write made (for the full: rule).
void DosChargeGrowth(const std::string& hostPath, int64_t bytes);
