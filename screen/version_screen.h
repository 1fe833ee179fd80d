// The version window: version, date and free memory, closed by the next key.
#pragma once

// 0, or 1 when its window cannot be created. While it is up, Ctrl-B and
// Ctrl-U are ordinary keys (they close it).
int ShowVersionScreen();
bool VersionScreenActive();
