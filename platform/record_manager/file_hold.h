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
void ReleaseRecordFile(int hold);
