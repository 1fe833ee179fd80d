// The disks of a set on the command line: given out of order, or one of
// them twice, the command line is what is wrong (not the set), and the
// user is told which order is needed.
#pragma once

#include <string>
#include <vector>

// given: the disks as typed; paths: the same as the DOS layer takes them.
// Empty when they may be read in the order given; else what is wrong and
// the order needed.
std::string DiskOrderProblem(const std::vector<std::string>& given, const std::vector<std::string>& paths);
