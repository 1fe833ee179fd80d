// A backup that nobody watches (mox4menu --unattended): the module runs
// headless with the built-in operator, and the menu program around it
// takes the target, keeps dated generations, reads the new set back, and
// tells a script what happened through a summary, a log line and its exit
// status.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "tools/mox4menu/menu_options.h"

// Exit statuses of an unattended run.
constexpr int UnattendedComplete = 0;     // the set is complete and read back sound
constexpr int UnattendedFailed = 1;       // nothing new kept
constexpr int UnattendedUsage = 2;        // bad command line; nothing ran
constexpr int UnattendedLeftOut = 23;     // complete and sound, but files were left out
constexpr int UnattendedRefused = 75;     // another run held a directory; try later

// One unattended run from the options to the end.
struct UnattendedRun {
  std::string sData;           // host data directory, as given
  std::string sTarget;         // host target directory, as given
  std::string sSetDirectory;   // where this run's set goes (TARGET or a dated folder in it)
  std::string sTargetDos;      // the set directory as the module sees it, ending in a backslash
  int iReportFd = -1;          // what the operator saw
  int iTargetLockFd = -1;      // held on TARGET for the whole run
  bool bMadeSetDirectory = false;
  std::string sStart;          // ISO time of the start
  long long lStartSeconds = 0;
  // The volume file there before the run (for telling a new set from the old).
  bool bHadSet = false;
  unsigned long long lOldInode = 0;
  long long lOldModifiedNs = 0;
};

// Checks the options of an unattended run: 0, or UnattendedUsage with a
// line in errorOut.
int CheckUnattendedOptions(const MenuOptions& options, std::string& errorOut);

// Before the module starts: the target is taken and the set directory
// made; its DOS path is added to the drive table. Returns -1 when the run
// may go on, or the exit status to end with (the outcome already told).
int PrepareUnattendedRun(const MenuOptions& options, std::vector<DriveMapping>& drives, UnattendedRun& run);

// The environment the module needs for the operator.
std::vector<std::pair<std::string, std::string>> UnattendedEnvironment(const UnattendedRun& run);

// After the module ended with moduleStatus (-1: it could not run, with
// startError): reads the set back, keeps or drops generations, tells the
// outcome. Returns the exit status.
int FinishUnattendedRun(const MenuOptions& options, UnattendedRun& run, int moduleStatus,
                        const std::string& startError, const std::string& lastWords);
