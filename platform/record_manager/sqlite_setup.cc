#include "platform/record_manager/sqlite_setup.h"

#include <sqlite3.h>

void SetUpSqlite() {
  static const bool done = [] {
    // No memory statistics are asked for: without them an allocation takes
    // no lock. No page cache is laid out ahead for each connection either:
    // a connection that holds a file reads one page, not twenty.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    return true;
  }();
  (void)done;
}
