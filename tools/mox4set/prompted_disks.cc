/*
 * Feeds a set walk from one folder by asking for each disk in turn, with the reason for the last
 * refusal put before the next question.
 */
#include "tools/mox4set/prompted_disks.h"

#include <cstdio>
#include <memory>

bool PromptedDisks::OfferDisk(int n, std::string* path) {
  std::string text = sWhyAgain.empty() ? "" : sWhyAgain + "\n";
  sWhyAgain.clear();
  if (!fAsk(text + "Insert disk " + std::to_string(n) + " and press Enter")) return false;
  *path = sFolder;
  return true;
}

bool PromptedDisks::Rejected(int n, const std::string& why) {
  sWhyAgain = why;
  return true;
}

bool OpenTerminalPrompt(std::function<bool(const std::string&)>& ask, std::string& errorOut) {
  // A std::function must be copyable, so the copies share the stream and the last one closes it.
  std::shared_ptr<FILE> tty(std::fopen("/dev/tty", "r+"), [](FILE* f) {
    if (f) std::fclose(f);
  });
  if (!tty) {
    errorOut = "--prompt needs a terminal to ask on (/dev/tty cannot be opened)";
    return false;
  }
  ask = [tty](const std::string& text) {
    std::fprintf(tty.get(), "%s (q to stop): ", text.c_str());
    std::fflush(tty.get());
    std::string answer;
    int c;
    while ((c = std::fgetc(tty.get())) != EOF && c != '\n') answer += static_cast<char>(c);
    // Input that ends before a newline counts as giving up, even after some text.
    if (c == EOF) return false;
    return answer != "q" && answer != "Q";
  };
  return true;
}
