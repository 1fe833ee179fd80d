// The operator of a backup that nobody watches, a policy on the scripted
// operator (platform/display/headless/scripted_operator.h) that reads the
// screen and the boxes: it fills the backup form with the target, answers every box with its default button (Enter) once
// it has written the box's text down, and gives up (Esc, then no answer at
// all) where a person would be needed: a field the form sends it back to,
// a wait it does not know, or too many waits in all.
//
// What it saw goes as lines of text to a report file descriptor, for the
// menu program to read after the run:
//   box N TEXT        a box went up (N its message number, 0 for none;
//                     TEXT in the PC's character set, code page 437)
//   gave-up TEXT      why it stopped answering
#pragma once

#include <string>

// Installs the operator as the display back end. target is the DOS path
// to type into the form's drive field; reportFd is where the lines go (-1:
// nowhere).
void StartUnattendedBackupOperator(const std::string& target, int reportFd);

// The environment that asks a headless module for this operator.
constexpr const char* UnattendedTargetEnvName = "MOX4_UNATTENDED_TARGET";
constexpr const char* UnattendedReportEnvName = "MOX4_UNATTENDED_REPORT_FD";
