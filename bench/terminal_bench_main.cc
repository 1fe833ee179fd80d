// Measurements of the terminal display:
//  1. processor time used per second of wall time while the key reader waits
//     with no input, on a real pseudo-terminal (goal: below 1% of one core);
//  2. bytes sent to the terminal for one changed cell against a full repaint
//     of a typical screen;
//  3. processor time while the program waits for clock ticks.
//
//   terminal_bench [SECONDS]   (default 3)
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/terminal/terminal_writer.h"
#include "platform/pc/bios.h"
#include "platform/pc/pc_memory.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "settings/run_settings.h"

namespace {

constexpr uint8_t ColourTable[ColourTableSize] = {0x1F, 0x1B, 0x70, 0x7F, 0x4F, 0x4E, 0x2F, 0x3F,
                                                   0x5F, 0x6F, 0x17, 0x13, 0x1E, 0x71, 0x1E};

void StartMachine() {
  UsePrivatePcImage();
  InitialisePcMachine(PcMachineSetup{});
  std::memcpy(gRunSettings.caColourTable, ColourTable, ColourTableSize);
  gRunSettings.sMouse.iMode = 3;
}

// A screen as the program shows it: a shaded background, a form window with
// a title and shadow, and a line of text.
void DrawTypicalScreen() {
  int16_t adapter = 0, monitor = 0;
  DetectVideo(adapter, monitor);
  FillRect(0, 0, 25, 80, 0xB0, 0x17);
  static Window form, box;
  CreateWindow(form, 0, 4, 10, 16, 70, FrameDouble, 1, ' ', " File Backup ");
  ShowWindow(form);
  PrintInWindow(form, "Data directory : C:\\MOX4\\DATA", 2, 3, 0x1F);
  PrintInWindow(form, "Backup drive   : A:\\", 4, 3, 0x1F);
  CreateWindow(box, 4, 18, 20, 22, 60, FrameSingle, 1, ' ', nullptr);
  ShowWindow(box);
  PrintInWindow(box, "Insert backup disk number 1", 2, 6, 0x4F);
  PutString(0, 0, 0, " F1 Help  F10 Start  Esc Leave                                                   ", 0x70);
}

void Capture(ScreenFrame& frame) {
  for (int r = 0; r < ScreenRows; ++r) {
    for (int c = 0; c < ScreenColumns; ++c) {
      frame.aCharacters[r][c] = PeekByte(BiosCellAddress(0, r, c));
      frame.aAttributes[r][c] = PeekByte(BiosCellAddress(0, r, c) + 1);
    }
  }
  frame.bCursorVisible = true;
  frame.iCursorRow = 6;
  frame.iCursorColumn = 30;
}

void MeasureBytes() {
  StartMachine();
  DrawTypicalScreen();
  ScreenFrame frame;
  Capture(frame);
  TerminalWriter writer(ColourDepth::Sixteen, CursorShapeControl::Dec);
  size_t full = writer.Render(frame).size();
  frame.aCharacters[6][30] = 'X';
  frame.iCursorColumn = 31;
  size_t one = writer.Render(frame).size();
  TerminalWriter eight(ColourDepth::Eight, CursorShapeControl::Dec);
  size_t fullEight = eight.Render(frame).size();
  std::printf("bytes for a full repaint of a typical screen: %zu (16 colours), %zu (8 colours)\n", full, fullEight);
  std::printf("bytes for one changed cell (typed character, cursor moved on): %zu\n", one);
  std::printf("one cell / full repaint: %.4f (%.0f times fewer bytes)\n", static_cast<double>(one) / full,
              static_cast<double>(full) / one);
}

// The key reader waiting in a child on a pseudo-terminal of its own.
int MeasureIdle(double seconds) {
  int master = -1;
  winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("terminal_bench: forkpty");
    return 1;
  }
  if (pid == 0) {
    setenv("MOX4_DISPLAY", "terminal", 1);
    setenv("TERM", "xterm-256color", 1);
    StartMachine();
    const char* error = nullptr;
    if (StartDisplayFromEnvironment(&error) != 0) {
      std::fprintf(stderr, "terminal_bench: %s\n", error);
      _exit(2);
    }
    DrawTypicalScreen();
    for (;;) ReadKey(0);
  }
  // Read what the child shows, so its writes never block.
  bool done = false;
  std::thread reader([&] {
    char buffer[4096];
    while (!done) {
      if (read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  // Let it start and present, then measure a quiet stretch.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  clockid_t childClock;
  bool haveClock = clock_getcpuclockid(pid, &childClock) == 0;
  auto cpuOf = [&]() {
    timespec t {};
    if (!haveClock || clock_gettime(childClock, &t) != 0) return -1.0;
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
  };
  double cpu0 = cpuOf();
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  double cpu1 = cpuOf();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage {};
  wait4(pid, &status, 0, &usage);
  done = true;
  close(master);
  reader.join();
  if (cpu0 < 0 || cpu1 < 0) {
    std::fprintf(stderr, "terminal_bench: cannot read the child's processor time\n");
    return 1;
  }
  double share = (cpu1 - cpu0) / wall * 100.0;
  std::printf("key reader waiting with no input: %.3f%% of one core over %.1f s (goal: below 1%%)\n", share, wall);
  std::printf("  whole child run incl. start-up: user %.3f s, system %.3f s\n",
              usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
  return 0;
}

// A wait for clock ticks, as the mouse pacing does while a button is held.
void MeasureTickWait() {
  StartMachine();
  timespec c0 {}, c1 {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
  auto t0 = std::chrono::steady_clock::now();
  WaitTicks(9);  // about half a second
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
  double cpu = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
  std::printf("waiting 9 clock ticks: %.2f%% of one core over %.2f s\n", cpu / wall * 100.0, wall);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (seconds <= 0) seconds = 3.0;
  MeasureBytes();
  MeasureTickWait();
  return MeasureIdle(seconds);
}
