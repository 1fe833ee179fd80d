#include "platform/display/terminal/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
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
constexpr int IdleWaitMs = 5;          // a wait of the program for input
constexpr int LongIdleWaitMs = 20;     // ... when nothing came for a good while (input still wakes it at once)
constexpr uint64_t LongIdleMs = 250;
constexpr int HandledSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int SignalCount = sizeof(HandledSignals) / sizeof(HandledSignals[0]);

// Bytes prepared for a signal handler to write.
struct SignalBytes {
  char aBytes[256];
  size_t iLength = 0;
  void Set(const std::string& s) {
    iLength = s.size() < sizeof aBytes ? s.size() : sizeof aBytes;
    std::memcpy(aBytes, s.data(), iLength);
  }
};

// What the signal handlers use: plain data, prepared before any handler can run.
int gSignalTty = -1;
termios gSignalTermios {};     // the terminal as we found it
termios gSignalRawTermios {};  // ... and as the display runs it
SignalBytes gRestoreBytes;     // put the terminal back
SignalBytes gEnterBytes;       // set it up again (alternate screen, modes, a clear screen)
SignalBytes gLeaveAlternate;   // while a child runs on the terminal: only the screens change
SignalBytes gEnterAlternate;
int gResizePipe[2] = {-1, -1};
// Job control: the terminal was given back on a stop (the display then
// neither reads nor draws), the terminal was set up again and everything
// must be repainted, a child runs on the terminal (its process id), and
// the terminal is handed to it.
volatile sig_atomic_t gStopped = 0;
volatile sig_atomic_t gRepaintAll = 0;
volatile sig_atomic_t gChildPid = 0;
volatile sig_atomic_t gHandedToChild = 0;
volatile sig_atomic_t gStopCount = 0;
volatile sig_atomic_t gContinued = 0;  // a continue came since the last stop began
struct sigaction gStopAction;

void WriteFromSignal(const SignalBytes& bytes) {
  size_t done = 0;
  while (done < bytes.iLength) {
    ssize_t n = write(gSignalTty, bytes.aBytes + done, bytes.iLength - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

void WakePoll() {
  if (gResizePipe[1] >= 0) {
    char c = 1;
    ssize_t ignored = write(gResizePipe[1], &c, 1);
    (void)ignored;
  }
}

void RestoreFromSignal(int signal) {
  int saved = errno;
  if (gSignalTty >= 0) {
    WriteFromSignal(gRestoreBytes);
    tcsetattr(gSignalTty, TCSAFLUSH, &gSignalTermios);
  }
  errno = saved;
  // The handler was installed to run once: the default action follows.
  raise(signal);
}

// SIGTSTP: give the terminal back as we found it (and stop a child that
// runs on it), stop, and carry on once continued; SIGCONT sets it up again.
void StopFromSignal(int) {
  int saved = errno;
  gStopCount = gStopCount + 1;
  gContinued = 0;
  if (gChildPid > 0) kill(static_cast<pid_t>(gChildPid), SIGTSTP);
  if (gSignalTty >= 0 && !gStopped) {
    if (gHandedToChild) {
      WriteFromSignal(gLeaveAlternate);
    } else {
      WriteFromSignal(gRestoreBytes);
      tcsetattr(gSignalTty, TCSADRAIN, &gSignalTermios);
    }
  }
  gStopped = 1;
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  // Giving the terminal back can take long (a parent that stopped first
  // hands the terminal to the shell, and setting it up waits for the
  // foreground), and a continue may come at any moment: then there is no
  // stop after all. A stop raised after a continue would discard it and
  // leave us stopped for good, so the continue handler runs from here on
  // (the terminal is no longer touched here) and notes it came; the stop,
  // raised while still blocked, merges with one that came meanwhile (one
  // stop, not two), and a continue that comes after it discards it.
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGTSTP);
  sigaddset(&both, SIGCONT);
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  sigprocmask(SIG_UNBLOCK, &cont, nullptr);
  if (!gContinued) raise(SIGTSTP);
  if (gContinued) {
    // Continued before the stop took effect: ignoring the pending stop
    // discards it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, nullptr);
  } else {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
  }
  sigprocmask(SIG_BLOCK, &both, nullptr);  // as it was in the handler
  sigaction(SIGTSTP, &gStopAction, nullptr);
  errno = saved;
}

void ContinueFromSignal(int) {
  int saved = errno;
  gContinued = 1;
  // In the background the terminal is not ours to set: that waits for the
  // continue that comes with the foreground.
  if (gSignalTty >= 0 && tcgetpgrp(gSignalTty) == getpgrp()) {
    if (gHandedToChild) {
      if (gStopped) WriteFromSignal(gEnterAlternate);
      // The child repaints after the screen is back.
      if (gChildPid > 0) kill(static_cast<pid_t>(gChildPid), SIGCONT);
    } else {
      tcsetattr(gSignalTty, TCSAFLUSH, &gSignalRawTermios);
      WriteFromSignal(gEnterBytes);
      gRepaintAll = 1;
    }
    gStopped = 0;
    WakePoll();
  }
  errno = saved;
}

void NoteResize(int) {
  int saved = errno;
  WakePoll();
  errno = saved;
}

class TerminalBackEnd final : public DisplayBackEnd {
 public:
  TerminalBackEnd(int fd, const termios& saved, const TerminalDescription& description, bool alternateScreen,
                  bool mouse, bool utf8)
      : iFd(fd), tSaved(saved), dDescription(description),
        bAlternate(alternateScreen && !description.sEnterAlternate.empty()),
        bPictureStays(alternateScreen && description.sEnterAlternate.empty()), bMouse(mouse && description.bMouse),
        wWriter(description.eDepth, description.eCursor) {
    if (!utf8) wWriter.UseNarrowGlyphs(description.sLineDrawingPairs, description.sLineDrawingOn, description.sLineDrawingOff);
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
  const termios& RawModes() const { return tRaw; }

  // Raw mode and the terminal's modes; the first picture goes out at once.
  int Enter(std::string& error) {
    if (tcsetattr(iFd, TCSAFLUSH, &tRaw) != 0) {
      error = std::string("cannot set up the terminal: ") + std::strerror(errno);
      return 1;
    }
    WriteAll(EnterBytes());
    bResizePending = true;
    CheckSize();
    Present();
    iLastInputMs = MonotonicMilliseconds();
    return 0;
  }

  void PollInput() override { ReadInput(false); }
  void Wait() override { ReadInput(true); }

  // Presents, then reads what the terminal sent; a wait of the program
  // gives the processor away until input comes or a few milliseconds pass.
  void ReadInput(bool waiting) {
    if (bShutDown || bSuspended || gStopped) {
      if (waiting) usleep(2000);
      return;
    }
    CheckSize();
    Present();
    uint64_t now = MonotonicMilliseconds();
    int wait = !waiting ? 0 : now - iLastInputMs > LongIdleMs ? LongIdleWaitMs : IdleWaitMs;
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
    // While the notice hides the screen, nothing may act on it: keys,
    // clicks and pasted text are dropped.
    if (bTooSmall) events.clear();
    for (const InputEvent& e : events) InputPush(e);
    if (!events.empty()) iLastInputMs = MonotonicMilliseconds();
  }

  void Busy() override {
    if (bShutDown || bSuspended || gStopped) return;
    if (MonotonicMilliseconds() - iLastPresentMs < static_cast<uint64_t>(PresentIntervalMs)) return;
    CheckSize();
    Present();
  }

  void Present() override {
    if (bShutDown || bSuspended || gStopped) return;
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
    if (!bShutDown && !bSuspended && !gStopped) WriteAll("\a");
  }

  void Shutdown() override {
    if (bShutDown) return;
    bShutDown = true;
    WriteAll(std::string(gRestoreBytes.aBytes, gRestoreBytes.iLength));
    tcsetattr(iFd, TCSAFLUSH, &tSaved);
    gSignalTty = -1;
  }

  void Suspend() {
    if (bShutDown || bSuspended) return;
    Present();
    WriteAll(ModesOff());
    tcsetattr(iFd, TCSADRAIN, &tSaved);
    bSuspended = true;
    gHandedToChild = 1;
  }

  void Resume() {
    if (bShutDown || !bSuspended) return;
    gHandedToChild = 0;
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
    if (bAlternate) s += dDescription.sLeaveAlternate;
    // A terminal without an alternate screen keeps the picture: the shell
    // goes on below it.
    if (bPictureStays) s += "\x1b[25;1H\r\n";
    return s;
  }

  // The bytes that set the terminal up: the alternate screen, cleared, and
  // the modes.
  std::string EnterBytes() const {
    std::string s;
    if (bAlternate) s += dDescription.sEnterAlternate;
    s += ModesOn();
    if (bAlternate) s += "\x1b[0m\x1b[H\x1b[2J";
    return s;
  }

  std::string AlternateScreen(bool on) const {
    if (!bAlternate) return "";
    return on ? dDescription.sEnterAlternate : dDescription.sLeaveAlternate;
  }

 private:
  // The terminal's contents are unknown: the next present sends everything.
  void Invalidate() {
    wWriter.Invalidate();
    bShownValid = false;
  }

  std::string ModesOn() const {
    // No automatic margins (the last cell never scrolls), cursor hidden until
    // the first picture places it, mouse button and drag reports (SGR form)
    // when there is a mouse, bracketed paste where the terminal has it.
    std::string s = "\x1b[?7l\x1b[?25l";
    if (bMouse) s += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    if (dDescription.bBracketedPaste) s += "\x1b[?2004h";
    return s;
  }

  std::string ModesOff() const {
    std::string s = "\x1b[0m" + dDescription.sLineDrawingOff;
    if (dDescription.bBracketedPaste) s += "\x1b[?2004l";
    if (bMouse) s += "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
    s += "\x1b[?7h";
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
    if (gRepaintAll) {
      // Set up again after a stop: the screen shows whatever the shell left.
      gRepaintAll = 0;
      dDecoder.Reset();
      if (!bAlternate) WriteAll("\x1b[0m\x1b[H\x1b[2J");
      Invalidate();
      bResizePending = true;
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
  bool bPictureStays;  // an alternate screen was asked for, and the terminal has none
  bool bMouse;
  TerminalWriter wWriter;
  InputDecoder dDecoder;
  bool bShutDown = false;
  bool bSuspended = false;
  bool bResizePending = true;
  bool bTooSmall = false;
  bool bFirstSize = true;
  int iRows = 0, iColumns = 0;
  uint64_t iLastInputMs = 0;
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
  // Stop and continue never interrupt each other's handler: each waits for
  // the other to finish.
  auto restarting = [](void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    sigaddset(&a.sa_mask, SIGTSTP);
    sigaddset(&a.sa_mask, SIGCONT);
    a.sa_flags = SA_RESTART;
    return a;
  };
  struct sigaction resize = restarting(NoteResize);
  sigaction(SIGWINCH, &resize, &gPreviousResize);
  // Job control, unless our parent told us to ignore stops.
  struct sigaction previous {};
  sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) {
    gStopAction = restarting(StopFromSignal);
    sigaction(SIGTSTP, &gStopAction, nullptr);
  }
  struct sigaction resume = restarting(ContinueFromSignal);
  sigaction(SIGCONT, &resume, nullptr);
}

// Whether the locale's character set is UTF-8 (LC_ALL, LC_CTYPE, LANG). The
// program's own locale is left as it was.
bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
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
  const char* term = std::getenv("TERM");
  TerminalDescription description = DescribeTerminal(term, std::getenv("NO_COLOR"), std::getenv("COLORTERM"));
  if (!description.bCursorAddressing) {
    errorOut = std::string("the terminal type ") + (term != nullptr ? term : "") +
               " cannot place the cursor (its description has no cursor addressing); "
               "run it in a terminal that can, such as xterm or the Linux console";
    close(fd);
    return 2;
  }
  auto* terminal = new TerminalBackEnd(fd, saved, description, options.bAlternateScreen, options.bMouse, LocaleIsUtf8());

  // Everything the signal handlers touch is ready before they are installed.
  gRestoreBytes.Set(terminal->RestoreBytes());
  gEnterBytes.Set(terminal->EnterBytes());
  gLeaveAlternate.Set(terminal->AlternateScreen(false));
  gEnterAlternate.Set(terminal->AlternateScreen(true));
  gSignalTermios = saved;
  gSignalRawTermios = terminal->RawModes();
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

void SetTerminalChild(int pid) { gChildPid = pid; }

void StopWithChild() {
  if (gTerminal != nullptr) raise(SIGTSTP);
}

unsigned TerminalStopCount() { return static_cast<unsigned>(gStopCount); }
