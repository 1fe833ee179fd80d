#include "messages/message_box.h"

#include <cstring>
#include <string>

#include "forms/hot_key_bar.h"
#include "platform/core/allocator.h"
#include "platform/core/shown_boxes.h"
#include "screen/key_reader.h"
#include "screen/resource_file.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "settings/run_settings.h"

namespace {

constexpr int MessageSchemeOfModule = 5;
constexpr uint8_t PlainBright = 15;
constexpr int KindText = 0;
constexpr int KindDefaultButton = 1;
constexpr int KindButton = 2;
constexpr int Stay = 29000;
constexpr int Close = 29003;
constexpr int MaxDepth = MessageBoxStackSlots - 1;

struct ButtonRecord {
  uint8_t iStart = 0;  // screen column of the first character
  uint8_t iEnd = 0;    // start + length - 1
  char caText[MessageBoxMaxButtonText + 1] = {};
};

// The boxes on the screen, and the buttons and colours of the latest one.
struct MessageBoxState {
  Window saSlots[MessageBoxStackSlots];
  int iDepth = 0;
  ButtonRecord saButtons[MessageBoxMaxButtons];
  uint8_t iNormal = 0;
  uint8_t iHighlight = 0;
  uint8_t iSelected = 0;
  int iShadow = 0;
  int iSelection = 0;
  Window* pWindow = nullptr;
};
MessageBoxState gBoxes;

// Texts that take the places of "%1" and "%2" in the items of the box being
// built (ShowMessageWith); they are copied, never read as formats.
const char* gaFillIns[2] = {nullptr, nullptr};

// The item's text with the fill-ins in place, in one buffer kept from box to
// box (it only grows): valid until the next call.
const std::string& ItemText(const char* text) {
  static std::string out;
  out.clear();
  const char* run = text;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && (p[1] == '1' || p[1] == '2') && gaFillIns[p[1] - '1'] != nullptr) {
      out.append(run, static_cast<size_t>(p - run));
      out += gaFillIns[p[1] - '1'];
      ++p;
      run = p + 1;
    }
  }
  out.append(run);
  return out;
}

void SchemeColours(int scheme, uint8_t& normal, uint8_t& highlight, uint8_t& selected) {
  static constexpr int NormalByte[8] = {0, 2, 4, 6, 8, 9, 10, 11};
  static constexpr int HighlightByte[8] = {1, 3, 5, 7, 5, 9, 10, 5};
  const uint8_t* table = gRunSettings.caColourTable;
  if (scheme >= 0 && scheme <= 7) {
    normal = table[NormalByte[scheme]];
    highlight = table[HighlightByte[scheme]];
  } else {
    normal = highlight = PlainBright;
  }
  selected = table[scheme == 5 ? 14 : 12];
}

int ButtonCount() {
  int n = 0;
  while (n < MessageBoxMaxButtons && gBoxes.saButtons[n].caText[0] != 0) ++n;
  return n;
}

int ButtonRow() {
  const Window& w = *gBoxes.pWindow;
  return w.iBottom - gBoxes.iShadow - 1;
}

// Print at an absolute screen position inside the current box.
void PrintAtScreen(const char* text, int row, int column, uint8_t attribute) {
  Window& w = *gBoxes.pWindow;
  PrintInWindow(w, text, row - w.iTop, column - w.iLeft - w.iShadow, attribute);
}

void RepaintButtons() {
  int n = ButtonCount();
  int row = ButtonRow();
  for (int i = 0; i < n; ++i) {
    const ButtonRecord& b = gBoxes.saButtons[i];
    if (i == gBoxes.iSelection) {
      PrintAtScreen(b.caText, row, b.iStart, gBoxes.iSelected);
      continue;
    }
    PrintAtScreen(b.caText, row, b.iStart, gBoxes.iNormal);
    if (b.caText[1] != 0) {
      char hot[2] = {b.caText[1], 0};
      PrintAtScreen(hot, row, b.iStart + 1, gBoxes.iHighlight);
    }
  }
}

int KeyStep(int key) {
  int n = ButtonCount();
  if (key == KeyEnter) return Close;
  if (n == 1) return Stay;
  if (key == KeyTab || key == KeyRight || key == KeyDown) {
    // Without buttons there is nothing to move to; the selection stays 0.
    if (n == 0) return Stay;
    gBoxes.iSelection = gBoxes.iSelection >= n - 1 ? 0 : gBoxes.iSelection + 1;
    RepaintButtons();
    return Stay;
  }
  if (key == KeyShiftTab || key == KeyLeft || key == KeyUp) {
    if (n == 0) return Stay;
    gBoxes.iSelection = gBoxes.iSelection <= 0 ? n - 1 : gBoxes.iSelection - 1;
    RepaintButtons();
    return Stay;
  }
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (int i = 0; i < n; ++i) {
    if (static_cast<uint8_t>(gBoxes.saButtons[i].caText[1]) == key && key != 0) {
      gBoxes.iSelection = i;
      RepaintButtons();
      return Close;
    }
  }
  Beep();
  return Stay;
}

int MouseStep() {
  int row = gRunSettings.sMouse.iRow;
  int column = gRunSettings.sMouse.iColumn;
  if (row != ButtonRow()) return Stay;
  int n = ButtonCount();
  for (int i = 0; i < n; ++i) {
    const ButtonRecord& b = gBoxes.saButtons[i];
    if (column < b.iStart || column > b.iEnd) continue;
    if (n <= 1) return Close;
    gBoxes.iSelection = i;
    RepaintButtons();
    return Close;
  }
  return Stay;
}

// Adds a text to a box's line, its blanks closed up to one.
void AddToLine(std::string& line, const char* text) {
  for (const char* p = text; *p; ++p) {
    bool blank = *p == ' ';
    if (blank && (line.empty() || line.back() == ' ')) continue;
    if (!blank && !line.empty() && line.back() != ' ' && p == text) line += ' ';
    line += *p;
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
}

}  // namespace

int StatusMessageNumber(int status) {
  if (status == -1) return 315;
  if (status == -2) return 314;
  return status <= 32 ? status + 316 : status + 315;
}

int ShowMessage(int number, const HotKeyTable* table) {
  return ShowMessageBox(table ? MessageBoxDimBar : MessageBoxWait, MessageBoxCentred, MessageBoxCentred,
                        MessageSchemeOfModule, 0, number, table);
}

int ShowMessageWith(int number, const char* first, const char* second) {
  gaFillIns[0] = first;
  gaFillIns[1] = second;
  int result = ShowMessage(number);
  gaFillIns[0] = gaFillIns[1] = nullptr;
  return result;
}

int ShowMessageNoticeWith(int number, const char* first, const char* second) {
  gaFillIns[0] = first;
  gaFillIns[1] = second;
  int result = ShowMessageBox(MessageBoxShowOnly, MessageBoxCentred, MessageBoxCentred, MessageSchemeOfModule, 0,
                              number, nullptr);
  gaFillIns[0] = gaFillIns[1] = nullptr;
  return result;
}

int ShowStatusMessage(int status, const HotKeyTable* table) {
  return ShowMessage(StatusMessageNumber(status), table);
}

int MessageBoxDepth() { return gBoxes.iDepth; }

void CloseMessageBox() {
  if (gBoxes.iDepth > 0) --gBoxes.iDepth;
  CloseWindow(gBoxes.saSlots[gBoxes.iDepth]);
}

int ShowMessageBox(int type, uint8_t row, uint8_t column, int scheme, int shadow, int number,
                   const HotKeyTable* table) {
  uint8_t* buffer = nullptr;
  uint16_t length = 0;
  if (LoadResource(number, &buffer, &length) != 0) return MessageBoxUnreadable;
  const uint8_t* end = buffer + length;

  for (ButtonRecord& b : gBoxes.saButtons) b = ButtonRecord{};

  // Measuring pass: the widest line and the number of distinct rows.
  int textWidth = 0;
  int lines = 0;
  uint8_t previousRow = 255;
  ResourceItem item;
  for (const uint8_t* p = NextResourceItem(buffer + 1, end, item); p; p = NextResourceItem(p, end, item)) {
    int width = item.cB + static_cast<int>(ItemText(item.pText).size());
    if (width > textWidth) textWidth = width;
    if (item.cA != previousRow) ++lines;
    previousRow = item.cA;
  }
  uint8_t height = static_cast<uint8_t>(lines + shadow + 1);
  uint8_t boxWidth = static_cast<uint8_t>(textWidth + shadow + 1);

  uint8_t top, left;
  if (row == MessageBoxCentred || column == MessageBoxCentred) {
    top = static_cast<uint8_t>((24 - height) / 2);
    left = static_cast<uint8_t>((79 - boxWidth) / 2);
  } else {
    top = row;
    left = column;
    // Compared as whole numbers: a box that runs past the screen is refused
    // however far it runs.
    if (top + height > 22 || left + boxWidth > 78) {
      FarFree(buffer);
      return MessageBoxTooLarge;
    }
  }
  uint8_t bottom = static_cast<uint8_t>(top + height);
  uint8_t right = static_cast<uint8_t>(left + boxWidth);

  int slot = gBoxes.iDepth;
  Window& window = gBoxes.saSlots[slot];
  window = Window{};
  CreateWindow(window, scheme, top, left, bottom, right, FrameSingle, shadow, ' ', nullptr);
  SchemeColours(scheme, gBoxes.iNormal, gBoxes.iHighlight, gBoxes.iSelected);
  gBoxes.iShadow = shadow;
  gBoxes.pWindow = &window;

  // Painting pass; the buttons go into the table as they come, the texts
  // into one line for those who listen for boxes.
  int buttons = 0;
  std::string said;
  for (const uint8_t* p = NextResourceItem(buffer + 1, end, item); p; p = NextResourceItem(p, end, item)) {
    item.pText = ItemText(item.pText).c_str();
    if (item.cC != KindDefaultButton && item.cC != KindButton) AddToLine(said, item.pText);
    int r = item.cA + 1;
    int c = item.cB + 1;
    switch (item.cC) {
      case KindText:
        PrintInWindow(window, item.pText, r, c, gBoxes.iNormal);
        break;
      case KindDefaultButton:
        PrintInWindow(window, item.pText, r, c, gBoxes.iSelected);
        break;
      case KindButton:
        PrintInWindow(window, item.pText, r, c, gBoxes.iNormal);
        if (item.pText[0] != 0 && item.pText[1] != 0) {
          char hot[2] = {item.pText[1], 0};
          PrintInWindow(window, hot, r, c + 1, gBoxes.iHighlight);
        }
        break;
      default:
        PrintInWindow(window, item.pText, r, c, PlainBright);
        break;
    }
    // The table holds ten buttons of 27 characters; further buttons and
    // longer texts are painted but not recorded. A button with an empty
    // text takes its record too, and so ends the list of buttons there.
    if ((item.cC == KindDefaultButton || item.cC == KindButton) && buttons < MessageBoxMaxButtons) {
      ButtonRecord& b = gBoxes.saButtons[buttons++];
      size_t n = strnlen(item.pText, MessageBoxMaxButtonText);
      std::memcpy(b.caText, item.pText, n);
      b.caText[n] = 0;
      b.iStart = static_cast<uint8_t>(window.iLeft + item.cB + window.iShadow + 1);
      b.iEnd = static_cast<uint8_t>(b.iStart + std::strlen(b.caText) - 1);
    }
  }
  FarFree(buffer);

  // Without memory for its window the box is not on the screen: nobody
  // could read it or know which key it waits for, so it does not wait. Its
  // buffer goes at once; a box left up keeps its slot, closed as nothing.
  bool shown = ShowWindow(window) == 0;
  if (!shown) CloseWindow(window);
  if (!shown && type != MessageBoxShowOnly) return MessageBoxNoWindow;
  bool raised = gBoxes.iDepth < MaxDepth;
  if (raised) ++gBoxes.iDepth;
  if (shown) NoteShownBox(number, said.c_str(), type != MessageBoxShowOnly);

  if (type == MessageBoxShowOnly) return 0;

  bool dim = type == MessageBoxDimBar && table != nullptr;
  if (dim) DimHotKeyBar(table);
  gBoxes.iSelection = 0;
  for (;;) {
    int key = ReadKey(0);
    int answer = key == MousePseudoKey ? MouseStep() : KeyStep(key);
    if (answer == Close) break;
  }
  if (dim) UndimHotKeyBar(table);
  int selection = gBoxes.iSelection;
  // A box built while the stack was full did not raise the depth: it closes
  // its own slot, not the box below it.
  if (raised)
    CloseMessageBox();
  else
    CloseWindow(window);
  return selection;
}
