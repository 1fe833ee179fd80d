// Waiting for a file that another program holds. A call of the record
// manager that finds its file busy waits until it is free, however long
// that takes; so that the operator does not take a waiting program for a
// frozen one, the program above is told once a call has waited about a
// second, with the file's name, and told again when the call goes on.
//
// The record manager lies below the screen: the program installs the hook
// that shows and removes the notice.
#pragma once

#include <cstdint>

// How long a call waits before the program is told.
constexpr uint64_t FileWaitNoticeMs = 1000;

// file: the DOS path of the file waited for; null when the call that waited
// goes on. Called once each way per wait, never with a notice already up.
using FileWaitHook = void (*)(const char* file);
void SetFileWaitHook(FileWaitHook hook);

// The record manager's side: a try of a call found the file busy (the
// first such try starts the wait), or a call was answered (a wait, if there
// was one, is over).
void NoteFileBusy(const char* file);
void NoteFileAnswered();

// Whether the hook has been told of a wait that is not over.
bool FileWaitNoticeShown();
