/*
 * Builds two lines, one for the disk in the drive and one for the disk numbered just before it,
 * and shows them in message 664.
 */
#include "backup/foreign_disk.h"

#include <string>

#include "backup/set_walk.h"
#include "messages/message_box.h"

void TellForeignDisk(int diskNo, const DiskMismatch& why) {
  std::string found = "Disk " + std::to_string(diskNo) + " in the drive was started " +
                      StartedText(why.sFound.lStarted, true) + ",";
  std::string before = "disk " + std::to_string(diskNo - 1) + " of this backup " +
                       StartedText(why.sBefore.lStarted, true) + ".";
  ShowMessageWith(664, found.c_str(), before.c_str());
}
