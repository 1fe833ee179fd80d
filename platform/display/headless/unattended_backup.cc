#include "platform/display/headless/unattended_backup.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/core/shown_boxes.h"
#include "platform/core/process_exit.h"
#include "platform/display/display.h"
#include "platform/display/headless/headless_display.h"
#include "platform/display/headless/scripted_operator.h"
#include "platform/display/key_words.h"
#include "platform/display/screen_dump.h"
#include "platform/pc/pc_memory.h"

namespace {

// The backup form as it stands on the screen: its title on the frame's
// row, the directory field on the next row, the drive field below it.
constexpr int FormTitleRow = 5;
constexpr const char* FormTitle = " File Backup ";
constexpr int DirectoryFieldRow = 6;
constexpr int DriveFieldRow = 7;
// The form takes two answers and each box one; every file of a data
// directory may bring a box (one held, one that cannot be opened). Past
// this many waits the module is taken to be going round in circles, and a
// night's run must end rather than hang.
constexpr int MostWaits = 10000;

class UnattendedBackup final : public OperatorPolicy {
 public:
  void Start(const std::string& target, int reportFd) {
    sTarget = target;
    iReportFd = reportFd;
    iBoxesWaiting = 0;
    iDirectoryAnswers = 0;
    iDriveAnswers = 0;
    bGaveUp = false;
  }

  void BoxShown(int number, const char* text, bool waits) {
    std::string line = "box " + std::to_string(number) + " ";
    for (const char* p = text; *p; ++p) line += *p == '\n' || *p == '\r' || *p == '\t' ? ' ' : *p;
    Report(line);
    if (waits) ++iBoxesWaiting;
  }

  void PickAnswer(ScriptedOperator& op) override {
    if (bGaveUp) Stop("the module kept waiting after it was left with Esc");
    OperatorStep step;
    if (iBoxesWaiting > 0) {
      --iBoxesWaiting;
      Press(step, NamedKeyWord(NamedKey::Enter, 0));
    } else {
      Choose(step);
    }
    ScriptedOperator::Push(step);
  }

  void TooManyWaits(ScriptedOperator& op) override {
    Stop("the module kept waiting for answers (" + std::to_string(op.iWaits) + " waits)");
  }

 private:
  // What the screen asks for when no box waits.
  void Choose(OperatorStep& step) {
    bool onForm = ScreenRowText(FormTitleRow).find(FormTitle) != std::string::npos;
    int cursorRow = PeekByte(BdaCursorPositions + 1);
    if (onForm && cursorRow == DirectoryFieldRow) {
      // The data directory came with the block; the form asking again means
      // it was refused.
      if (iDirectoryAnswers++ > 0) return EscapeAndStop(step, "the form did not take the data directory");
      Press(step, NamedKeyWord(NamedKey::Enter, 0));
      return;
    }
    if (onForm && cursorRow == DriveFieldRow) {
      if (iDriveAnswers++ > 0) return EscapeAndStop(step, "the form did not take the target " + sTarget);
      for (char c : sTarget) Press(step, CharacterKeyWord(static_cast<uint8_t>(c)));
      Press(step, NamedKeyWord(NamedKey::Enter, 0));
      return;
    }
    EscapeAndStop(step, "the module waited where no answer is known: " + FirstWords());
  }

  void Report(const std::string& line) {
    if (iReportFd < 0) return;
    std::string out = line + "\n";
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
      ssize_t n = write(iReportFd, p, left);
      if (n <= 0) return;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

  static void Press(OperatorStep& step, uint16_t word) {
    step.vEvents.push_back(ScriptedOperator::Key(word).vEvents[0]);
  }

  // Esc leaves whatever waits; should the module wait again, the run ends.
  void EscapeAndStop(OperatorStep& step, const std::string& why) {
    Report("gave-up " + why);
    bGaveUp = true;
    Press(step, NamedKeyWord(NamedKey::Escape, 0));
  }

  // Ends the run as a key script that ran out ends it.
  [[noreturn]] void Stop(const std::string& why) {
    if (!bGaveUp) Report("gave-up " + why);
    std::fprintf(stderr, "unattended: %s\n", why.c_str());
    std::fflush(stderr);
    ProcessExit(HeadlessRanOutStatus);
  }

  // The screen's text in short, for a wait nobody expected.
  static std::string FirstWords() {
    std::string words;
    for (int row = 0; row < 25 && words.size() < 160; ++row) {
      std::string text = ScreenRowText(row);
      size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      size_t last = text.find_last_not_of(' ');
      if (!words.empty()) words += " | ";
      words += text.substr(first, last - first + 1);
    }
    return words;
  }

  std::string sTarget;
  int iReportFd = -1;
  int iBoxesWaiting = 0;
  int iDirectoryAnswers = 0;
  int iDriveAnswers = 0;
  bool bGaveUp = false;
};

UnattendedBackup gPolicy;
ScriptedOperator gOperator(&gPolicy, {}, MostWaits);

void OnBoxShown(int number, const char* text, bool waits) { gPolicy.BoxShown(number, text, waits); }

}  // namespace

void StartUnattendedBackupOperator(const std::string& target, int reportFd) {
  gPolicy.Start(target, reportFd);
  gOperator.iWaits = 0;
  SetShownBoxListener(&OnBoxShown);
  SetDisplayBackEnd(&gOperator);
}
