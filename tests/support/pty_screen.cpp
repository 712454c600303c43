#include "support/pty_screen.h"

#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

namespace test_support {

namespace {

long long NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The only terminal property the tests look at is the cursor's visibility; user points at the flag.
int SetTerminalProperty(VTermProp property, VTermValue* value, void* user) {
  if (property == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

void AppendUtf8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int ColourIndex(const VTermColor& colour, bool isDefault) {
  if (isDefault) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

const VTermScreenCallbacks ScreenCallbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = SetTerminalProperty;
  return callbacks;
}();

}  // namespace

PtySession::PtySession() = default;

PtySession::~PtySession() {
  if (child_ > 0 && !exited_) {
    kill(-child_, SIGKILL);
    kill(child_, SIGKILL);
    ReapChild(true);
  }
  if (master_ >= 0) close(master_);
  if (terminal_ != nullptr) vterm_free(terminal_);
}

bool PtySession::Start(const std::string& program, const PtyOptions& options) {
  columns_ = options.columns;
  rows_ = options.rows;
  deadline_ = NowMilliseconds() + options.timeoutMilliseconds;
  fakedClock_ = options.frozenClock.has_value();

  terminal_ = vterm_new(rows_, columns_);
  vterm_set_utf8(terminal_, 1);
  screen_ = vterm_obtain_screen(terminal_);
  vterm_screen_set_callbacks(screen_, &ScreenCallbacks, &cursorVisible_);
  vterm_screen_reset(screen_, 1);
  // The shell has left the cursor at the start of the bottom row; this goes to the emulator only.
  const std::string bottomLeft = "\x1b[" + std::to_string(rows_) + ";1H";
  vterm_input_write(terminal_, bottomLeft.data(), bottomLeft.size());
  vterm_input_write(terminal_, options.oldText.data(), options.oldText.size());

  std::vector<std::pair<std::string, std::string>> environment = options.environment;
  const std::vector<std::string>& unset = options.unsetEnvironment;
  if (std::none_of(environment.begin(), environment.end(), [](const auto& entry) { return entry.first == "TERM"; }) &&
      std::find(unset.begin(), unset.end(), "TERM") == unset.end()) {
    environment.insert(environment.begin(), {"TERM", "xterm-256color"});
  }
  PreparedProgram prepared =
      PrepareProgram(program, options.arguments, environment, options.unsetEnvironment, options.frozenClock);

  int outputFile = -1;
  if (!options.standardOutputPath.empty()) {
    outputFile = open(options.standardOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (outputFile < 0) {
      ADD_FAILURE() << "open " << options.standardOutputPath << ": " << strerror(errno);
      return false;
    }
  }
  int execPipe[2];
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    if (outputFile >= 0) close(outputFile);
    return false;
  }

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  PrepareForFork(prepared);
  pid_t child = forkpty(&master_, nullptr, nullptr, &size);
  if (child < 0) {
    ADD_FAILURE() << "forkpty: " << strerror(errno);
    close(execPipe[0]);
    close(execPipe[1]);
    if (outputFile >= 0) close(outputFile);
    return false;
  }
  if (child == 0) ExecuteInChild(prepared, {-1, outputFile, -1}, options.workingDirectory, execPipe[1]);
  child_ = child;
  close(execPipe[1]);
  if (outputFile >= 0) close(outputFile);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  int execError = 0;
  bool started = read(execPipe[0], &execError, sizeof execError) != static_cast<ssize_t>(sizeof execError);
  close(execPipe[0]);
  if (!started) ADD_FAILURE() << "cannot start " << prepared.path << ": " << strerror(execError);
  return started;
}

void PtySession::SendKeys(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && master_ >= 0) {
    ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      // The terminal's input queue is full: let the program read while its output is taken in.
      ReadOnce(10);
    } else if (written < 0 && errno != EINTR) {
      ADD_FAILURE() << "writing keys to the terminal: " << strerror(errno);
      return;
    }
  }
}

bool PtySession::ReadOnce(int milliseconds) {
  if (drained_) return false;
  if (NowMilliseconds() > deadline_ && !exited_) {
    ADD_FAILURE() << "the program in the terminal ran past its time limit; killed. Screen:\n" << ScreenText();
    kill(-child_, SIGKILL);
    kill(child_, SIGKILL);
    deadline_ = std::numeric_limits<long long>::max();
  }
  pollfd descriptor{master_, POLLIN, 0};
  int ready = poll(&descriptor, 1, std::max(milliseconds, 0));
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[65536];
  ssize_t got = read(master_, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (got <= 0) {
    // EIO: every writer of the terminal has closed it, so all the output has been read.
    drained_ = true;
    return false;
  }
  rawOutput_.append(buffer, static_cast<size_t>(got));
  vterm_input_write(terminal_, buffer, static_cast<size_t>(got));
  // Answers to the program's queries (cursor position, device attributes) go back as a terminal sends them.
  char reply[4096];
  while (size_t length = vterm_output_read(terminal_, reply, sizeof reply)) {
    if (write(master_, reply, length) < 0) break;
  }
  return true;
}

void PtySession::ReapChild(bool wait) {
  if (child_ <= 0 || exited_) return;
  if (waitpid(child_, &status_, wait ? 0 : WNOHANG) != child_) return;
  exited_ = true;
  if (fakedClock_) RemoveClockLeftovers(child_);
}

void PtySession::SendSignal(int number) {
  if (child_ > 0) kill(-child_, number);
}

bool PtySession::WaitForStop(int timeoutMilliseconds) {
  const long long end = NowMilliseconds() + timeoutMilliseconds;
  for (;;) {
    int status = 0;
    if (waitpid(child_, &status, WUNTRACED | WNOHANG) == child_) {
      if (WIFSTOPPED(status)) return true;
      exited_ = true;
      status_ = status;
      return false;
    }
    const long long now = NowMilliseconds();
    if (now >= end) return false;
    ReadOnce(static_cast<int>(std::min<long long>(end - now, 10)));
  }
}

void PtySession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(terminal_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

bool PtySession::LineModeIsCanonical() const {
  termios modes{};
  return tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
}

void PtySession::Pump(int milliseconds) {
  const long long end = NowMilliseconds() + milliseconds;
  for (long long now = NowMilliseconds(); now < end; now = NowMilliseconds()) {
    if (!ReadOnce(static_cast<int>(end - now))) break;
  }
  if (drained_) ReapChild(false);
}

bool PtySession::WaitUntil(const std::function<bool()>& holds, int timeoutMilliseconds) {
  const long long end = NowMilliseconds() + timeoutMilliseconds;
  while (!holds()) {
    const long long now = NowMilliseconds();
    if (now >= end || !ReadOnce(static_cast<int>(std::min<long long>(end - now, 50)))) return holds();
  }
  return true;
}

bool PtySession::WaitForText(const std::string& text, int timeoutMilliseconds) {
  return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, timeoutMilliseconds);
}

bool PtySession::WaitForExit(int timeoutMilliseconds) {
  const long long end = NowMilliseconds() + timeoutMilliseconds;
  while (!drained_) {
    const long long now = NowMilliseconds();
    if (now >= end) return false;
    ReadOnce(static_cast<int>(std::min<long long>(end - now, 50)));
  }
  // The output has ended; the exit itself follows at once, unless a child of the program holds the terminal.
  while (!exited_) {
    ReapChild(false);
    if (exited_) break;
    if (NowMilliseconds() >= end) return false;
    usleep(1000);
  }
  return true;
}

int PtySession::ExitCode() const {
  if (!exited_ || WIFSIGNALED(status_)) return -1;
  return WEXITSTATUS(status_);
}

int PtySession::Signal() const {
  if (!exited_ || !WIFSIGNALED(status_)) return 0;
  return WTERMSIG(status_);
}

std::string PtySession::Row(int row) const {
  std::string text;
  if (screen_ == nullptr || row < 1 || row > rows_) return text;
  for (int column = 0; column < columns_;) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    if (cell.chars[0] == 0) {
      text += ' ';
    } else if (cell.chars[0] != static_cast<uint32_t>(-1)) {
      for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index] != 0; ++index) {
        AppendUtf8(text, cell.chars[index]);
      }
    }
    column += std::max<int>(cell.width, 1);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += Row(row);
  }
  return text;
}

char32_t PtySession::CharAt(int column, int row) const {
  if (screen_ == nullptr) return U' ';
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

CellAttributes PtySession::AttributesAt(int column, int row) const {
  CellAttributes attributes;
  if (screen_ == nullptr) return attributes;
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  attributes.bold = cell.attrs.bold != 0;
  attributes.underline = cell.attrs.underline != 0;
  attributes.blink = cell.attrs.blink != 0;
  attributes.reverse = cell.attrs.reverse != 0;
  attributes.foreground = ColourIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  attributes.background = ColourIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  return attributes;
}

int PtySession::CursorColumn() const {
  if (terminal_ == nullptr) return 0;
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
  return position.col + 1;
}

int PtySession::CursorRow() const {
  if (terminal_ == nullptr) return 0;
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
  return position.row + 1;
}

SecondTerminal::SecondTerminal() {
  char name[256];
  if (openpty(&master_, &terminal_, name, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << strerror(errno);
    return;
  }
  name_ = name;
  termios modes{};
  tcgetattr(terminal_, &modes);
  cfmakeraw(&modes);
  tcsetattr(terminal_, TCSANOW, &modes);
}

SecondTerminal::~SecondTerminal() {
  if (terminal_ >= 0) close(terminal_);
  if (master_ >= 0) close(master_);
}

std::string SecondTerminal::TakeOutput() {
  std::string received;
  char buffer[4096];
  for (pollfd waiting{master_, POLLIN, 0}; master_ >= 0 && poll(&waiting, 1, 0) > 0;) {
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

}  // namespace test_support
