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
#include "common/platform/posix/terminfo.h"

namespace platform::linux_host {

namespace {

// The directories a terminal description is looked for in, as the terminal library searches them:
// TERMINFO, ~/.terminfo, then TERMINFO_DIRS (an empty entry standing for the system's own), or the
// system's own when it is not set.
std::vector<std::string> TerminfoDirectories() {
  static const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                                  "/usr/lib/terminfo"};
  std::vector<std::string> directories;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') directories.push_back(own);
  if (const char* home = std::getenv("HOME")) directories.push_back(std::string(home) + "/.terminfo");
  const char* list = std::getenv("TERMINFO_DIRS");
  if (list == nullptr) {
    directories.insert(directories.end(), system.begin(), system.end());
    return directories;
  }
  for (std::string_view rest = list;;) {
    const size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (entry.empty())
      directories.insert(directories.end(), system.begin(), system.end());
    else
      directories.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return directories;
}

// A compiled terminfo entry is never larger than this.
constexpr int64_t kTerminfoLimit = int64_t{32} * 1024;

// The compiled terminfo entry of a terminal type; nullopt when none is found. The description is
// outside input: only a regular file is read, opened without waiting (a FIFO there never blocks),
// and no more of it than an entry can hold; anything else found there gives no bytes.
std::optional<std::string> TerminfoEntry(const char* term) {
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr) return std::nullopt;
  for (const std::string& directory : TerminfoDirectories()) {
    const std::string path = directory + "/" + term[0] + "/" + term;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat facts {};
    std::string data;
    int error = 0;
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size <= kTerminfoLimit) {
      data.resize(kTerminfoLimit + 1);
      const int64_t got = ReadAll(fd, -1, data.data(), kTerminfoLimit + 1, error);
      data.resize(got > 0 && got <= kTerminfoLimit ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    return data;
  }
  return std::nullopt;
}

}  // namespace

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

bool LinuxSystem::WriteConsole(std::string_view bytes) {
  if (terminalFd >= 0) terminalTouched = 1;
  return WriteAll(terminalFd >= 0 ? terminalFd : 2, bytes.data(), bytes.size());
}

bool LinuxSystem::WriteStandardOutput(std::string_view bytes) { return WriteAll(1, bytes.data(), bytes.size()); }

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
  if (hertz > 0) WriteConsole("\a");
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
  const char* term = std::getenv("TERM");
  const std::optional<std::string> entry = TerminfoEntry(term);
  // A terminal that cannot move its cursor is sent plain lines; a type without any description
  // found is taken as the ANSI terminal nearly every terminal is.
  const bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
  facts_.plainText = dumb || (entry && TerminfoEntryIsPlain(*entry));
  terminalPlain = facts_.plainText ? 1 : 0;
  // The convention of NO_COLOR: set and not empty.
  const char* noColour = std::getenv("NO_COLOR");
  facts_.noColour = (noColour != nullptr && *noColour != '\0') || facts_.plainText;
  int colours = entry ? ColoursInTerminfoEntry(*entry) : -1;
  if (colours < 0) colours = facts_.isMachineDisplay ? 8 : 0;
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0))
    colours = std::max(colours, 1 << 24);
  facts_.colours = colours;
  // A descriptor opened on /dev/tty stats as /dev/tty itself, so device numbers prove nothing: fd 1 is
  // the console when it is a terminal whose session is this process's, its controlling terminal.
  const pid_t session = getsid(0);
  facts_.standardOutputIsConsole = isatty(1) && session > 0 && tcgetsid(1) == session;
}

}  // namespace platform::linux_host
