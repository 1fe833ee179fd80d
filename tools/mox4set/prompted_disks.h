// The disks of a set read one after the other from one drive folder (a
// mounted diskette, say): before each disk the operator is asked to put it
// in, and a wrong disk is named and asked for again.
#pragma once

#include <functional>
#include <string>

#include "backup/set_walk.h"

class PromptedDisks : public SetDisks {
 public:
  // ask shows a text and waits for the operator: true when the disk is in
  // (Enter), false when the operator gives up (q, or the end of input).
  PromptedDisks(std::string folder, std::function<bool(const std::string& text)> ask)
      : sFolder(std::move(folder)), fAsk(std::move(ask)) {}
  bool OfferDisk(int n, std::string* path) override;
  bool Rejected(int n, const std::string& why) override;

 private:
  std::string sFolder;
  std::function<bool(const std::string&)> fAsk;
  std::string sWhyAgain;  // why the last disk offered was not taken
};

// The prompt on the terminal (/dev/tty), for the command line. False with a
// reason when there is no terminal to ask on.
bool OpenTerminalPrompt(std::function<bool(const std::string&)>& ask, std::string& errorOut);
