// The module's one dialogue: the data directory and the backup or restore
// drive, checked as they are entered, then the engine run.
#pragma once

constexpr int FormBackupMode = 4;   // any other mode is restore
constexpr int FormFieldWidth = 40;
constexpr int FormHotKeyResource = 297;
constexpr int FormHelpNumber = 6;
constexpr int FormHeldFile = 58;    // held open while the form runs

// Returns 13 when the form was accepted (the engine has run unless the
// restore directory could not be made) or 27 when it was left with Esc.
int BackupRestoreForm(int mode);
