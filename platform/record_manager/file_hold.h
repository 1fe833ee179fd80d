// Holding a record-manager file the way the record manager's own readers and
// writers do, for a program that copies or replaces the file as a plain
// file: a shared hold is a read transaction (no writer commits while it
// lasts, so a copy taken meanwhile is one consistent state of the file), an
// exclusive hold a write transaction that keeps every other reader and
// writer out. Either first recovers a hot journal that a writer which died
// in the middle of a transaction left behind, so that the file is whole.
//
// Only SQLite files are held; any other file (not one of ours, empty,
// missing) is left as it is and reported as nothing to hold.
#pragma once

// How long a hold waits for a file that another process keeps busy.
constexpr int RecordFileBusyWaitMs = 3000;
// Another wait, for tests that hold a file busy themselves (0: none).
void SetRecordFileBusyWait(int milliseconds);

constexpr int FileHoldShared = 0;
constexpr int FileHoldExclusive = 1;

// Results.
constexpr int FileHoldTaken = 0;      // *hold names the hold
constexpr int FileHoldNothing = 1;    // not an SQLite file: nothing is held
constexpr int FileHoldBusy = 2;       // another process kept it busy past the wait

// dosPath: a DOS path (see platform/dos/dos.h).
int HoldRecordFile(const char* dosPath, int kind, int* hold);
// The same for a file the caller has open (handle, a DOS handle on the
// file at dosPath), its header read through the handle. *recordFile tells
// whether it is an SQLite file: then a hold taken, or tried, may have
// changed it (a hot journal rolled back), and its status is to be taken
// again through the handle (DosGetHandleStatus, which also forgets what the
// header's read brought in) before it is read. The handle must stay open
// until the hold is released: closing a descriptor of the file drops every
// lock this process has on it, the hold's among them.
int HoldOpenRecordFile(int handle, const char* dosPath, int kind, int* hold, bool* recordFile);
void ReleaseRecordFile(int hold);
