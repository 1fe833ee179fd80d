// A compiled resource pair written back as source text, so that people and
// tests can see what a data file and its index hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends the listing of the resources in `numbers` (all of them when empty)
// to `out`. Each resource is a "resource N" line, a comment with its offset
// and length, and one item line per item, in the source format. Faults of
// the pair (an entry past the data file, a payload without its end mark, a
// number not in the index) are written as "# error:" lines; returns false
// when there was any.
bool ListResourcePair(const std::vector<uint8_t>& data, const std::vector<uint8_t>& index,
                      const std::vector<int>& numbers, std::string& out);
