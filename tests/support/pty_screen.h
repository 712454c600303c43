#pragma once

// Runs a program in a pseudo-terminal and reads the screen back through a
// terminal emulator (libvterm), for the end-to-end tests of the console.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace test_support {

struct PtyOptions {
  std::vector<std::string> arguments;
  int columns = 80, rows = 25;
  // Added to, or overriding, the test's environment; TERM is xterm-256color
  // unless given here. NO_COLOR and COLORTERM are removed as in RunProgram.
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> unsetEnvironment;  // Names removed, TERM among them if given here.
  std::optional<std::string> frozenClock;     // As in RunOptions.
  std::string workingDirectory;               // Empty: the test's own.
  std::string standardOutputPath;             // Empty: the terminal itself; else opened (created) for fd 1.
  // What the terminal shows before the program starts, as the shell left it: bytes written to the
  // emulator from the bottom left (old lines, a prompt, a "please wait ...\r").
  std::string oldText;
  // Limit on the whole session: past it, the program is killed and a test failure added.
  int timeoutMilliseconds = 20000;
};

// The attributes of one screen cell. A colour is its palette index, -1 for the
// terminal's default colour and -2 for a direct RGB colour.
struct CellAttributes {
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  int foreground = -1;
  int background = -1;
};

// One program in a terminal of a given size. The emulated cursor starts in
// column 1 of the bottom row, where a shell leaves it after the command line.
// Rows and columns are 1-based.
class PtySession {
 public:
  PtySession();
  ~PtySession();  // Kills the program's process group if it is still running.
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts the program (name resolved as in RunProgram); false, with a test failure, when it cannot.
  bool Start(const std::string& program, const PtyOptions& options);
  // Types the bytes into the terminal.
  void SendKeys(const std::string& bytes);
  // Reads output until the text is anywhere on the screen; false when the time passes or the program ends without it.
  bool WaitForText(const std::string& text, int timeoutMilliseconds);
  // Reads output until the program has ended and its output is drained; false when the time passes.
  bool WaitForExit(int timeoutMilliseconds);
  // Reads whatever arrives for this long.
  void Pump(int milliseconds);
  // Reads output until the condition holds on what was read; false when the time passes first.
  bool WaitUntil(const std::function<bool()>& holds, int timeoutMilliseconds);
  // Sends a signal to the program's process group.
  void SendSignal(int number);
  // Reads output until the program has stopped (Ctrl-Z); false when the time passes.
  bool WaitForStop(int timeoutMilliseconds);
  // Gives the terminal a new size, as a window that is resized does (the program gets SIGWINCH).
  void Resize(int columns, int rows);
  // The terminal's line discipline as the program left it: canonical input with echo, as a shell
  // expects it, or not.
  bool LineModeIsCanonical() const;

  bool Exited() const { return exited_; }
  int ExitCode() const;  // -1 when ended by a signal or still running.
  int Signal() const;    // 0 when exited normally or still running.

  // Every byte read from the terminal: the program's output and the terminal's echo of keys sent.
  std::string RawOutput() const { return rawOutput_; }
  std::string Row(int row) const;              // UTF-8, trailing blanks removed.
  std::string ScreenText() const;              // Every row, joined by '\n'.
  char32_t CharAt(int column, int row) const;  // A blank cell reads as a space.
  CellAttributes AttributesAt(int column, int row) const;
  // After a character in the last column the terminal holds a pending wrap: this reads as the last column.
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }

 private:
  // Reads once, waiting at most this long; false once the terminal has no writer left.
  bool ReadOnce(int milliseconds);
  void ReapChild(bool wait);

  VTerm* terminal_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int child_ = -1;
  int columns_ = 80, rows_ = 25;
  bool exited_ = false;
  int status_ = 0;
  bool drained_ = false;
  long long deadline_ = 0;  // Steady clock, milliseconds.
  bool cursorVisible_ = true;
  bool fakedClock_ = false;
  std::string rawOutput_;
};

// A pseudo-terminal that is no program's controlling terminal, in raw mode so that its output
// processing adds nothing: a program's standard output on another terminal is read back here.
class SecondTerminal {
 public:
  SecondTerminal();  // Adds a test failure when none can be made.
  ~SecondTerminal();
  SecondTerminal(const SecondTerminal&) = delete;
  SecondTerminal& operator=(const SecondTerminal&) = delete;

  // The terminal's path, for a program's standard output.
  const std::string& Name() const { return name_; }
  // What the terminal has received and not yet been read, without waiting for more.
  std::string TakeOutput();

 private:
  int master_ = -1;
  int terminal_ = -1;
  std::string name_;
};

}  // namespace test_support
