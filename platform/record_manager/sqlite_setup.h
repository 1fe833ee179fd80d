// SQLite set up for this program once, before the process's first
// connection (later calls do nothing).
#pragma once

void SetUpSqlite();
