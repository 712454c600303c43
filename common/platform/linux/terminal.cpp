// The console, keyboard, speaker and clock of the Linux system calls: the controlling terminal,
// or standard error and standard input without one.
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/platform/linux/linux_system.h"
#include "common/platform/linux/signals.h"
#include "common/platform/posix/terminal_facts.h"

namespace platform::linux_host {

ConsoleFacts LinuxSystem::Console() { return facts_; }

ConsoleChanges LinuxSystem::TakeConsoleChanges() {
  ConsoleChanges changes;
  if (consoleResumed) {
    consoleResumed = 0;
    changes.resumed = true;
  }
  if (consoleResized) {
    consoleResized = 0;
    changes.resized = ReadTerminalSize();
  }
  return changes;
}

namespace {

// A failed write is the failure of a handle closed at start (EBADF: it is open for reading only), or
// else a write error, whatever the system said.
HostResult<> WrittenOrFailed(bool written) {
  if (written) return {};
  return HostErrorOr(errno == EBADF ? kInvalidHandle : kDiskWriteError, kDiskWriteError);
}

}  // namespace

HostResult<> LinuxSystem::WriteConsole(std::string_view bytes) {
  if (terminalFd >= 0) terminalTouched = 1;
  return WrittenOrFailed(WriteAll(terminalFd >= 0 ? terminalFd : 2, bytes.data(), bytes.size()));
}

HostResult<> LinuxSystem::WriteStandardOutput(std::string_view bytes) {
  return WrittenOrFailed(WriteAll(1, bytes.data(), bytes.size()));
}

int LinuxSystem::ReadKeyByte(int timeoutMilliseconds) {
  int fd = 0;
  if (terminalFd >= 0) {
    fd = terminalFd;
    EnterRawMode();
  }
  struct pollfd waiting {
    fd, POLLIN, 0
  };
  for (;;) {
    const int ready = poll(&waiting, 1, timeoutMilliseconds < 0 ? -1 : timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return kNoKeyByte;
    break;
  }
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return kNoKeyByte;
    return kEndOfKeyInput;
  }
}

int LinuxSystem::KeyBytesWaiting() {
  int count = 0;
  return ioctl(terminalFd >= 0 ? terminalFd : 0, FIONREAD, &count) == 0 ? count : -1;
}

void LinuxSystem::Sound(int hertz) {
  if (terminalFd < 0) return;
  if (facts_.isMachineDisplay && ioctl(terminalFd, KIOCSOUND, hertz > 0 ? 1193180 / hertz : 0) == 0) return;
  if (hertz > 0) (void)WriteConsole("\a");  // a bell that cannot be rung is no failure of the program
}

void LinuxSystem::Sleep(int milliseconds) {
  struct timespec rest {
    milliseconds / 1000, (milliseconds % 1000) * 1000000L
  };
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

ClockReading LinuxSystem::ReadClock() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  ClockReading r;
  r.year = static_cast<uint16_t>(local.tm_year + 1900);
  r.month = static_cast<uint8_t>(local.tm_mon + 1);
  r.day = static_cast<uint8_t>(local.tm_mday);
  r.dayOfWeek = static_cast<uint8_t>(local.tm_wday);
  r.hour = static_cast<uint8_t>(local.tm_hour);
  r.minute = static_cast<uint8_t>(local.tm_min);
  // A leap second (a right/ time zone) reads as the 59th: the DOS clock has no 60th second.
  r.second = static_cast<uint8_t>(std::min(local.tm_sec, 59));
  r.hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
  r.microseconds = static_cast<uint16_t>(now.tv_nsec % 10000000 / 1000);
  return r;
}

const std::vector<std::string>& LinuxSystem::Arguments() { return arguments_; }

void LinuxSystem::Exit(int code) {
  PutTerminalBack();
  _exit(code);
}

void LinuxSystem::EnterRawMode() {
  if (terminalRaw || terminalFd < 0) return;
  if (tcgetattr(terminalFd, &savedTerminal) != 0) return;
  struct termios raw = savedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  rawTerminal = raw;
  if (tcsetattr(terminalFd, TCSADRAIN, &raw) == 0) terminalRaw = true;
}

bool LinuxSystem::ReadTerminalSize() {
  struct winsize size {};
  if (ioctl(terminalFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  const bool changed = facts_.columns != size.ws_col || facts_.rows != size.ws_row;
  facts_.columns = size.ws_col;
  facts_.rows = size.ws_row;
  return changed;
}

void LinuxSystem::FindFacts() {
  // Standard output on any terminal, the console or another one, gets the console's rule for
  // characters; a file or a pipe gets the bytes as they are.
  facts_.standardOutputIsTerminal = isatty(1) != 0;
  facts_.isTerminal = terminalFd >= 0;
  if (!facts_.isTerminal) return;
  ReadTerminalSize();
  int keyboardType = 0;
  facts_.isMachineDisplay = ioctl(terminalFd, KDGKBTYPE, &keyboardType) == 0;
  posix::DecideTerminal(*this, facts_);
  terminalPlain = facts_.plainText ? 1 : 0;
  // A descriptor opened on /dev/tty stats as /dev/tty itself, so device numbers prove nothing: fd 1 is
  // the console when it is a terminal whose session is this process's, its controlling terminal.
  const pid_t session = getsid(0);
  facts_.standardOutputIsConsole = isatty(1) && session > 0 && tcgetsid(1) == session;
}

std::optional<std::string> LinuxSystem::EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace platform::linux_host
