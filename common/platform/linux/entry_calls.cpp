#include "common/platform/linux/entry_calls.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/platform/linux/errno_codes.h"

namespace platform::linux_host {

namespace {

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

// getxattrat, where the kernel has it (Linux 6.13): an attribute read relative to a directory
// descriptor with one call and no path to resolve.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr long kGetXattrAt = 464;
#else
constexpr long kGetXattrAt = -1;
#endif
// Shared by the readings made ahead of a walk.
std::atomic<bool> haveGetXattrAt = kGetXattrAt >= 0;

}  // namespace

int DirectoryFd(const EntryName& entry) { return entry.directory == kNoDirectory ? AT_FDCWD : entry.directory; }

bool StatxEntry(const EntryName& entry, bool follow, struct statx& facts) {
  constexpr unsigned kWanted =
      STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MNT_ID;
  // An empty name is the open directory itself.
  const bool itself = entry.name.empty() && entry.directory != kNoDirectory;
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT | (itself ? AT_EMPTY_PATH : 0);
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
  if ((facts.stx_attributes_mask & kUnchangeable) != kUnchangeable)
    result.immutability = Immutability::NotKnown;
  else
    result.immutability =
        (facts.stx_attributes & kUnchangeable) != 0 ? Immutability::Unchangeable : Immutability::Changeable;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool ProcMissing() {
  static const bool missing = access("/proc/self/fd", F_OK) != 0;
  return missing;
}

PinnedEntry::PinnedEntry(const EntryName& entry) : entry_(entry) {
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
    error_ = kFileNotFound;
  }
}

PinnedEntry::~PinnedEntry() {
  if (fd_ >= 0) close(fd_);
}

int PinnedEntry::Error() const { return error_; }

int PinnedEntry::Errno() const { return errno_; }

int PinnedEntry::Fd() const { return fd_; }

std::string PinnedEntry::Path() const { return DescriptorPath(fd_); }

bool PinnedEntry::ChangeMode(uint32_t mode) const {
  if (!ProcMissing()) return chmod(Path().c_str(), mode) == 0;
  if (!Unsupported(kFchmodat2) && syscall(kFchmodat2, fd_, "", mode, AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOSYS) return false;
  // A kernel without fchmodat2: through a descriptor of the file itself, as the attribute calls.
  const int fd = OpenItself();
  const bool changed = fd >= 0 && fchmod(fd, mode) == 0;
  return Closed(fd, changed);
}

bool PinnedEntry::SetAttribute(const std::string& name, const std::string& value) const {
  if (!ProcMissing()) return setxattr(Path().c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
  const int fd = OpenItself();
  const bool set = fd >= 0 && fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
  return Closed(fd, set);
}

ssize_t PinnedEntry::GetAttribute(const char* name, char* buffer, size_t size) const {
  if (!ProcMissing()) return getxattr(Path().c_str(), name, buffer, size);
  if (!S_ISREG(facts_.st_mode) && !S_ISDIR(facts_.st_mode)) {
    errno = ENODATA;
    return -1;
  }
  const int fd = OpenItself();
  const ssize_t got = fd >= 0 ? fgetxattr(fd, name, buffer, size) : -1;
  return Closed(fd, got >= 0) ? got : -1;
}

bool PinnedEntry::RemoveAttribute(const std::string& name) const {
  if (!ProcMissing()) return removexattr(Path().c_str(), name.c_str()) == 0;
  const int fd = OpenItself();
  const bool removed = fd >= 0 && fremovexattr(fd, name.c_str()) == 0;
  return Closed(fd, removed);
}

bool PinnedEntry::Unsupported(long call) {
  if (call >= 0) return false;
  errno = ENOSYS;
  return true;
}

int PinnedEntry::OpenItself() const {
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

bool PinnedEntry::Closed(int fd, bool done) {
  const int error = errno;
  if (fd >= 0) close(fd);
  errno = error;
  return done;
}

bool NeedsPin(const EntryName& entry) { return entry.directory != kNoDirectory || entry.inode != 0; }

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

}  // namespace platform::linux_host
