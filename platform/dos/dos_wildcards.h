// DOS wildcard matching of file names, without regard to case.
#pragma once

#include <string>
#include <string_view>

// True when name matches pattern. '*' matches any run of characters, '?' one
// character (or none at the end of a part). A pattern with a dot matches name
// and extension apart, each split at its last dot; a pattern without one
// matches the whole name.
bool DosNameMatches(std::string_view pattern, std::string_view name);

bool DosHasWildcards(const std::string& text);
