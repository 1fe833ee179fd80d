/*
 * Clears a target's old journals under a hold on the file: one the restore noted, else one kept
 * from an earlier call here, else whatever ClearOldJournals hands back.
 */
#include "backup/old_journals_check.h"

#include <map>

#include "messages/message_box.h"
#include "platform/record_manager/file_hold.h"
#include "platform/record_manager/old_journals.h"

namespace {

std::map<std::string, int> gNoted;  // the restore's own holds, by path
std::map<std::string, int> gTaken;  // holds taken here, released at the end

}  // namespace

void NoteHeldCompanyFile(const std::string& path, int hold) { gNoted[path] = hold; }

bool ClearJournalsBeforeReplace(const std::string& target, bool quiet) {
  auto noted = gNoted.find(target);
  auto taken = gTaken.find(target);
  int hold = noted != gNoted.end() ? noted->second : taken != gTaken.end() ? taken->second : 0;
  bool heldBefore = hold != 0;
  int cleared = ClearOldJournals(target.c_str(), &hold);
  // Recorded even when the clearing failed, so that ForgetHeldCompanyFiles releases it.
  if (!heldBefore && hold != 0) gTaken[target] = hold;
  if (cleared == OldJournalsCleared) return true;
  if (!quiet) ShowMessageWith(666, target.c_str());
  return false;
}

void ForgetHeldCompanyFiles() {
  // Noted holds are not released here; the code that took them does that.
  for (const auto& [path, hold] : gTaken) ReleaseRecordFile(hold);
  gTaken.clear();
  gNoted.clear();
}
