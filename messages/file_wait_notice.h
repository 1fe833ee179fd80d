// The notice that the program waits for a file another program holds
// (message 667, naming the file): up while a record-manager call waits
// longer than a moment, gone when the call goes on.
#pragma once

// Installs the notice as the record manager's wait hook.
void InstallFileWaitNotice();
