/*
 * Runs one two-field dialogue for both backup and restore; the mode selects the texts, the checks
 * and the letter handed to the engine. One FormState on the stack carries window, hot keys and
 * field texts through the helpers. The field loop edits those texts in place and ends only on
 * Enter from the drive field or on Esc. Only Enter leads on to the engine, which runs while the
 * form's window is still open.
 */
#include "backup/backup_restore_form.h"

#include <cstring>

#include "backup/disk_ready.h"
#include "backup/ensure_directory.h"
#include "backup/run_engine.h"
#include "common/text_helpers.h"
#include "data/record_file.h"
#include "forms/field_editor.h"
#include "forms/hot_key_bar.h"
#include "messages/catalogue_file.h"
#include "messages/help.h"
#include "messages/message_box.h"
#include "platform/dos/dos.h"
#include "screen/key_codes.h"
#include "screen/windows.h"
#include "settings/run_settings.h"

namespace {

// The 40 here must equal FormFieldWidth, which sizes the buffers the editor writes into.
constexpr const char* FieldFormat = "%-40sC";
constexpr int FieldColumn = 18;
constexpr int DirectoryRow = 1;
constexpr int DriveRow = 2;
constexpr int NoDirectoryMessage = 652;
constexpr int DiskNotReadyMessage = 655;
constexpr int CannotMakeDirectoryMessage = 658;

// The array is passed without a length, so the zero marks its end. Enter and Esc are not listed,
// yet the field loop acts on them too.
const int ExitKeys[] = {KeyUp, KeyDown, KeyF1, KeyShiftF1, 0};

struct FormTexts {
  const char* pTitle;
  const char* pDirectoryLabel;
  const char* pDriveLabel;
};

const FormTexts BackupTexts = {" File Backup ", "Data Directory.:", "Backup Disk....:"};
const FormTexts RestoreTexts = {" File Restore ", "Data Directory.:", "Restore Disk...:"};

struct FormState {
  Window sWindow;
  HotKeyTable sHotKeys;
  char caDirectory[FormFieldWidth + 1] = {};
  char caDrive[FormFieldWidth + 1] = {};
  bool bBackup = false;
};

// The field texts carry the blanks the editor pads them with; the checks
// look at the path without them, as DOS reads a name up to its first blank.
void CheckedPath(const char* field, char* out) {
  std::strcpy(out, field);
  TrimSpaces(out, 5);
  if (IsBlank(out)) out[0] = '\0';
}

// A blank field counts as not existing, and DOS is not asked about it.
bool PathExists(const char* field) {
  char path[FormFieldWidth + 1];
  CheckedPath(field, path);
  DosFileInfo info;
  return path[0] != '\0' && DosGetFileStatus(path, &info) == DosOk;
}

void PrintField(FormState& form, const char* text, int row, uint8_t attribute) {
  PrintInWindow(form.sWindow, text, row, FieldColumn, attribute);
}

// The cursor has to be placed first, because EditField is given no position. The text is changed
// in place and the key that ended the edit is returned.
int EditFormField(FormState& form, char* text, int row) {
  PlaceCursorInWindow(form.sWindow, row, FieldColumn);
  int key = EditField(text, FieldFormat, ExitKeys, 0, 0);
  TrimBlanks(text, 4);
  return key;
}

// The loop over the two fields; returns 13 or 27.
int RunFormFields(FormState& form) {
  PrintField(form, form.caDirectory, DirectoryRow, form.sWindow.iFrameAttribute);
  PrintField(form, form.caDrive, DriveRow, form.sWindow.iFrameAttribute);
  int field = 0;
  // A failed check sets stay, which keeps the same field for the next pass. Help keys move nothing
  // either, but the field's check runs before the help is shown.
  for (;;) {
    int key = 0;
    bool stay = false;
    if (field == 0) {
      key = EditFormField(form, form.caDirectory, DirectoryRow);
      PrintField(form, form.caDirectory, DirectoryRow, form.sWindow.iBodyAttribute);
      // Only a backup needs the directory to exist already; for a restore it is made after the
      // form is accepted.
      if (key != KeyEsc && form.bBackup && !PathExists(form.caDirectory)) {
        ShowMessage(NoDirectoryMessage);
        stay = true;
      }
    } else {
      key = EditFormField(form, form.caDrive, DriveRow);
      char letter = form.caDrive[0];
      bool diskette = letter == 'A' || letter == 'B';
      if (diskette) {
        std::memcpy(form.caDrive + 1, ":\\", 2);
        PadText(form.caDrive + 3, FormFieldWidth - 3, ' ');
      }
      PrintField(form, form.caDrive, DriveRow, form.sWindow.iBodyAttribute);
      // Up skips the check as Esc does, so a drive that is not ready does not keep the user from
      // going back to the directory.
      if (key != KeyEsc && key != KeyUp) {
        if (diskette) {
          if (!DiskReady(letter)) {
            ShowMessage(DiskNotReadyMessage);
            stay = true;
          }
        } else if (!PathExists(form.caDrive)) {
          char path[FormFieldWidth + 1];
          CheckedPath(form.caDrive, path);
          if (EnsureDirectory(path) != 0) {
            ShowMessage(CannotMakeDirectoryMessage);
            stay = true;
          }
        }
      }
    }
    if (!stay) {
      if (key == KeyUp) {
        field = 0;
      } else if (key == KeyDown || key == KeyEnter) {
        ++field;
      }
    }
    if (key == KeyF1 || key == KeyShiftF1) HelpHotKey(key, FormHelpNumber, nullptr);
    // Only the drive field can step past 1. Enter there accepts the form, while Down wraps round
    // to the directory. After a failed check field is still 1, so Enter does not accept.
    if (field > 1) {
      if (key == KeyEnter) return KeyEnter;
      field = 0;
    }
    if (key == KeyEsc) return KeyEsc;
  }
}

// The directory the form starts with: the block's, without outer spaces and
// without one trailing backslash.
void StartingDirectory(char* out) {
  char text[DirectorySize];
  std::memcpy(text, gRunSettings.caDataDirectory, sizeof text);
  text[sizeof text - 1] = '\0';
  TrimSpaces(text, 5);
  if (IsBlank(text)) text[0] = '\0';
  size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\\') text[--n] = '\0';
  // The field holds 40 characters; a longer directory is cut there.
  size_t keep = n < FormFieldWidth ? n : FormFieldWidth;
  std::memcpy(out, text, keep);
  out[keep] = '\0';
}

}  // namespace

int BackupRestoreForm(int mode) {
  FormState form;
  form.bBackup = mode == FormBackupMode;
  RecordFile* held = OpenCatalogueFile(FormHeldFile, 0, 0);
  const FormTexts& texts = form.bBackup ? BackupTexts : RestoreTexts;
  LoadHotKeys(FormHotKeyResource, &form.sHotKeys);
  CreateWindow(form.sWindow, 0, 5, 4, 9, 75, FrameSingle, 1, ' ', texts.pTitle);
  ShowWindow(form.sWindow);
  // F2 and F5 to F10 lose their actions before the bar is painted, so that it shows them as
  // disabled.
  SetHotKeyAction(&form.sHotKeys, KeyF2, nullptr);
  for (int key = KeyF5; key <= KeyF10; ++key) SetHotKeyAction(&form.sHotKeys, key, nullptr);
  PaintHotKeyBar(&form.sHotKeys);
  StartingDirectory(form.caDirectory);
  std::strcpy(form.caDrive, "A:\\");
  PrintInWindow(form.sWindow, texts.pDirectoryLabel, DirectoryRow, 1, form.sWindow.iFrameAttribute);
  PrintInWindow(form.sWindow, texts.pDriveLabel, DriveRow, 1, form.sWindow.iFrameAttribute);

  int key = RunFormFields(form);
  if (key == KeyEnter) {
    char drive[FormFieldWidth + 1];
    char directory[FormFieldWidth + 1];
    std::strcpy(drive, form.caDrive);
    std::strcpy(directory, form.caDirectory);
    TrimSpaces(drive, 5);
    TrimSpaces(directory, 5);
    if (form.bBackup) {
      RunEngine('b', drive, directory);
    } else {
      size_t n = std::strlen(directory);
      if (n > 0 && (directory[n - 1] == '\\' || directory[n - 1] == '/')) directory[n - 1] = '\0';
      // On failure the engine is not run, but the function still returns Enter.
      if (EnsureDirectory(directory) != 0) {
        ShowMessage(CannotMakeDirectoryMessage);
      } else {
        RunEngine('r', drive, directory);
      }
    }
  }
  if (held != nullptr) {
    CloseRecordFile(held);
    FreeRecordFile(held);
  }
  CloseWindow(form.sWindow);
  CloseHotKeyBar();
  return key;
}
