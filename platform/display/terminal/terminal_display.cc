#include "platform/display/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "platform/pc/input_queue.h"
#include "platform/core/monotonic_clock.h"
#include "platform/pc/pc_memory.h"
#include "platform/core/process_exit.h"
#include "platform/display/terminal/input_decoder.h"
#include "platform/display/terminal/terminal_description.h"
#include "platform/display/terminal/terminal_writer.h"

namespace {

constexpr int PresentIntervalMs = 50;  // during long work
constexpr int IdleWaitMs = 5;          // a poll that keeps finding nothing
constexpr int LongIdleWaitMs = 20;     // ... for a good while (input still wakes it at once)
constexpr int LongIdlePolls = 50;
constexpr int HandledSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int SignalCount = sizeof(HandledSignals) / sizeof(HandledSignals[0]);

// What the signal handlers use: plain data, prepared before any handler can run.
int gSignalTty = -1;
termios gSignalTermios {};
char gRestoreBytes[256];
size_t gRestoreLength = 0;
int gResizePipe[2] = {-1, -1};

void RestoreFromSignal(int signal) {
  int saved = errno;
  if (gSignalTty >= 0) {
    size_t done = 0;
    while (done < gRestoreLength) {
      ssize_t n = write(gSignalTty, gRestoreBytes + done, gRestoreLength - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    tcsetattr(gSignalTty, TCSAFLUSH, &gSignalTermios);
  }
  errno = saved;
  // The handler was installed to run once: the default action follows.
  raise(signal);
}

void NoteResize(int) {
  int saved = errno;
  if (gResizePipe[1] >= 0) {
    char c = 1;
    ssize_t ignored = write(gResizePipe[1], &c, 1);
    (void)ignored;
  }
  errno = saved;
}

class TerminalBackEnd final : public DisplayBackEnd {
 public:
  TerminalBackEnd(int fd, const termios& saved, const TerminalDescription& description, bool alternateScreen)
      : iFd(fd), tSaved(saved), dDescription(description), bAlternate(alternateScreen),
        wWriter(description.eDepth, description.eCursor) {
    dDecoder.SetExtraKeys(description.vKeys);
    dDecoder.SetBackspaceIsCtrlH(description.bBackspaceIsCtrlH);
    dDecoder.SetMouseArea(ScreenRows, ScreenColumns);
    tRaw = saved;
    tRaw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    tRaw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tRaw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tRaw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tRaw.c_cflag |= CS8;
    tRaw.c_cc[VMIN] = 0;
    tRaw.c_cc[VTIME] = 0;
  }

  bool Monochrome() const { return dDescription.eDepth == ColourDepth::Monochrome; }

  // Raw mode and the terminal's modes; the first picture goes out at once.
  int Enter(std::string& error) {
    if (tcsetattr(iFd, TCSAFLUSH, &tRaw) != 0) {
      error = std::string("cannot set up the terminal: ") + std::strerror(errno);
      return 1;
    }
    std::string modes;
    if (bAlternate) modes += "\x1b[?1049h";
    modes += ModesOn();
    if (bAlternate) modes += "\x1b[0m\x1b[H\x1b[2J";
    WriteAll(modes);
    bResizePending = true;
    CheckSize();
    Present();
    return 0;
  }

  void PollInput() override {
    if (bShutDown || bSuspended) {
      usleep(2000);
      return;
    }
    CheckSize();
    Present();
    uint64_t now = MonotonicMilliseconds();
    int wait = iEmptyPolls > LongIdlePolls ? LongIdleWaitMs : iEmptyPolls > 0 ? IdleWaitMs : 0;
    int pending = dDecoder.MillisecondsUntilTimeout(now);
    if (pending >= 0 && pending < wait) wait = pending;
    pollfd fds[2] = {{iFd, POLLIN, 0}, {gResizePipe[0], POLLIN, 0}};
    int ready = poll(fds, gResizePipe[0] >= 0 ? 2 : 1, wait);
    std::vector<InputEvent> events;
    short revents = ready > 0 ? fds[0].revents : 0;
    if (revents & POLLIN) {
      char buffer[4096];
      ssize_t n = read(iFd, buffer, sizeof buffer);
      if (n > 0) {
        dDecoder.Feed(buffer, static_cast<size_t>(n), MonotonicMilliseconds(), events);
      } else if ((n == 0 && (revents & POLLHUP)) || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        TerminalLost();
      }
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
      TerminalLost();
    }
    dDecoder.Tick(MonotonicMilliseconds(), events);
    if (bTooSmall) {
      // Keys still count; the mouse has nothing to point at.
      std::vector<InputEvent> keys;
      for (const InputEvent& e : events) {
        if (e.eKind == InputEvent::Key) keys.push_back(e);
      }
      events.swap(keys);
    }
    for (const InputEvent& e : events) InputPush(e);
    iEmptyPolls = events.empty() ? iEmptyPolls + 1 : 0;
  }

  void Busy() override {
    if (bShutDown || bSuspended) return;
    if (MonotonicMilliseconds() - iLastPresentMs < static_cast<uint64_t>(PresentIntervalMs)) return;
    CheckSize();
    Present();
  }

  void Present() override {
    if (bShutDown || bSuspended) return;
    iLastPresentMs = MonotonicMilliseconds();
    if (bTooSmall) return;
    // Nothing to do when video memory and the cursor are as last shown.
    uint8_t mode = PeekByte(BdaVideoMode);
    const uint8_t* cells = PcPointer(LinearAddress(mode == 7 ? MonoVideoSegment : ColourVideoSegment, 0), sizeof aShown);
    uint64_t cursor = PeekWord(BdaCursorShape) | static_cast<uint64_t>(PeekWord(BdaCursorPositions)) << 16 |
                      static_cast<uint64_t>(mode) << 32;
    if (bShownValid && cells != nullptr && cursor == iShownCursor && std::memcmp(cells, aShown, sizeof aShown) == 0) return;
    ScreenFrame frame;
    CaptureVideoMemory(frame);
    WriteAll(wWriter.Render(frame));
    if (cells != nullptr) std::memcpy(aShown, cells, sizeof aShown);
    iShownCursor = cursor;
    bShownValid = true;
  }

  void Bell() override {
    if (!bShutDown && !bSuspended) WriteAll("\a");
  }

  void Shutdown() override {
    if (bShutDown) return;
    bShutDown = true;
    WriteAll(std::string(gRestoreBytes, gRestoreLength));
    tcsetattr(iFd, TCSAFLUSH, &tSaved);
    gSignalTty = -1;
  }

  void Suspend() {
    if (bShutDown || bSuspended) return;
    Present();
    WriteAll(ModesOff());
    tcsetattr(iFd, TCSADRAIN, &tSaved);
    bSuspended = true;
  }

  void Resume() {
    if (bShutDown || !bSuspended) return;
    tcsetattr(iFd, TCSAFLUSH, &tRaw);
    WriteAll(ModesOn());
    bSuspended = false;
    dDecoder.Reset();
    Invalidate();
    bResizePending = true;
    CheckSize();
    Present();
  }

  // The bytes that put the terminal back; computed once, written by
  // Shutdown and by the signal handlers.
  std::string RestoreBytes() const {
    std::string s = ModesOff();
    if (bAlternate) s += "\x1b[?1049l";
    return s;
  }

 private:
  // The terminal's contents are unknown: the next present sends everything.
  void Invalidate() {
    wWriter.Invalidate();
    bShownValid = false;
  }

  std::string ModesOn() const {
    // No automatic margins (the last cell never scrolls), cursor hidden until
    // the first picture places it, mouse button and drag reports (SGR form),
    // bracketed paste.
    return "\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
  }

  std::string ModesOff() const {
    std::string s = "\x1b[0m\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?7h";
    if (dDescription.eCursor == CursorShapeControl::Dec) s += "\x1b[0 q";
    if (dDescription.eCursor == CursorShapeControl::LinuxConsole) s += "\x1b[?0c";
    s += "\x1b[?25h";
    return s;
  }

  void CaptureVideoMemory(ScreenFrame& frame) const {
    uint8_t mode = PeekByte(BdaVideoMode);
    frame.bMonochromeAdapter = mode == 7;
    uint32_t base = LinearAddress(mode == 7 ? MonoVideoSegment : ColourVideoSegment, 0);
    const uint8_t* cells = PcPointer(base, ScreenRows * ScreenColumns * 2);
    for (int r = 0; r < ScreenRows; ++r) {
      for (int c = 0; c < ScreenColumns; ++c) {
        int i = (r * ScreenColumns + c) * 2;
        frame.aCharacters[r][c] = cells != nullptr ? cells[i] : ' ';
        frame.aAttributes[r][c] = cells != nullptr ? cells[i + 1] : 0x07;
      }
    }
    uint8_t start = PeekByte(BdaCursorShape + 1);
    uint8_t end = PeekByte(BdaCursorShape);
    int cellLines = mode == 7 ? 14 : 8;
    frame.iCursorColumn = PeekByte(BdaCursorPositions);
    frame.iCursorRow = PeekByte(BdaCursorPositions + 1);
    frame.bCursorVisible = (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F);
    frame.bCursorBlock = (end & 0x1F) - (start & 0x1F) + 1 >= cellLines / 2;
  }

  void WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(iFd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p = {iFd, POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        return;  // the terminal is gone; nothing more can be shown
      }
    }
  }

  // Notes a resize (the handler's byte in the pipe) and fits the picture to
  // the new size: a clear screen and a full repaint, or a message when the
  // terminal is now too small for 80 x 25.
  void CheckSize() {
    if (gResizePipe[0] >= 0) {
      char drain[64];
      while (read(gResizePipe[0], drain, sizeof drain) > 0) bResizePending = true;
    }
    if (!bResizePending) return;
    bResizePending = false;
    winsize size {};
    int rows = ScreenRows, columns = ScreenColumns;
    if (ioctl(iFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      columns = size.ws_col;
    }
    bool tooSmall = rows < ScreenRows || columns < ScreenColumns;
    if (tooSmall) {
      ShowTooSmall(rows, columns);
    } else if (bTooSmall || rows != iRows || columns != iColumns) {
      // Enter cleared the screen (or keeps what another program drew).
      if (!bFirstSize) WriteAll("\x1b[0m\x1b[H\x1b[2J");
      Invalidate();
    }
    bFirstSize = false;
    bTooSmall = tooSmall;
    iRows = rows;
    iColumns = columns;
  }

  void ShowTooSmall(int rows, int columns) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "This program needs a terminal of at least 80 x 25 characters; this one is %d x %d. "
                  "Please make the window larger.",
                  columns, rows);
    std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    // Word-wrapped to the width, one line per row (automatic margins are off).
    std::string line;
    int row = 1;
    auto flush = [&]() {
      if (row > rows) return;
      char move[24];
      std::snprintf(move, sizeof move, "\x1b[%d;1H", row++);
      out += move;
      out += line;
      line.clear();
    };
    const char* p = text;
    while (*p != 0) {
      const char* space = std::strchr(p, ' ');
      std::string word = space != nullptr ? std::string(p, space) : std::string(p);
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > columns) flush();
      if (!line.empty()) line += ' ';
      line += word.substr(0, static_cast<size_t>(columns));
      p = space != nullptr ? space + 1 : p + std::strlen(p);
    }
    if (!line.empty()) flush();
    WriteAll(out);
    Invalidate();
  }

  [[noreturn]] void TerminalLost() {
    std::fprintf(stderr, "terminal: the terminal went away\n");
    bShutDown = true;
    gSignalTty = -1;
    ProcessExit(1);
  }

  int iFd;
  termios tSaved;
  termios tRaw {};
  TerminalDescription dDescription;
  bool bAlternate;
  TerminalWriter wWriter;
  InputDecoder dDecoder;
  bool bShutDown = false;
  bool bSuspended = false;
  bool bResizePending = true;
  bool bTooSmall = false;
  bool bFirstSize = true;
  int iRows = 0, iColumns = 0;
  int iEmptyPolls = 0;
  uint64_t iLastPresentMs = 0;
  // What the last present showed, to skip the work when nothing changed.
  uint8_t aShown[ScreenRows * ScreenColumns * 2] = {};
  uint64_t iShownCursor = 0;
  bool bShownValid = false;
};

TerminalBackEnd* gTerminal = nullptr;
struct sigaction gPreviousActions[SignalCount];
struct sigaction gPreviousResize;

// A program that returns from main instead of calling ProcessExit still
// leaves its last picture and a working terminal.
void ShutdownAtExit() {
  if (gTerminal == nullptr) return;
  gTerminal->Present();
  gTerminal->Shutdown();
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = RestoreFromSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int i = 0; i < SignalCount; ++i) {
    // A signal the parent told us to ignore stays ignored.
    sigaction(HandledSignals[i], nullptr, &gPreviousActions[i]);
    if (gPreviousActions[i].sa_handler == SIG_IGN) continue;
    sigaction(HandledSignals[i], &action, nullptr);
  }
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &gPreviousResize);
}

}  // namespace

int StartTerminalDisplay(const TerminalDisplayOptions& options, std::string& errorOut) {
  if (gTerminal != nullptr) {
    errorOut = "the terminal display is already running";
    return 1;
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    errorOut = std::string("no terminal to show the screen on (/dev/tty: ") + std::strerror(errno) +
               "); run it in a terminal, or set MOX4_DISPLAY=headless with a key script in MOX4_KEYS";
    return 1;
  }
  termios saved {};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    errorOut = std::string("/dev/tty is not a usable terminal: ") + std::strerror(errno);
    close(fd);
    return 1;
  }
  TerminalDescription description = DescribeTerminal(std::getenv("TERM"), std::getenv("NO_COLOR"), std::getenv("COLORTERM"));
  auto* terminal = new TerminalBackEnd(fd, saved, description, options.bAlternateScreen);

  // Everything the signal handlers touch is ready before they are installed.
  std::string restore = terminal->RestoreBytes();
  gRestoreLength = restore.size() < sizeof gRestoreBytes ? restore.size() : sizeof gRestoreBytes;
  std::memcpy(gRestoreBytes, restore.data(), gRestoreLength);
  gSignalTermios = saved;
  if (gResizePipe[0] < 0 && pipe2(gResizePipe, O_NONBLOCK | O_CLOEXEC) != 0) gResizePipe[0] = gResizePipe[1] = -1;
  gSignalTty = fd;
  InstallSignalHandlers();
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(ShutdownAtExit);
    atExitRegistered = true;
  }
  gTerminal = terminal;
  SetDisplayBackEnd(terminal);
  if (terminal->Enter(errorOut) != 0) {
    terminal->Shutdown();
    SetDisplayBackEnd(nullptr);
    gTerminal = nullptr;
    return 1;
  }
  return 0;
}

bool TerminalDisplayActive() { return gTerminal != nullptr && &Display() == gTerminal; }

bool TerminalIsMonochrome() { return gTerminal != nullptr && gTerminal->Monochrome(); }

void SuspendTerminalForChild() {
  if (gTerminal != nullptr) gTerminal->Suspend();
}

void ResumeTerminalAfterChild() {
  if (gTerminal != nullptr) gTerminal->Resume();
}
