#include "messages/file_wait_notice.h"

#include <string>

#include "messages/message_box.h"
#include "platform/core/host_hooks.h"
#include "platform/record_manager/file_wait.h"

namespace {

constexpr int WaitingMessage = 667;
bool gUp = false;

void ShowOrRemove(const char* file) {
  if (file != nullptr) {
    // Named as the other messages name data files: a DOS path in capitals.
    std::string shown = file;
    for (char& c : shown) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == '/') c = '\\';
    }
    gUp = ShowMessageNoticeWith(WaitingMessage, shown.c_str()) == 0;
  } else if (gUp) {
    CloseMessageBox();
    gUp = false;
  }
  HostPresent();
}

}  // namespace

void InstallFileWaitNotice() { SetFileWaitHook(&ShowOrRemove); }
