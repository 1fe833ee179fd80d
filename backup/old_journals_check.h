// A restored file takes the place of the one there only once nothing of
// the old file's journals is left beside it (platform/record_manager/old_journals.h).
#pragma once

#include <string>

// The exclusive hold the restore took on a company file at its start
// (path: the upper-case DOS path the restore names it by).
void NoteHeldCompanyFile(const std::string& path, int hold);

// Deals with the journals of the file at target before it is replaced.
// False when that cannot be done safely: the file is not to be replaced,
// and message 666 naming it has been shown unless quiet.
bool ClearJournalsBeforeReplace(const std::string& target, bool quiet);

// Releases the holds taken here and forgets the ones noted.
void ForgetHeldCompanyFiles();
