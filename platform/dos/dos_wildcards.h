// DOS wildcard matching of file names, without regard to case.
#pragma once

#include <string>

// True when name matches pattern. '*' matches any run of characters, '?' one
// character (or none at the end of a part). A pattern with a dot matches name
// and extension apart, each split at its last dot; a pattern without one
// matches the whole name.
bool DosNameMatches(const std::string& pattern, const std::string& name);

bool DosHasWildcards(const std::string& text);
