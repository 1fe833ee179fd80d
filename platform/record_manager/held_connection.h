// The SQLite side of a hold (file_hold.h), for the record manager's own
// pieces that work on a held file.
#pragma once

struct sqlite3;

// The connection that keeps the hold's transaction; null for no hold.
sqlite3* HeldConnection(int hold);

// How long a hold waits for a busy file, as set.
int RecordFileBusyWait();
