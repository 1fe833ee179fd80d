// Drives a program in a real terminal for tests: a tmux server of its own
// (tmux -L <unique name>, no user configuration) with one window of the
// given size running one command. Works with standard input closed.
//
//   if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
//   TmuxSession tmux("exec ./prog", {"MOX4_DISPLAY=terminal"});
//   ASSERT_TRUE(tmux.WaitForText("ready"));
//   tmux.SendKeys({"F1", "C-b"});
//   std::string screen = tmux.Capture();
//   int status = -1;
//   ASSERT_TRUE(tmux.WaitForExit(&status));
//
// The pane stays after its command ends (remain-on-exit), so the last screen
// and the exit status can be read. The destructor kills the server.
#pragma once

#include <string>
#include <vector>

class TmuxSession {
 public:
  // True when a tmux program can be run.
  static bool Available();

  // Starts the server and runs command through /bin/sh in an 80 x 25 (or
  // columns x rows) window; environment entries are NAME=value. TERM in the
  // window is term; the locale is C.UTF-8 unless environment sets LC_ALL,
  // LC_CTYPE or LANG.
  explicit TmuxSession(const std::string& command, const std::vector<std::string>& environment = {},
                       int columns = 80, int rows = 25, const std::string& term = "xterm-256color");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // True when the server and the window came up.
  bool Started() const { return bStarted; }

  // tmux send-keys with key names (Enter, F1, S-F1, C-Left, M-q, BTab, ...).
  void SendKeys(const std::vector<std::string>& keys);
  // Text sent as it is (send-keys -l); may hold escape sequences.
  void SendText(const std::string& text);
  // A left (button 0) or right (button 2) click on a screen cell, sent as the
  // SGR mouse report a terminal makes (press, then release).
  void Click(int row, int column, int button = 0);

  // The window's text, one line per row (trailing blanks kept); with
  // attributes the lines hold the escape sequences of tmux's capture -e.
  std::string Capture(bool attributes = false);
  // One row of Capture().
  std::string Row(int row);
  // Waits until the screen shows text; false after timeoutMs (scaled).
  bool WaitForText(const std::string& text, int timeoutMs = 10000);
  // Waits until the command has ended; its exit status (or 128 + signal).
  // The window's command runs under a small shell that notes the status.
  bool WaitForExit(int* status, int timeoutMs = 10000);
  // Sends key until the command has ended (a program that drops keys typed
  // before it is ready for them, and shows nothing when it is, gets one
  // again until it takes it); false when it has not ended after timeoutMs.
  bool KeyUntilExit(const std::string& key, int* status, int timeoutMs = 10000);
  // A timeout for waits on the programs under test: the sanitizer build
  // runs them several times slower, so it waits that much longer.
  static int Scaled(int timeoutMs);
  // A tmux format of the pane (display-message -p), e.g. "#{cursor_flag}".
  std::string Format(const std::string& format);
  // Waits until Format(format) is value; false after timeoutMs (scaled).
  bool WaitForFormat(const std::string& format, const std::string& value, int timeoutMs = 10000);
  // The process id of the window's first process (the shell around the
  // command; a program started with "exec" in a shell line of its own is not
  // it: use RunThenShell and ShownPid to signal a program).
  int PanePid();
  // Resizes the window.
  void Resize(int columns, int rows);

  // A command for the window that runs program (a shell command line with no
  // single quote) in the background of a shell, shows "pid N" and, when it
  // has ended, "ended STATUS" (128 + signal for a signal), then keeps the
  // terminal for typing (cat), so a test can see how the program left it.
  static std::string RunThenShell(const std::string& program);
  // The N of "pid N" shown by RunThenShell's shell (also if the program's
  // picture covers it); 0 when none is shown.
  int ShownPid();
  // After RunThenShell's program ended: waits for "ended STATUS" and checks
  // that the terminal was put back: cursor visible, normal screen, mouse
  // reports off, and typed text echoed. Reports failures through gtest.
  void ExpectTerminalPutBack(int status);

  // Runs one tmux command on this server; its standard output.
  std::string Tmux(const std::vector<std::string>& arguments, int* exitStatus = nullptr);

 private:
  std::string sSocket;
  std::string sConfig;
  std::string sStatusFile;
  bool bStarted = false;
};
