// The command line of the menu stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/drives.h"

struct MenuOptions {
  std::string sOperation;            // "backup", "restore" or one of the undo commands
  std::string sData = ".";           // host directory or DOS path
  std::string sProgram;              // empty: the installed program directory
  std::vector<DriveMapping> vDrives;
  bool bOperationCodeGiven = false;
  int iOperationCode = 0;
  int iCompletionFlag = 0;
  int iOpenModeSwitch = 0;
  int iCallerWord = 0x4D34;
  int32_t lTodayDate = 0;            // filled with today when not given
  int32_t lWorkingDate = 0;
  bool bTodayGiven = false;
  bool bWorkingGiven = false;
  bool bNoMouse = false;
  bool bNoRecordManager = false;
  bool bMonochrome = false;
  bool bHeadless = false;
  std::string sKeys;
  std::string sScreenDump;
  std::string sModule;
  bool bUnattended = false;          // a backup nobody watches (unattended_run.h)
  std::string sTo;                   // its target directory
  int iKeep = 0;                     // dated generations kept; 0: the set in the target itself
  bool bJson = false;
  std::string sLog;
  bool bSyslog = false;
  uint16_t iBlockSegment = 0x2F00;
  uint16_t iBlockOffset = 0x0010;
  bool bHelp = false;
  bool bVersion = false;
};

// 0 when the options are usable (or --help or --version was asked for), otherwise 2 with
// a one-line reason in errorOut.
int ParseMenuOptions(int argc, char** argv, MenuOptions& out, std::string& errorOut);

// The commands on the books a restore kept: undo, undo-list, undo-drop.
bool IsUndoOperation(const std::string& operation);

// A StoredDate from YYYYMMDD (a real calendar date) or "0" for none.
bool ParseStoredDate(const std::string& text, int32_t& out);

extern const char* const MenuHelpText;
