#include "messages/help.h"

#include <cstdio>
#include <cstring>

#include "common/text_helpers.h"
#include "data/data_catalogue.h"
#include "data/record_file.h"
#include "forms/hot_key_bar.h"
#include "messages/message_box.h"
#include "messages/pick_list.h"
#include "platform/core/allocator.h"
#include "platform/core/process_exit.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/scroll_bar.h"
#include "screen/text_region.h"
#include "screen/windows.h"
#include "settings/run_settings.h"

namespace {

constexpr int MessageHelpMissing = 418;
constexpr int MessageTopicMissing = 458;
constexpr int EndOfFileStatus = 9;

// One viewer: the open file, its window and where the reader is.
struct HelpViewer {
  RecordFile* pFile = nullptr;
  Window sWindow;
  uint16_t iTopic = 0;
  // At least 1 once the viewer runs, as a count of 0 is turned away as a missing topic.
  int iLines = 0;      // n
  int iPage = 0;       // P
  int iFirst = 1;      // cur: number of the first line shown
  bool bScrolls = false;
};

void SetKey(RecordFile* rf, uint16_t topic, uint16_t line) {
  uint8_t* key = reinterpret_cast<uint8_t*>(rf->pKeyBuffer);
  key[0] = static_cast<uint8_t>(topic);
  key[1] = static_cast<uint8_t>(topic >> 8);
  key[2] = static_cast<uint8_t>(line);
  key[3] = static_cast<uint8_t>(line >> 8);
  rf->iDataLength = HelpRecordLength;
}

int ReadLine(RecordFile* rf, uint16_t topic, int line) {
  SetKey(rf, topic, static_cast<uint16_t>(line));
  rf->iKeyNumber = 0;
  return GetEqualRecord(rf);
}

// Takes the next record in key order without looking at its topic, so it is up to the caller to
// stop at the topic's last line.
int ReadNext(RecordFile* rf) {
  rf->iDataLength = HelpRecordLength;
  return GetNextRecord(rf);
}

// The record's text, never more than its 78 bytes even without a terminator.
void RecordText(const RecordFile* rf, char* out) {
  std::memcpy(out, rf->pDataBuffer + HelpTextOffset, HelpTextLength);
  out[HelpTextLength] = '\0';
}

// The bytes are read as unsigned, so a low byte above 127 does not spill its sign into the high
// one.
uint16_t RecordWord(const RecordFile* rf, int offset) {
  const uint8_t* data = reinterpret_cast<const uint8_t*>(rf->pDataBuffer);
  return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

void PrintRecord(HelpViewer& v, int row) {
  char text[HelpTextLength + 1];
  RecordText(v.pFile, text);
  PrintInWindow(v.sWindow, text, row, 3, v.sWindow.iBodyAttribute);
}

// Reads line `first` and prints up to `count` lines from window row 1. A
// failing first read leaves the screen as it was.
void ShowLinesFrom(HelpViewer& v, int first, int count) {
  int status = ReadLine(v.pFile, v.iTopic, first);
  if (status != 0) {
    ShowStatusMessage(status);
    return;
  }
  ClearWindow(v.sWindow);
  PrintRecord(v, 1);
  for (int row = 2; row <= count; ++row) {
    status = ReadNext(v.pFile);
    // Running out of file is a normal end for the last topic, so it shows no message.
    if (status == EndOfFileStatus) break;
    if (status != 0) {
      ShowStatusMessage(status);
      break;
    }
    PrintRecord(v, row);
  }
}

void FirstPage(HelpViewer& v) {
  v.iFirst = 1;
  ShowLinesFrom(v, v.iFirst, v.iPage);
}

void LastPage(HelpViewer& v) {
  // The last page is a full one: 50 lines with a page of 20 start at 31.
  v.iFirst = v.iLines - v.iPage + 1;
  ShowLinesFrom(v, v.iFirst, v.iPage);
}

void NextPage(HelpViewer& v) {
  if (v.iLines < v.iFirst + 2 * v.iPage) {
    LastPage(v);
    return;
  }
  v.iFirst += v.iPage;
  ShowLinesFrom(v, v.iFirst, v.iPage);
}

void PreviousPage(HelpViewer& v) {
  if (v.iPage >= v.iFirst) {
    FirstPage(v);
    return;
  }
  v.iFirst -= v.iPage;
  ShowLinesFrom(v, v.iFirst, v.iPage);
}

void LineDown(HelpViewer& v) {
  // Nothing lies below the window. A topic that fits its window ends here too, so it is not
  // scrolled and needs no text region.
  if (v.iLines < v.iFirst + v.iPage) return;
  // Read before scrolling, so a failing read leaves both the window and iFirst as they were.
  // LineUp keeps the same order.
  int status = ReadLine(v.pFile, v.iTopic, v.iFirst + v.iPage);
  if (status != 0) {
    ShowStatusMessage(status);
    return;
  }
  // The last argument is the direction: 1 frees the bottom row for the new line, 0 in LineUp frees
  // the top one.
  ScrollTextRegion(v.sWindow, 1, 1);
  PrintRecord(v, v.iPage);
  ++v.iFirst;
}

void LineUp(HelpViewer& v) {
  if (v.iFirst <= 1) return;
  int status = ReadLine(v.pFile, v.iTopic, v.iFirst - 1);
  if (status != 0) {
    ShowStatusMessage(status);
    return;
  }
  ScrollTextRegion(v.sWindow, 1, 0);
  PrintRecord(v, 1);
  --v.iFirst;
}

void KeyStep(HelpViewer& v, int key) {
  switch (key) {
    case KeyHome:
    case KeyCtrlHome: FirstPage(v); break;
    case KeyEnd:
    case KeyCtrlEnd: LastPage(v); break;
    case KeyPgDn: NextPage(v); break;
    case KeyPgUp: PreviousPage(v); break;
    case KeyDown:
      LineDown(v);
      MouseRepeatPace(1, 5);
      break;
    case KeyUp:
      LineUp(v);
      MouseRepeatPace(2, 5);
      break;
    default: break;
  }
  ScrollByKey(v.sWindow, key);
}

// Returns true when the click ends the viewer.
bool MouseStep(HelpViewer& v) {
  int32_t position = 0;
  int result = ScrollBarClick(v.sWindow, position);
  if (result == KeyEsc) return true;
  // Results above 300 are key codes and take the same path as the keyboard; smaller positive ones
  // mean that position was set, and the rest do nothing.
  if (result > 300) {
    KeyStep(v, result);
  } else if (result >= 1) {
    // The position counts from 0 and lines from 1. With 50 lines and a page of 20, position 45
    // gives 46 and is held to 31, so the page stays full.
    int first = static_cast<int>(position) + 1;
    if (first > v.iLines - v.iPage + 1) first = v.iLines - v.iPage + 1;
    v.iFirst = first;
    ShowLinesFrom(v, v.iFirst, v.iPage < v.iLines ? v.iPage : v.iLines);
  }
  return false;
}

// The line count in line 0's text; 0 when it holds no number.
int LineCount(const RecordFile* rf) {
  char text[HelpTextLength + 1];
  RecordText(rf, text);
  int n = 0;
  if (std::sscanf(text, "%d", &n) != 1 || n < 1) return 0;
  return n;
}

// Gives null without a message for lack of memory as well as for a failed open; the callers show
// one. An open file has to go back through CloseHelpFile.
RecordFile* OpenHelpFile(int catalogueEntry) {
  RecordFile* rf = CreateRecordFile(HelpRecordLength, HelpKeyLength);
  if (rf == nullptr) return nullptr;
  rf->iPadKey = 0;
  char path[PathBufferSize];
  std::snprintf(path, sizeof path, "%s", DataFilePath(catalogueEntry));
  if (OpenRecordFile(rf, 0, path) != 0) {
    FreeRecordFile(rf);
    return nullptr;
  }
  return rf;
}

void CloseHelpFile(RecordFile* rf) {
  CloseRecordFile(rf);
  FreeRecordFile(rf);
}

// True when the key just read was a right-button event (taken as Esc).
bool RightButton(int key) {
  if (key == MousePseudoKey && gRunSettings.sMouse.iButtons == 2) {
    // Waiting for the release keeps one press from also closing whatever reads the mouse next.
    WaitMouseRelease();
    return true;
  }
  return false;
}

void PaintIndexEntry(Window& window, PickEntry* entry, uint8_t attribute, int row) {
  int width = window.iRight - window.iLeft - 3;
  // A negative precision counts as none given in printf formats, so without this a very narrow
  // window would get the whole title.
  if (width < 0) width = 0;
  char line[100];
  std::snprintf(line, sizeof line, " %-*.*s", width, width, entry->pTitle != nullptr ? entry->pTitle : "");
  PrintInWindow(window, line, row, window.iShadow, attribute);
}

}  // namespace

void ShowHelpTopic(int topic, int fileSelector) {
  HelpViewer v;
  v.iTopic = static_cast<uint16_t>(topic);
  v.pFile = OpenHelpFile(fileSelector == HelpFromContextFile ? HelpContextFile : HelpIndexFile);
  if (v.pFile == nullptr) {
    ShowMessage(MessageHelpMissing);
    return;
  }
  if (ReadLine(v.pFile, v.iTopic, 0) != 0 || (v.iLines = LineCount(v.pFile)) == 0) {
    // A topic that is missing, or whose first line gives no line count.
    ShowMessage(MessageTopicMissing);
    CloseHelpFile(v.pFile);
    return;
  }
  int width = RecordWord(v.pFile, 4);

  // The window's geometry is byte arithmetic, as the screen positions are.
  uint8_t left = static_cast<uint8_t>(36 - (width / 2));
  // A width of 60 gives left 36 - 30 = 6 and right 72. A width of 80 wraps: left becomes 252 and
  // right 82, which CreateWindow has to refuse.
  uint8_t right = static_cast<uint8_t>(left + width + 6);
  uint8_t top, bottom;
  v.bScrolls = v.iLines > 20;
  if (v.bScrolls) {
    top = 1;
    bottom = 23;
  } else {
    // Ten lines give top 6 and bottom 18. Twenty give 1 and 23, the size of the scrolling window,
    // so the two cases meet at the limit.
    top = static_cast<uint8_t>(11 - (v.iLines / 2));
    bottom = static_cast<uint8_t>(top + v.iLines + 2);
  }
  if (CreateWindow(v.sWindow, 4, top, left, bottom, right, FrameSingle, 1, ' ', " Help ") != 0) {
    // A width that wraps the window's edges past each other (a damaged
    // file), or no memory for it: there is no window to show the topic in.
    ShowMessage(MessageTopicMissing);
    CloseHelpFile(v.pFile);
    return;
  }
  ShowWindow(v.sWindow);
  if (v.bScrolls) {
    SetVerticalScrollBar(v.sWindow, -1, -1, 0, v.iLines, 0);
    SetTextRegion(v.sWindow, 1, 1, -2, -2);
  }
  v.iPage = bottom - top - 1 - (v.sWindow.iShadow != 0 ? 1 : 0);
  FirstPage(v);

  int key = ReadKey(1);
  if (RightButton(key)) key = KeyEsc;
  while (key != KeyEsc) {
    if (key == MousePseudoKey) {
      // Without a scroll bar a click does nothing, apart from the right button, which was turned
      // into Esc above.
      if (v.bScrolls && MouseStep(v)) break;
    } else {
      KeyStep(v, key);
    }
    key = ReadKey(1);
    if (RightButton(key)) key = KeyEsc;
  }
  CloseHelpFile(v.pFile);
  CloseWindow(v.sWindow);
}

void ShowHelpIndex() {
  RecordFile* rf = OpenHelpFile(HelpIndexFile);
  if (rf == nullptr) {
    ShowMessage(MessageHelpMissing);
    return;
  }
  PickList* list = NewPickList();
  int status = ReadLine(rf, HelpIndexTopic, 1);
  // The loop runs to the first status other than 0 and does not compare topics, so the index lines
  // have to be the last keys in the file.
  while (status == 0) {
    PickEntry* entry = NewPickEntry();
    char text[HelpTextLength + 1];
    RecordText(rf, text);
    entry->pTitle = static_cast<char*>(FarAlloc(std::strlen(text) + 1));
    if (entry->pTitle == nullptr) ProcessExit(1);
    std::strcpy(entry->pTitle, text);
    AppendPickEntry(list, entry);
    status = ReadNext(rf);
  }
  CloseHelpFile(rf);

  if (list->iCount == 0) {
    // An index without entries has nothing to pick from.
    FarFree(list);
    ShowMessage(MessageTopicMissing);
    return;
  }

  Window window;
  OpenPickListWindow(window, 3, 18, 38, 1, list, " Help Index ");
  int topPosition = 1;
  PickEntry* current = list->pFirst;
  int currentRow = 1;
  while (RunPickList(window, list, PaintIndexEntry, gRunSettings.caColourTable[12], topPosition, current,
                     currentRow) == PickListChosen) {
    // Top and current entry are carried into the next run, so the list comes back where the reader
    // left it.
    topPosition = PickEntryPosition(list, list->pTop);
    current = list->pCurrent;
    // The entry's position in the list is the topic number: the third line opens topic 3, so the
    // index must be in topic order.
    ShowHelpTopic(PickEntryPosition(list, current), 1);
  }
  CloseWindow(window);
  FreePickEntries(list);
  FarFree(list);
}

// Returns KeyEsc whatever the key was, even one that shows no help. A null table means there is no
// bar to dim; otherwise the bar is dimmed before the help window opens and restored once it has
// closed.
int HelpHotKey(int key, int helpNumber, const HotKeyTable* table) {
  if (table != nullptr) DimHotKeyBar(table);
  if (key == KeyF1) {
    ShowHelpTopic(helpNumber, HelpFromContextFile);
  } else if (key == KeyShiftF1) {
    ShowHelpIndex();
  }
  if (table != nullptr) UndimHotKeyBar(table);
  return KeyEsc;
}
