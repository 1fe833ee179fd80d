#include "messages/file_wait_notice.h"

#include "messages/message_box.h"
#include "platform/core/host_hooks.h"
#include "platform/record_manager/file_wait.h"

namespace {

constexpr int WaitingMessage = 667;
bool gUp = false;

void ShowOrRemove(const char* file) {
  if (file != nullptr) {
    gUp = ShowMessageNoticeWith(WaitingMessage, file) == 0;
  } else if (gUp) {
    CloseMessageBox();
    gUp = false;
  }
  HostPresent();
}

}  // namespace

void InstallFileWaitNotice() { SetFileWaitHook(&ShowOrRemove); }
