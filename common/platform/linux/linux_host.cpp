// The Linux host: the controlling terminal (or standard error) as the console, fd 1 as standard
// output, POSIX files, and the DOS attributes kept as permission bits and an extended attribute.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "common/platform/block_cache.h"
#include "common/platform/linux/linux_host.h"
#include "common/platform/linux/terminfo.h"

namespace platform {

using posix::EntryFacts;
using posix::EntryName;
using posix::HostHandle;
using posix::kEndOfKeyInput;
using posix::kNoKeyByte;

namespace {

// errno of a failed call as the DOS error code; writing picks the code of an unknown failure.
int DosError(int error, const std::string& path, bool writing) {
  switch (error) {
    case 0: return 0;
    case ENOENT: {
      const size_t slash = path.find_last_of('/');
      const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      struct stat facts {};
      return stat(parent.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EROFS: return 150;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    default: return writing ? 101 : 100;
  }
}

// Reads until count bytes or the end, at offset, or at the file's position when offset is negative.
// The buffer holds count bytes: the fortified reads then check that none goes past it.
#if __has_cpp_attribute(gnu::access)
#define DOSUTILS_FILLS_COUNT_BYTES [[gnu::access(write_only, 3, 4)]]
#else
#define DOSUTILS_FILLS_COUNT_BYTES
#endif
DOSUTILS_FILLS_COUNT_BYTES int64_t ReadAll(int fd, int64_t offset, void* buffer, int64_t count, int& error) {
  int64_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    const auto wanted = static_cast<size_t>(count - total);
    const ssize_t got = offset < 0 ? read(fd, bytes + total, wanted) : pread(fd, bytes + total, wanted, offset + total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // A read that fails after the open succeeded is a read error whatever errno says, since a file
      // system may give any (sysfs gives ENOENT); only a bad handle is its own code.
      error = errno == EBADF ? 6 : 100;
      return -1;
    }
    if (got == 0) break;
    total += got;
  }
  error = 0;
  return total;
}

// The terminal state to put back at exit and on a fatal signal; plain data for the signal handler.
int terminalFd = -1;
bool terminalRaw = false;
struct termios savedTerminal {};
struct termios rawTerminal {};
volatile sig_atomic_t terminalTouched = 0;
// A terminal that is sent plain text never gets an escape sequence, not even the one that puts it back.
volatile sig_atomic_t terminalPlain = 0;
// Set by the handlers, taken by TakeConsoleChanges.
volatile sig_atomic_t consoleResumed = 0;
volatile sig_atomic_t consoleResized = 0;
struct sigaction stopAction {};

void PutTerminalBack() {
  if (terminalFd < 0) return;
  if (terminalRaw) tcsetattr(terminalFd, TCSADRAIN, &savedTerminal);
  terminalRaw = false;
}

// From a signal handler: the terminal's mode, a visible cursor and the default colours, as the
// program found them.
void PutTerminalBackFromHandler() {
  if (terminalFd >= 0) {
    if (terminalRaw) tcsetattr(terminalFd, TCSADRAIN, &savedTerminal);
    if (terminalTouched && !terminalPlain) {
      static const char reset[] = "\x1b[?25h\x1b[0m";
      ssize_t ignored = write(terminalFd, reset, sizeof reset - 1);
      (void)ignored;
    }
  }
}

void OnFatalSignal(int number) {
  PutTerminalBackFromHandler();
  // Nothing is left to do if these fail: the program ends as the signal would have ended it anyway.
  (void)signal(number, SIG_DFL);
  (void)raise(number);
}

// Ctrl-Z: the terminal is put back as the shell expects it and the program stops; once continued, it
// takes the keyboard's mode again, and the console is redrawn (TakeConsoleChanges).
void OnStopSignal(int number) {
  const int savedErrno = errno;
  const bool wasRaw = terminalRaw;
  PutTerminalBackFromHandler();
  // A handler has no one to tell of a failure here: the stop or the mode is then simply not had.
  (void)signal(number, SIG_DFL);
  sigset_t stop;
  (void)sigemptyset(&stop);
  (void)sigaddset(&stop, number);
  (void)sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  (void)raise(number);
  // Continued (fg).
  (void)sigprocmask(SIG_BLOCK, &stop, nullptr);
  (void)sigaction(number, &stopAction, nullptr);
  if (wasRaw) (void)tcsetattr(terminalFd, TCSADRAIN, &rawTerminal);
  consoleResumed = 1;
  errno = savedErrno;
}

// Continued after any stop: what the shell wrote meanwhile may cover the program's rows.
void OnContinueSignal(int /*number*/) { consoleResumed = 1; }

void OnResizeSignal(int /*number*/) { consoleResized = 1; }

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

// A standard handle closed at start is opened on /dev/null the way that makes its use fail (0 for
// writing, 1 and 2 for reading), so that no file opened later takes its number and its data.
void OpenClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// The errno of a call made relative to an open directory as the DOS error code: the directory is
// there, so a missing entry is a missing file.
int DosErrorAt(int error, bool writing) { return error == ENOENT ? 2 : DosError(error, "", writing); }

// The errno of a change made relative to an open directory or through a pinned entry as the DOS
// error code; a call that this system has no way to make (no /proc, an older kernel) is refused.
int PinnedCallError(int error) { return error == ENOSYS ? 5 : DosErrorAt(error, true); }

int DirectoryFd(const EntryName& entry) { return entry.directory == kNoDirectory ? AT_FDCWD : entry.directory; }

bool StatxEntry(const EntryName& entry, bool follow, struct statx& facts) {
  constexpr unsigned kWanted =
      STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MNT_ID;
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
  return statx(DirectoryFd(entry), entry.name.c_str(), flags, kWanted, &facts) == 0;
}

void FillFacts(EntryFacts& result, const struct statx& facts) {
  result.isDirectory = S_ISDIR(facts.stx_mode);
  result.isSpecial = !S_ISREG(facts.stx_mode) && !S_ISDIR(facts.stx_mode) && !S_ISLNK(facts.stx_mode);
  result.mode = facts.stx_mode & 07777;
  result.size = static_cast<int64_t>(facts.stx_size);
  result.owner = facts.stx_uid;
  result.group = facts.stx_gid;
  result.links = facts.stx_nlink;
  result.device = (static_cast<uint64_t>(facts.stx_dev_major) << 32) | facts.stx_dev_minor;
  result.inode = facts.stx_ino;
  result.mountKnown = (facts.stx_mask & STATX_MNT_ID) != 0;
  result.mount = result.mountKnown ? facts.stx_mnt_id : 0;
  constexpr uint64_t kUnchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  result.unchangeable = (facts.stx_attributes_mask & kUnchangeable) == kUnchangeable
                            ? (facts.stx_attributes & kUnchangeable ? 1 : 0)
                            : -1;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether /proc is missing (not mounted, or hidden): a path through /proc/self/fd then names nothing,
// and the calls made through it are made on the descriptor itself.
bool ProcMissing() {
  static const bool missing = access("/proc/self/fd", F_OK) != 0;
  return missing;
}

// fchmodat2 (Linux 6.6), which changes the mode of a file given by a descriptor opened with O_PATH
// (AT_EMPTY_PATH).
#if defined(__x86_64__) || defined(__aarch64__)
constexpr long kFchmodat2 = 452;
#else
constexpr long kFchmodat2 = -1;
#endif

// The arguments of the *xattrat calls.
struct XattrArguments {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

// A descriptor of exactly the entry a walk looked up (O_PATH: it reads nothing and opens no FIFO or
// device), so that a change through it can never reach a file swapped in under the same name.
class PinnedEntry {
 public:
  explicit PinnedEntry(const EntryName& entry) : entry_(entry) {
    fd_ = openat(DirectoryFd(entry), entry.name.c_str(), O_PATH | O_CLOEXEC | (entry.followLink ? 0 : O_NOFOLLOW));
    if (fd_ < 0) {
      errno_ = errno;
      error_ = DosErrorAt(errno, true);
      return;
    }
    struct stat facts {};
    if (fstat(fd_, &facts) != 0) {
      errno_ = errno;
      error_ = DosErrorAt(errno, true);
      return;
    }
    facts_ = facts;
    if (entry.inode != 0 && (facts.st_ino != entry.inode || ((static_cast<uint64_t>(major(facts.st_dev)) << 32) |
                                                             minor(facts.st_dev)) != entry.device)) {
      // Another file has taken the name since it was looked up: the one that was is not there.
      errno_ = ENOENT;
      error_ = 2;
    }
  }
  ~PinnedEntry() {
    if (fd_ >= 0) close(fd_);
  }
  PinnedEntry(const PinnedEntry&) = delete;
  PinnedEntry& operator=(const PinnedEntry&) = delete;

  int Error() const { return error_; }
  int Errno() const { return errno_; }
  int Fd() const { return fd_; }
  // A path that names the pinned file itself, for the calls that take no O_PATH descriptor.
  std::string Path() const { return DescriptorPath(fd_); }

  // The pinned file's mode, value or removed value changed through its path in /proc or, without
  // /proc, through a descriptor of the file itself; false with errno set (ENOSYS: no way is there).
  bool ChangeMode(uint32_t mode) const {
    if (!ProcMissing()) return chmod(Path().c_str(), mode) == 0;
    return !Unsupported(kFchmodat2) && syscall(kFchmodat2, fd_, "", mode, AT_EMPTY_PATH) == 0;
  }
  bool SetAttribute(const std::string& name, const std::string& value) const {
    if (!ProcMissing()) return setxattr(Path().c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
    const int fd = OpenItself();
    const bool set = fd >= 0 && fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
    return Closed(fd, set);
  }
  // The pinned file's value read through its path in /proc or, without /proc, through a descriptor of
  // the file itself: a FIFO, socket, device or link itself holds no user attribute.
  ssize_t GetAttribute(const char* name, char* buffer, size_t size) const {
    if (!ProcMissing()) return getxattr(Path().c_str(), name, buffer, size);
    if (!S_ISREG(facts_.st_mode) && !S_ISDIR(facts_.st_mode)) {
      errno = ENODATA;
      return -1;
    }
    const int fd = OpenItself();
    const ssize_t got = fd >= 0 ? fgetxattr(fd, name, buffer, size) : -1;
    return Closed(fd, got >= 0) ? got : -1;
  }
  bool RemoveAttribute(const std::string& name) const {
    if (!ProcMissing()) return removexattr(Path().c_str(), name.c_str()) == 0;
    const int fd = OpenItself();
    const bool removed = fd >= 0 && fremovexattr(fd, name.c_str()) == 0;
    return Closed(fd, removed);
  }

 private:
  // True (failed, errno ENOSYS) where the call is not known here at all.
  static bool Unsupported(long call) {
    if (call >= 0) return false;
    errno = ENOSYS;
    return true;
  }
  // The extended attribute calls take no O_PATH descriptor: without /proc, the pinned file is opened
  // for reading by its name again, only where it is a regular file or a directory (never a FIFO or a
  // device), and used only where it is still the pinned one. -1 with errno set otherwise.
  int OpenItself() const {
    if (!S_ISREG(facts_.st_mode) && !S_ISDIR(facts_.st_mode)) {
      errno = ENOSYS;
      return -1;
    }
    const int fd = openat(DirectoryFd(entry_), entry_.name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (entry_.followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && opened.st_ino == facts_.st_ino && opened.st_dev == facts_.st_dev) return fd;
    close(fd);
    errno = ENOENT;  // another file has taken the name
    return -1;
  }
  // done, with the descriptor closed and errno kept.
  static bool Closed(int fd, bool done) {
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    return done;
  }
  const EntryName& entry_;
  struct stat facts_ {};
  int fd_ = -1;
  int error_ = 0;
  int errno_ = 0;
};

// An entry given by a path alone is changed through the path; one of a walk, through a pin.
bool NeedsPin(const EntryName& entry) { return entry.directory != kNoDirectory || entry.inode != 0; }

// Without /proc: the chain of links followed one by one, each read relative to the directory the
// one before it named; the last component of the first name that is no link.
std::string TargetNameByLinks(const EntryName& entry) {
  constexpr int kMostLinks = 40;  // as the kernel follows
  std::string path = entry.name;
  for (int link = 0; link <= kMostLinks; ++link) {
    char buffer[4096];
    const ssize_t size = readlinkat(DirectoryFd(entry), path.c_str(), buffer, sizeof buffer);
    if (size < 0) return errno == EINVAL ? path.substr(path.find_last_of('/') + 1) : std::string();
    const std::string held(buffer, static_cast<size_t>(size));
    if (held.empty()) return {};
    // A relative target is relative to the directory of the link that holds it.
    if (held[0] == '/') {
      path = held;
    } else {
      path.resize(path.find_last_of('/') + 1);
      path += held;
    }
  }
  return {};
}

// The last component of what a symbolic link finally points to; empty when it cannot be told.
std::string TargetName(const EntryName& entry) {
  if (ProcMissing()) return TargetNameByLinks(entry);
  EntryName target = entry;
  target.followLink = true;
  target.inode = 0;
  PinnedEntry pinned(target);
  if (pinned.Error() != 0) return {};
  char buffer[4096];
  const ssize_t size = readlink(pinned.Path().c_str(), buffer, sizeof buffer);
  if (size <= 0) return {};
  const std::string whole(buffer, static_cast<size_t>(size));
  return whole.substr(whole.find_last_of('/') + 1);
}

// getxattrat, where the kernel has it (Linux 6.13): an attribute read relative to a directory
// descriptor with one call and no path to resolve.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr long kGetXattrAt = 464;
#else
constexpr long kGetXattrAt = -1;
#endif
bool haveGetXattrAt = kGetXattrAt >= 0;

ssize_t GetAttributeAt(const EntryName& entry, const char* name, char* buffer, size_t size) {
  if (entry.directory == kNoDirectory)
    return entry.followLink ? getxattr(entry.name.c_str(), name, buffer, size)
                            : lgetxattr(entry.name.c_str(), name, buffer, size);
  const auto byPath = [&]() -> ssize_t {
    // Without /proc, through a descriptor of the entry.
    if (ProcMissing()) {
      PinnedEntry pinned(entry);
      if (pinned.Error() == 0) return pinned.GetAttribute(name, buffer, size);
      errno = pinned.Errno();
      return -1;
    }
    const std::string path = DescriptorPath(entry.directory) + "/" + entry.name;
    return entry.followLink ? getxattr(path.c_str(), name, buffer, size) : lgetxattr(path.c_str(), name, buffer, size);
  };
  if (!haveGetXattrAt) return byPath();
  XattrArguments arguments{reinterpret_cast<uintptr_t>(buffer), static_cast<uint32_t>(size), 0};
  const long got = syscall(kGetXattrAt, entry.directory, entry.name.c_str(), entry.followLink ? 0 : AT_SYMLINK_NOFOLLOW,
                           name, &arguments, sizeof arguments);
  if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return got;
  // An older kernel has no getxattrat (ENOSYS); a seccomp filter that does not know it refuses it
  // (EPERM, which reading a user attribute never gives): the path through /proc serves instead.
  const int refusal = errno;
  const ssize_t again = byPath();
  if (refusal == ENOSYS || again >= 0 || errno != EPERM) haveGetXattrAt = false;
  return again;
}

class LinuxSystem final : public posix::SystemCalls {
 public:
  LinuxSystem(int argc, char** argv) {
    OpenClosedStandardHandles();
    // A write past the file size limit then fails with EFBIG and is reported, instead of killing.
    (void)signal(SIGXFSZ, SIG_IGN);  // It cannot fail for a valid signal number.
    for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
    terminalFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // A signal the program was started with ignored (nohup, a background job) stays ignored.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
      struct sigaction inherited {};
      if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN && number != SIGPIPE) continue;
      sigaction(number, &action, nullptr);
    }
    if (terminalFd >= 0) {
      stopAction.sa_handler = OnStopSignal;
      sigemptyset(&stopAction.sa_mask);
      struct sigaction inherited {};
      if (sigaction(SIGTSTP, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
        sigaction(SIGTSTP, &stopAction, nullptr);
      struct sigaction watch {};
      sigemptyset(&watch.sa_mask);
      watch.sa_flags = SA_RESTART;
      watch.sa_handler = OnContinueSignal;
      sigaction(SIGCONT, &watch, nullptr);
      watch.sa_handler = OnResizeSignal;
      sigaction(SIGWINCH, &watch, nullptr);
    }
    FindFacts();
  }

  ConsoleFacts Console() override { return facts_; }

  ConsoleChanges TakeConsoleChanges() override {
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

  bool WriteConsole(std::string_view bytes) override {
    if (terminalFd >= 0) terminalTouched = 1;
    return WriteAll(terminalFd >= 0 ? terminalFd : 2, bytes.data(), bytes.size());
  }

  bool WriteStandardOutput(std::string_view bytes) override { return WriteAll(1, bytes.data(), bytes.size()); }

  int ReadKeyByte(int timeoutMilliseconds) override {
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

  int KeyBytesWaiting() override {
    int count = 0;
    return ioctl(terminalFd >= 0 ? terminalFd : 0, FIONREAD, &count) == 0 ? count : -1;
  }

  void Sound(int hertz) override {
    if (terminalFd < 0) return;
    if (facts_.isMachineDisplay && ioctl(terminalFd, KIOCSOUND, hertz > 0 ? 1193180 / hertz : 0) == 0) return;
    if (hertz > 0) WriteConsole("\a");
  }

  void Sleep(int milliseconds) override {
    struct timespec rest {
      milliseconds / 1000, (milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }

  ClockReading ReadClock() override {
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

  const std::vector<std::string>& Arguments() override { return arguments_; }

  [[noreturn]] void Exit(int code) override {
    PutTerminalBack();
    _exit(code);
  }

  EntryFacts Inspect(const EntryName& entry) override {
    EntryFacts result;
    struct statx own {};
    if (!StatxEntry(entry, false, own)) {
      // A directory that may be read but not searched lists names that cannot be looked up.
      if (errno != ENOENT && errno != ENOTDIR) result.lookupError = DosErrorAt(errno, false);
      return result;
    }
    result.exists = true;
    if (S_ISLNK(own.stx_mode) && entry.followLink) {
      result.isSymbolicLink = true;
      struct statx target {};
      if (!StatxEntry(entry, true, target)) {
        result.isDangling = true;
        result.mode = own.stx_mode & 07777;
        return result;
      }
      FillFacts(result, target);
      result.targetName = TargetName(entry);
      return result;
    }
    result.isSymbolicLink = S_ISLNK(own.stx_mode);
    FillFacts(result, own);
    return result;
  }

  HostResult<std::vector<std::string>> ListDirectory(const std::string& path) override {
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return HostFailure<std::vector<std::string>>(DosError(errno, path, false), 3);
    HostResult<std::vector<std::string>> result;
    std::vector<std::string>& names = result.value;
    errno = 0;
    while (struct dirent* entry = readdir(directory)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
    }
    const int readError = errno;
    closedir(directory);
    if (readError != 0) return HostFailure<std::vector<std::string>>(DosError(readError, path, false), 100);
    return result;
  }

  HostResult<DirectoryHandle> OpenDirectory(const EntryName& entry) override {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (entry.followLink ? 0 : O_NOFOLLOW);
    int fd = openat(DirectoryFd(entry), entry.name.c_str(), flags);
    // Each level of a walk holds its directory open: a deep tree may need more than the soft limit.
    if (fd < 0 && errno == EMFILE && RaiseDescriptorLimit()) fd = openat(DirectoryFd(entry), entry.name.c_str(), flags);
    // A directory that may be searched but not read still serves to look up names in it.
    if (fd < 0 && errno == EACCES) fd = openat(DirectoryFd(entry), entry.name.c_str(), (flags & ~O_RDONLY) | O_PATH);
    if (fd < 0)
      return HostFailure<DirectoryHandle>(
          entry.directory == kNoDirectory ? DosError(errno, entry.name, false) : DosErrorAt(errno, false), 3);
    // Only the directory that was looked up: another one moved in under its name, or a level that a
    // walk comes back to through ".." after its directory was moved elsewhere, is not it.
    struct stat facts {};
    if (entry.inode != 0 &&
        (fstat(fd, &facts) != 0 || facts.st_ino != entry.inode ||
         ((static_cast<uint64_t>(major(facts.st_dev)) << 32) | minor(facts.st_dev)) != entry.device)) {
      close(fd);
      return HostFailure<DirectoryHandle>(3, 3);
    }
    return {fd};
  }

  bool MayFollowLink(DirectoryHandle directory, const std::string& name) override {
    struct stat folder {
    }, link{};
    if (fstat(directory, &folder) != 0) return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    if (fstatat(directory, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return !S_ISLNK(link.st_mode) || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
  }

  HostResult<std::vector<DirectoryEntry>> ReadDirectory(DirectoryHandle directory) override {
    HostResult<std::vector<DirectoryEntry>> result;
    std::vector<DirectoryEntry>& entries = result.value;
    alignas(8) char buffer[32768];
    for (;;) {
      const long got = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Opened only for looking names up: the directory may not be read.
      if (got < 0 && errno == EBADF && (fcntl(directory, F_GETFL) & O_PATH) != 0)
        return HostFailure<std::vector<DirectoryEntry>>(5, 5);
      // What was read before a failure is still given, with the failure.
      if (got < 0) {
        result.error = DosErrorAt(errno, false);
        return result;
      }
      if (got == 0) break;
      for (long at = 0; at < got;) {
        struct Record {
          uint64_t inode;
          int64_t offset;
          unsigned short length;
          unsigned char type;
          char name[1];
        };
        const auto* record = reinterpret_cast<const Record*>(buffer + at);
        at += record->length;
        const char* name = record->name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        EntryType type = EntryType::Special;
        switch (record->type) {
          case DT_UNKNOWN: type = EntryType::Unknown; break;
          case DT_REG: type = EntryType::File; break;
          case DT_DIR: type = EntryType::Directory; break;
          case DT_LNK: type = EntryType::SymbolicLink; break;
        }
        entries.push_back({name, type});
      }
    }
    return result;
  }

  void CloseDirectory(DirectoryHandle directory) override {
    if (directory >= 0) close(directory);
  }

  std::string CurrentDirectory() override {
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      // A current directory that has been removed has no name to give.
      if (errno != ERANGE) return {};
      buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
  }

  HostResult<HostHandle> OpenFile(const std::string& path, bool forWriting, bool forReading) override {
    return Open(path, forWriting, forReading, false);
  }

  HostResult<HostHandle> OpenRegularFile(const std::string& path, bool forWriting, bool forReading) override {
    return Open(path, forWriting, forReading, true);
  }

  // A FIFO without a writer would hold the open until one comes: the open never waits, and what it
  // opened reads and writes as usual after it.
  HostResult<HostHandle> Open(const std::string& path, bool forWriting, bool forReading, bool onlyRegular) {
    const int access = forWriting && forReading ? O_RDWR : forWriting ? O_WRONLY : O_RDONLY;
    int fd = open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    // A file that another program holds a lease on (a file server) is waited for as it always was; a
    // FIFO never gives this.
    if (fd < 0 && errno == EWOULDBLOCK) fd = open(path.c_str(), access | O_CLOEXEC);
    if (fd < 0) return HostFailure<HostHandle>(DosError(errno, path, false), 2);
    struct stat facts {};
    if (fstat(fd, &facts) != 0) {
      const int error = DosError(errno, path, false);
      close(fd);
      return HostFailure<HostHandle>(error, 100);
    }
    if (S_ISDIR(facts.st_mode) || (onlyRegular && !S_ISREG(facts.st_mode))) {
      close(fd);
      return HostFailure<HostHandle>(5, 5);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int error = DosError(errno, path, false);
      close(fd);
      return HostFailure<HostHandle>(error, 100);
    }
    // Only a regular file that nothing here writes can be read through a cache.
    if (!forWriting && S_ISREG(facts.st_mode)) cachedFiles_.try_emplace(fd, fd);
    return {fd};
  }

  HostResult<HostHandle> CreateFile(const std::string& path, uint32_t mode) override {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return HostFailure<HostHandle>(DosError(errno, path, true), 101);
    return {fd};
  }

  HostResult<HostHandle> CreateNewFile(const std::string& path, uint32_t mode) override {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return HostFailure<HostHandle>(errno == EEXIST ? 80 : DosError(errno, path, true), 101);
    return {fd};
  }

  HostResult<int64_t> ReadFile(HostHandle file, void* buffer, int64_t count) override {
    int error = 0;
    int64_t got = 0;
    if (auto cached = cachedFiles_.find(file); cached != cachedFiles_.end()) {
      got = cached->second.cache.Read(cached->second.position, buffer, count, error);
      if (got > 0) cached->second.position += got;
    } else {
      got = ReadAll(file, -1, buffer, count, error);
    }
    if (got < 0) return HostFailure<int64_t>(error, 100);
    return {got};
  }

  HostResult<InPlaceBytes> ReadFileInPlace(HostHandle file, int64_t count) override {
    const auto cached = cachedFiles_.find(file);
    if (cached == cachedFiles_.end() || count > BlockCache::kLargestCachedRead) return {};
    int error = 0;
    int64_t got = 0;
    const uint8_t* bytes = cached->second.cache.ReadInPlace(cached->second.position, count, got, error);
    if (bytes == nullptr) return HostFailure<InPlaceBytes>(error, 100);
    cached->second.position += got;
    return {InPlaceBytes{bytes, got}};
  }

  HostResult<> WriteFile(HostHandle file, const void* buffer, int64_t count) override {
    if (WriteAll(file, buffer, static_cast<size_t>(count))) return {};
    return HostFailure(DosError(errno == 0 ? ENOSPC : errno, "", true), 101);
  }

  HostResult<> SeekFile(HostHandle file, int64_t position) override {
    if (auto cached = cachedFiles_.find(file); cached != cachedFiles_.end() && position >= 0) {
      cached->second.position = position;
      return {};
    }
    if (lseek(file, position, SEEK_SET) == position) return {};
    return HostFailure(DosError(errno, "", false), 100);
  }

  HostResult<int64_t> FileSize(HostHandle file) override {
    struct stat facts {};
    if (fstat(file, &facts) != 0) return HostFailure<int64_t>(DosError(errno, "", false), 100);
    return {facts.st_size};
  }

  HostResult<> CloseFile(HostHandle file) override {
    cachedFiles_.erase(file);
    if (close(file) == 0 || errno == EINTR) return {};
    return HostFailure(DosError(errno, "", true), 101);
  }

  HostResult<> RenameFile(const std::string& from, const std::string& to) override {
    if (rename(from.c_str(), to.c_str()) == 0) return {};
    return HostFailure(DosError(errno, to, true), 101);
  }

  HostResult<> RemoveFile(const std::string& path) override {
    if (unlink(path.c_str()) == 0) return {};
    return HostFailure(DosError(errno, path, true), 101);
  }

  std::string ReadLink(const std::string& path) override {
    char buffer[4096];
    const ssize_t size = readlink(path.c_str(), buffer, sizeof buffer);
    return size > 0 ? std::string(buffer, static_cast<size_t>(size)) : std::string();
  }

  HostResult<> ChangeOwner(HostHandle file, uint32_t owner, uint32_t group) override {
    if (fchown(file, owner, group) == 0) return {};
    return HostFailure(DosError(errno, "", true), 5);
  }

  HostResult<> SyncFile(HostHandle file) override {
    if (fsync(file) == 0) return {};
    return HostFailure(DosError(errno, "", true), 101);
  }

  HostResult<> SyncDirectory(const std::string& path) override {
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
    const int error = synced ? 0 : DosError(errno, path, true);
    if (fd >= 0) close(fd);
    if (synced) return {};
    return HostFailure(error, 101);
  }

  HostResult<> TruncateFile(HostHandle file, int64_t length) override {
    if (ftruncate(file, length) == 0) return {};
    return HostFailure(DosError(errno, "", true), 101);
  }

  HostResult<> ReserveFile(HostHandle file, int64_t length) override {
    // A write beyond the file size limit would stop part way.
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<uint64_t>(length) > limit.rlim_cur)
      return HostFailure(DosError(EFBIG, "", true), 101);
    if (fallocate(file, FALLOC_FL_KEEP_SIZE, 0, length) == 0 || errno == EOPNOTSUPP || errno == ENOSYS ||
        errno == EINVAL)
      return {};
    return HostFailure(DosError(errno, "", true), 101);
  }

  void HoldEndingSignals(bool hold) override {
    // Holds nest: an attribute change made inside a replacement lets nothing through before the
    // replacement is whole.
    if (hold) {
      if (signalHolds_++ > 0) return;
      sigset_t all;
      sigfillset(&all);
      // A fault is no signal that waits: held, it would end the program at once all the same.
      for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
      sigprocmask(SIG_BLOCK, &all, &signalsBefore_);  // a valid set: it cannot fail
    } else if (signalHolds_ > 0 && --signalHolds_ == 0) {
      // A signal held meanwhile is taken here: a fatal one ends the program at this point.
      sigprocmask(SIG_SETMASK, &signalsBefore_, nullptr);
    }
  }

  std::string RunOwnText() override {
    uint64_t random = 0;
    // Without random bytes the process number and the count of calls still keep the text this run's.
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) random = ++ownTexts_;
    std::string text = std::to_string(getpid()) + ".";
    for (int digit = 15; digit >= 0; --digit) text += "0123456789abcdef"[(random >> (4 * digit)) & 0xF];
    return text;
  }

  uint32_t EffectiveUser() override { return geteuid(); }

  HostResult<HostHandle> CreateUnnamedFile(const std::string& directory, uint32_t mode) override {
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
    if (fd < 0) return HostFailure<HostHandle>(DosError(errno, directory, true), 101);
    return {fd};
  }

  HostResult<> LinkFile(HostHandle file, const std::string& path) override {
    // Naming a descriptor directly needs a capability that only the superuser has; otherwise the
    // descriptor's entry in /proc names it.
    if (linkat(file, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return {};
    if (errno == ENOENT || errno == EPERM) {
      if (linkat(AT_FDCWD, DescriptorPath(file).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    }
    return HostFailure(errno == EEXIST ? 80 : DosError(errno, path, true), 101);
  }

  HostResult<> SyncFileSystem(HostHandle file) override {
    if (syncfs(file) == 0) return {};
    return HostFailure(DosError(errno, "", true), 101);
  }

  HostResult<> ChangeFileMode(HostHandle file, uint32_t mode) override {
    if (fchmod(file, mode) == 0) return {};
    return HostFailure(DosError(errno, "", true), 5);
  }

  HostResult<> WriteFileAttribute(HostHandle file, const std::string& name, const std::string& value) override {
    if (fsetxattr(file, name.c_str(), value.data(), value.size(), 0) == 0) return {};
    return HostFailure(errno == ENOTSUP ? 5 : DosErrorAt(errno, true), 5);
  }

  HostResult<> ChangeMode(const EntryName& entry, uint32_t mode) override {
    if (!NeedsPin(entry)) {
      if (fchmodat(AT_FDCWD, entry.name.c_str(), mode, 0) == 0) return {};
      return HostFailure(DosError(errno, entry.name, true), 5);
    }
    PinnedEntry pinned(entry);
    if (pinned.Error() != 0) return HostFailure(pinned.Error(), 5);
    if (!pinned.ChangeMode(mode)) return HostFailure(PinnedCallError(errno), 5);
    return {};
  }

  uint32_t FileCreationMask() override {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
  }

  HostResult<std::optional<std::string>> ReadExtendedAttribute(const EntryName& entry,
                                                               const std::string& name) override {
    char buffer[256];
    ssize_t got = GetAttributeAt(entry, name.c_str(), buffer, sizeof buffer);
    if (got >= 0) return {std::string(buffer, static_cast<size_t>(got))};
    // A longer value (Samba's with a name, or another program's) is read whole at the largest size
    // a value may have, in one call, so that it cannot grow between two.
    if (errno == ERANGE) {
      std::string value(XATTR_SIZE_MAX, '\0');
      got = GetAttributeAt(entry, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        return {std::move(value)};
      }
    }
    // Absent, or on a file system that keeps none: no value. A value the user may not read (EACCES)
    // is a failure, never "none".
    if (errno == ENODATA || errno == ENOTSUP) return {};
    return HostFailure<std::optional<std::string>>(DosErrorAt(errno, false), 5);
  }

  HostResult<std::vector<std::string>> ListExtendedAttributes(const std::string& path) override {
    std::string buffer(1024, '\0');
    for (;;) {
      const ssize_t got = listxattr(path.c_str(), buffer.data(), buffer.size());
      if (got < 0 && errno == ERANGE) {
        const ssize_t needed = listxattr(path.c_str(), nullptr, 0);
        if (needed >= 0) {
          buffer.resize(static_cast<size_t>(needed) + 1);
          continue;
        }
      }
      if (got < 0 && errno == ENOTSUP) return {};
      if (got < 0) return HostFailure<std::vector<std::string>>(DosError(errno, path, false), 5);
      HostResult<std::vector<std::string>> names;
      for (size_t at = 0; at < static_cast<size_t>(got);) {
        const size_t end = buffer.find('\0', at);
        names.value.push_back(buffer.substr(at, end - at));
        at = end + 1;
      }
      return names;
    }
  }

  HostResult<> WriteExtendedAttribute(const EntryName& entry, const std::string& name,
                                      const std::string& value) override {
    bool written = false;
    if (!NeedsPin(entry)) {
      written = (entry.followLink ? setxattr : lsetxattr)(entry.name.c_str(), name.c_str(), value.data(), value.size(),
                                                          0) == 0;
    } else {
      PinnedEntry pinned(entry);
      if (pinned.Error() != 0) return HostFailure(pinned.Error(), 5);
      written = pinned.SetAttribute(name, value);
    }
    if (written) return {};
    return HostFailure(errno == ENOTSUP ? 5 : PinnedCallError(errno), 5);
  }

  HostResult<> RemoveExtendedAttribute(const EntryName& entry, const std::string& name) override {
    bool removed = false;
    if (!NeedsPin(entry)) {
      removed = (entry.followLink ? removexattr : lremovexattr)(entry.name.c_str(), name.c_str()) == 0;
    } else {
      PinnedEntry pinned(entry);
      if (pinned.Error() != 0) return HostFailure(pinned.Error(), 5);
      removed = pinned.RemoveAttribute(name);
    }
    // A file system that keeps no values holds none to remove.
    if (removed || errno == ENODATA || errno == ENOTSUP) return {};
    return HostFailure(PinnedCallError(errno), 5);
  }

  HostResult<> ChangeWouldFail(const EntryName& entry, const EntryFacts& facts) override {
    const int error = ChangeFailure(entry, facts);
    if (error == 0) return {};
    return HostFailure(error, 5);
  }

  // The DOS error a change of the entry would get, or 0.
  int ChangeFailure(const EntryName& entry, const EntryFacts& facts) {
    // Called for every entry of a walk: the facts of its one statx answer the owner and, where the
    // file system tells, the immutable flags; a mount's read-only state is asked once per mount.
    if (!facts.exists) return entry.directory == kNoDirectory ? DosError(ENOENT, entry.name, true) : 2;
    static const uid_t user = geteuid();
    if (user != 0 && facts.owner != user) return 5;
    if (MountIsReadOnly(entry, facts)) return 150;
    if (facts.unchangeable >= 0) return facts.unchangeable ? 5 : 0;
    // The file system did not say (ramfs, older kernels): its flags are asked through a descriptor of
    // that very file, which is opened only when it is a regular file or a directory.
    if (facts.isSpecial) return 0;
    const int fd = openat(DirectoryFd(entry), entry.name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (entry.followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return 0;
    struct stat opened {};
    int flags = 0;
    const bool same = fstat(fd, &opened) == 0 && opened.st_ino == facts.inode && !S_ISFIFO(opened.st_mode) &&
                      !S_ISCHR(opened.st_mode) && !S_ISBLK(opened.st_mode) && !S_ISSOCK(opened.st_mode);
    const bool flagsRead = same && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    close(fd);
    return flagsRead && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) ? 5 : 0;
  }

 private:
  // Read-only is a property of the mount (a bind mount can be read-only over a writable one), so the
  // answer is kept per mount; without a mount id it is asked of the entry every time.
  bool MountIsReadOnly(const EntryName& entry, const EntryFacts& facts) {
    if (facts.mountKnown) {
      auto known = readOnlyMounts_.find(facts.mount);
      if (known != readOnlyMounts_.end()) return known->second;
    }
    EntryName file = entry;
    file.inode = 0;
    PinnedEntry pinned(file);
    struct statvfs medium {};
    const bool readOnly = pinned.Error() == 0 && fstatvfs(pinned.Fd(), &medium) == 0 && (medium.f_flag & ST_RDONLY);
    if (facts.mountKnown) readOnlyMounts_.emplace(facts.mount, readOnly);
    return readOnly;
  }

  static bool RaiseDescriptorLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }

  static bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t written = write(fd, bytes, size);
      if (written < 0 && errno == EINTR) continue;
      // A parent may have left the descriptor non-blocking: a full pipe or terminal is waited on.
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        struct pollfd room {
          fd, POLLOUT, 0
        };
        if (poll(&room, 1, -1) >= 0 || errno == EINTR) continue;
        return false;
      }
      if (written <= 0) {
        if (written == 0) errno = ENOSPC;
        return false;
      }
      bytes += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }

  static void EnterRawMode() {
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

  // The terminal's size into the facts; true when it changed.
  bool ReadTerminalSize() {
    struct winsize size {};
    if (ioctl(terminalFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    const bool changed = facts_.columns != size.ws_col || facts_.rows != size.ws_row;
    facts_.columns = size.ws_col;
    facts_.rows = size.ws_row;
    return changed;
  }

  void FindFacts() {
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

  std::vector<std::string> arguments_;
  ConsoleFacts facts_;
  std::map<uint64_t, bool> readOnlyMounts_;
  sigset_t signalsBefore_{};
  int signalHolds_ = 0;
  uint64_t ownTexts_ = 0;
  // Files open for reading only, read through a block cache at a position of their own.
  static_assert(BlockCache::kSlack >= kInPlaceSlack);
  struct CachedFile {
    explicit CachedFile(int fd) : cache(fd, ReadAll) {}
    BlockCache cache;
    int64_t position = 0;
  };
  std::map<int, CachedFile> cachedFiles_;
};

}  // namespace

std::unique_ptr<posix::SystemCalls> posix::MakeLinuxSystem(int argc, char** argv) {
  return std::make_unique<LinuxSystem>(argc, argv);
}

void StartHost(int argc, char** argv) {
  static LinuxSystem system(argc, argv);
  posix::UseSystem(system);
}

}  // namespace platform
