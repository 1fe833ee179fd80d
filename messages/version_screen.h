// The version window: version, date and free memory, closed by the next key.
#pragma once

// The module's version and its date, as the window shows them (the tools
// that read its files report the same).
constexpr const char* ModuleVersion = "4.01";
constexpr const char* ModuleVersionDate = "11/13/89";

// 0, or 1 when its window cannot be created. While it is up, Ctrl-B and
// Ctrl-U are ordinary keys (they close it).
int ShowVersionScreen();
bool VersionScreenActive();
