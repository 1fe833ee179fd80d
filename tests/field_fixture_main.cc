// One input field on the screen, for the terminal tests of the field editor.
//
//   field_fixture RESULT-FILE [FORMAT [VALUE]]
//
// Shows "Field:" and a field (format "%-40sC" unless given) on row 2, edits
// it once with Up as an exit key, then writes the key that ended the edit and
// the stored text to RESULT-FILE as two lines "key N" and "value [TEXT]",
// shows them on row 4 and ends.
#include <cstdio>
#include <cstring>

#include "forms/field_editor.h"
#include "platform/core/process_exit.h"
#include "platform/display/display.h"
#include "platform/pc/pc_memory.h"
#include "screen/video.h"
#include "settings/run_settings.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: field_fixture RESULT-FILE [FORMAT [VALUE]]\n");
    return 2;
  }
  const char* resultPath = argv[1];
  const char* format = argc > 2 ? argv[2] : "%-40sC";
  char value[EditBufferSize] = "";
  if (argc > 3) std::snprintf(value, sizeof value, "%s", argv[3]);

  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  const char* error = nullptr;
  if (StartDisplayFromEnvironment(&error) != 0) {
    std::fprintf(stderr, "field_fixture: %s\n", error != nullptr ? error : "no display");
    return 2;
  }
  int16_t adapter = 0, monitor = 0;
  DetectVideo(adapter, monitor);
  gRunSettings.caColourTable[12] = 0x1F;
  gRunSettings.sMouse.iMode = 3;

  FillRect(0, 0, 25, 80, ' ', 0x07);
  PutString(0, 0, 0, "field fixture ready", 0x0E);
  PutString(2, 2, 0, "Field:", 0x07);
  SetCursorPosition(2, 10);
  const int exitKeys[] = {KeyUp, 0};
  const int key = EditField(value, format, exitKeys, 0, 0);

  char line[EditBufferSize + 32];
  std::snprintf(line, sizeof line, "key %d value [%s]", key, value);
  PutString(4, 2, 0, line, 0x07);
  if (std::FILE* result = std::fopen(resultPath, "w")) {
    std::fprintf(result, "key %d\nvalue [%s]\n", key, value);
    std::fclose(result);
  }
  ProcessExit(0);
}
