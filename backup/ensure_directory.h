// Makes sure a directory exists, creating it level by level.
#pragma once

// Creates every level of the path that is missing (failures along the way
// are ignored: the levels that exist already refuse). Returns 0 when the
// path exists at the end, as a directory or a file, 1 when it does not.
int EnsureDirectory(const char* path);
