// The files, directories and attributes of the Linux system calls.
#include "common/platform/linux/linux_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform/linux/entry_calls.h"
#include "common/platform/linux/errno_codes.h"

namespace platform::linux_host {

EntryFacts LinuxSystem::Inspect(const EntryName& entry) {
  EntryFacts result;
  const bool walkEntry = entry.directory != kNoDirectory && !entry.name.empty() &&
                         (entry.listedType == EntryType::File || entry.listedType == EntryType::Directory);
  if (walkEntry) {
    // A walk that changed the entry it read last is likely to change this one too.
    const bool hold = lastReadChanged_;
    lastReadChanged_ = false;
    LetGoHeld();
    if (hold && InspectHeld(entry, result)) {
      const auto held = Learnt();
      lastRead_ = LastRead(result);
      return result;
    }
  }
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
  if (walkEntry) {
    const auto held = Learnt();
    lastRead_ = LastRead(result);
  }
  return result;
}

bool LinuxSystem::InspectHeld(const EntryName& entry, EntryFacts& facts) {
  // Never through a link (a name swapped for one since the listing is read the usual way), and only
  // what the listing calls a file or a directory, so that no FIFO or device is opened.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW |
                    (entry.listedType == EntryType::Directory ? O_DIRECTORY : 0);
  const int fd = openat(entry.directory, entry.name.c_str(), flags);
  if (fd < 0) return false;
  EntryName itself;
  itself.directory = fd;
  struct statx own {};
  if (!StatxEntry(itself, false, own) || !(S_ISREG(own.stx_mode) || S_ISDIR(own.stx_mode))) {
    close(fd);
    return false;
  }
  facts.exists = true;
  FillFacts(facts, own);
  held_ = {fd, facts.device, facts.inode};
  return true;
}

int LinuxSystem::HeldFd(const EntryName& entry) const {
  if (held_.fd < 0 || entry.inode == 0 || entry.inode != held_.inode || entry.device != held_.device) return -1;
  return held_.fd;
}

int LinuxSystem::ChangedHeldFd(const EntryName& entry) {
  if (entry.inode == 0) return -1;
  lastReadChanged_ = true;
  if (const int fd = HeldFd(entry); fd >= 0) return fd;
  // The walk's entry read last, not held: held now, where it is still the file that was read.
  if (entry.directory == kNoDirectory || !LastReadIs(entry) || lastRead_.isSpecial || lastRead_.isSymbolicLink)
    return -1;
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | (lastRead_.isDirectory ? O_DIRECTORY : 0);
  const int fd = openat(entry.directory, entry.name.c_str(), flags);
  if (fd < 0) return -1;
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_ino != entry.inode ||
      ((static_cast<uint64_t>(major(opened.st_dev)) << 32) | minor(opened.st_dev)) != entry.device ||
      !(S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode))) {
    close(fd);
    return -1;
  }
  LetGoHeld();
  held_ = {fd, entry.device, entry.inode};
  return fd;
}

void LinuxSystem::LetGoHeld() {
  if (held_.fd >= 0) close(held_.fd);
  held_ = HeldEntry{};
}

std::unique_lock<std::mutex> LinuxSystem::Learnt() {
  return readsShared_ ? std::unique_lock<std::mutex>(learnt_) : std::unique_lock<std::mutex>();
}

LinuxSystem::LastRead::LastRead(const EntryFacts& facts)
    : exists(facts.exists),
      mountKnown(facts.mountKnown),
      isDirectory(facts.isDirectory),
      isSpecial(facts.isSpecial),
      isSymbolicLink(facts.isSymbolicLink),
      device(facts.device),
      inode(facts.inode),
      mount(facts.mount) {}

bool LinuxSystem::LastReadIs(const EntryName& entry) {
  const auto held = Learnt();
  return IsLastRead(entry);
}

bool LinuxSystem::IsLastRead(const EntryName& entry) const {
  return lastRead_.exists && lastRead_.mountKnown && entry.inode != 0 && entry.inode == lastRead_.inode &&
         entry.device == lastRead_.device;
}

bool LinuxSystem::KeepsNoValues(const EntryName& entry) {
  const auto held = Learnt();
  return IsLastRead(entry) && mountsWithoutValues_.contains(lastRead_.mount);
}

void LinuxSystem::LearnNoValues(const EntryName& entry) {
  const auto held = Learnt();
  if (IsLastRead(entry)) mountsWithoutValues_.insert(lastRead_.mount);
}

HostResult<std::vector<std::string>> LinuxSystem::ListDirectory(const std::string& path) {
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return HostErrorOr(DosError(errno, path, false), kPathNotFound);
  HostResult<std::vector<std::string>> result;
  std::vector<std::string>& names = result.Value();
  errno = 0;
  while (struct dirent* entry = readdir(directory)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
  }
  const int readError = errno;
  closedir(directory);
  if (readError != 0) return HostErrorOr(DosError(readError, path, false), kDiskReadError);
  return result;
}

HostResult<> LinuxSystem::MayListDirectory(const std::string& path) {
  // Opening a directory for reading asks for the right to list it, and reads nothing.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return HostErrorOr(DosError(errno, path, false), kPathNotFound);
  close(fd);
  return {};
}

uint64_t LinuxSystem::DirectoryVersion(const std::string& path) {
  struct statx facts {};
  if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_CTIME | STATX_INO, &facts) != 0 ||
      (facts.stx_mask & STATX_CTIME) == 0)
    return 0;
  return static_cast<uint64_t>(facts.stx_ctime.tv_sec) * 1000000000U + facts.stx_ctime.tv_nsec;
}

HostResult<DirectoryHandle> LinuxSystem::OpenDirectory(const EntryName& entry) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (entry.followLink ? 0 : O_NOFOLLOW);
  int fd = openat(DirectoryFd(entry), entry.name.c_str(), flags);
  // Each level of a walk holds its directory open: a deep tree may need more than the soft limit.
  if (fd < 0 && errno == EMFILE && RaiseDescriptorLimit()) fd = openat(DirectoryFd(entry), entry.name.c_str(), flags);
  // A directory that may be searched but not read still serves to look up names in it.
  if (fd < 0 && errno == EACCES) fd = openat(DirectoryFd(entry), entry.name.c_str(), (flags & ~O_RDONLY) | O_PATH);
  if (fd < 0)
    return HostErrorOr(entry.directory == kNoDirectory ? DosError(errno, entry.name, false) : DosErrorAt(errno, false),
                       kPathNotFound);
  // Only the directory that was looked up: another one moved in under its name, or a level that a
  // walk comes back to through ".." after its directory was moved elsewhere, is not it.
  struct stat facts {};
  if (entry.inode != 0 &&
      (fstat(fd, &facts) != 0 || facts.st_ino != entry.inode ||
       ((static_cast<uint64_t>(major(facts.st_dev)) << 32) | minor(facts.st_dev)) != entry.device)) {
    close(fd);
    return HostError(kPathNotFound);
  }
  return {fd};
}

HostResult<DirectoryListing> LinuxSystem::ReadDirectory(DirectoryHandle directory) {
  HostResult<DirectoryListing> result;
  std::vector<DirectoryEntry>& entries = result.Value().entries;
  alignas(8) char buffer[32768];
  for (;;) {
    const long got = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Opened only for looking names up: the directory may not be read.
    if (got < 0 && errno == EBADF && (fcntl(directory, F_GETFL) & O_PATH) != 0) return HostError(kAccessDenied);
    // What was read before a failure is still given, with the failure.
    if (got < 0) {
      const int error = DosErrorAt(errno, false);
      if (entries.empty()) return HostError(error);
      result.Value().stoppedBy = error;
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

uint64_t LinuxSystem::DirectoryBirth(DirectoryHandle directory) {
  // The inode's generation, where the file system keeps one (ext4, xfs, btrfs), is new for every inode
  // it gives out, a reused number included; a birth time may be the same for two directories made
  // within one tick of the file system's clock. Both are taken where both can be had.
  uint64_t birth = 0;
  struct statx facts {};
  if (statx(directory, "", AT_EMPTY_PATH, STATX_BTIME | STATX_INO, &facts) == 0 && (facts.stx_mask & STATX_BTIME))
    birth = static_cast<uint64_t>(facts.stx_btime.tv_sec) * 1000000000U + facts.stx_btime.tv_nsec;
  // A directory opened only to look names up (O_PATH) answers no ioctl.
  unsigned int generation = 0;
  if (ioctl(directory, FS_IOC_GETVERSION, &generation) == 0) birth ^= (uint64_t{generation} << 32) | generation | 1U;
  return birth;
}

void LinuxSystem::CloseDirectory(DirectoryHandle directory) {
  if (directory >= 0) close(directory);
}

std::string LinuxSystem::CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // A current directory that has been removed has no name to give.
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// A FIFO without a writer would hold the open until one comes: the open never waits, and what it
// opened reads and writes as usual after it.
HostResult<HostHandle> LinuxSystem::OpenFile(const std::string& path, bool forWriting, bool forReading) {
  const int access = forWriting && forReading ? O_RDWR : forWriting ? O_WRONLY : O_RDONLY;
  int fd = open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
  // A file that another program holds a lease on (a file server) is waited for as it always was; a
  // FIFO never gives this.
  if (fd < 0 && errno == EWOULDBLOCK) fd = open(path.c_str(), access | O_CLOEXEC);
  if (fd < 0) return HostErrorOr(DosError(errno, path, false), kFileNotFound);
  struct stat facts {};
  if (fstat(fd, &facts) != 0) {
    const int error = DosError(errno, path, false);
    close(fd);
    return HostErrorOr(error, kDiskReadError);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = DosError(errno, path, false);
    close(fd);
    return HostErrorOr(error, kDiskReadError);
  }
  // Only a regular file that nothing here writes can be read through a cache.
  if (!forWriting && S_ISREG(facts.st_mode)) cachedFiles_.try_emplace(fd, fd);
  return {fd};
}

HostResult<HostHandle> LinuxSystem::OpenFileToReplace(const EntryName& entry) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  const char* name = entry.name.c_str();
  int fd = openat(DirectoryFd(entry), name, flags | O_NONBLOCK);
  // A lease is broken by the open that waits for it: the only wait here, and another program's.
  if (fd < 0 && errno == EWOULDBLOCK) fd = openat(DirectoryFd(entry), name, flags);
  // A symbolic link put in the file's place since it was looked up (ELOOP) is not the file.
  if (fd < 0) return HostErrorOr(errno == ELOOP ? kAccessDenied : DosErrorAt(errno, true), kAccessDenied);
  struct stat facts {};
  int error = 0;
  if (fstat(fd, &facts) != 0)
    error = DosErrorAt(errno, false);
  else if (!S_ISREG(facts.st_mode) ||
           (entry.inode != 0 && (facts.st_ino != entry.inode || ((static_cast<uint64_t>(major(facts.st_dev)) << 32) |
                                                                 minor(facts.st_dev)) != entry.device)))
    error = kAccessDenied;
  if (error == 0) return {fd};
  close(fd);
  return HostErrorOr(error, kAccessDenied);
}

HostResult<EntryType> LinuxSystem::OpenedFileType(HostHandle file) {
  struct stat facts {};
  if (fstat(file, &facts) != 0) return HostErrorOr(DosError(errno, "", false), kDiskReadError);
  if (S_ISREG(facts.st_mode)) return {EntryType::File};
  return {S_ISDIR(facts.st_mode) ? EntryType::Directory : EntryType::Special};
}

HostResult<HostHandle> LinuxSystem::CreateFile(const std::string& path, uint32_t mode) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return HostErrorOr(DosError(errno, path, true), kDiskWriteError);
  return {fd};
}

HostResult<HostHandle> LinuxSystem::CreateNewFile(const std::string& path, uint32_t mode) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return HostErrorOr(errno == EEXIST ? kNameTaken : DosError(errno, path, true), kDiskWriteError);
  return {fd};
}

HostResult<int64_t> LinuxSystem::ReadFile(HostHandle file, void* buffer, int64_t count) {
  int error = 0;
  int64_t got = 0;
  if (auto cached = cachedFiles_.find(file); cached != cachedFiles_.end()) {
    got = cached->second.cache.Read(cached->second.position, buffer, count, error);
    if (got > 0) cached->second.position += got;
  } else {
    got = ReadAll(file, -1, buffer, count, error);
  }
  if (got < 0) return HostErrorOr(error, kDiskReadError);
  return {got};
}

HostResult<InPlaceBytes> LinuxSystem::ReadFileInPlace(HostHandle file, int64_t count) {
  const auto cached = cachedFiles_.find(file);
  if (cached == cachedFiles_.end() || count > BlockCache::kLargestCachedRead) return {};
  int error = 0;
  int64_t got = 0;
  const uint8_t* bytes = cached->second.cache.ReadInPlace(cached->second.position, count, got, error);
  if (bytes == nullptr) return HostErrorOr(error, kDiskReadError);
  cached->second.position += got;
  return {InPlaceBytes{bytes, got}};
}

HostResult<> LinuxSystem::WriteFile(HostHandle file, const void* buffer, int64_t count) {
  if (WriteAll(file, buffer, static_cast<size_t>(count))) return {};
  return HostErrorOr(DosError(errno == 0 ? ENOSPC : errno, "", true), kDiskWriteError);
}

HostResult<> LinuxSystem::SeekFile(HostHandle file, int64_t position) {
  if (auto cached = cachedFiles_.find(file); cached != cachedFiles_.end() && position >= 0) {
    cached->second.position = position;
    return {};
  }
  if (lseek(file, position, SEEK_SET) == position) return {};
  return HostErrorOr(DosError(errno, "", false), kDiskReadError);
}

HostResult<int64_t> LinuxSystem::FileSize(HostHandle file) {
  struct stat facts {};
  if (fstat(file, &facts) != 0) return HostErrorOr(DosError(errno, "", false), kDiskReadError);
  return {facts.st_size};
}

HostResult<> LinuxSystem::CloseFile(HostHandle file) {
  cachedFiles_.erase(file);
  if (close(file) == 0 || errno == EINTR) return {};
  return HostErrorOr(DosError(errno, "", true), kDiskWriteError);
}

HostResult<> LinuxSystem::RenameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return {};
  return HostErrorOr(DosError(errno, to, true), kDiskWriteError);
}

HostResult<> LinuxSystem::RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return {};
  return HostErrorOr(DosError(errno, path, true), kDiskWriteError);
}

HostResult<std::string> LinuxSystem::ReadLink(const std::string& path) {
  char buffer[4096];
  const ssize_t size = readlink(path.c_str(), buffer, sizeof buffer);
  if (size > 0) return {std::string(buffer, static_cast<size_t>(size))};
  // EINVAL: no link; ENOENT and ENOTDIR: nothing has the name.
  if (size == 0 || errno == EINVAL || errno == ENOENT || errno == ENOTDIR) return {};
  return HostErrorOr(DosError(errno, path, false), kDiskReadError);
}

HostResult<> LinuxSystem::ChangeOwner(HostHandle file, uint32_t owner, uint32_t group) {
  if (fchown(file, owner, group) == 0) return {};
  return HostErrorOr(DosError(errno, "", true), kAccessDenied);
}

HostResult<> LinuxSystem::SyncFile(HostHandle file) {
  if (fsync(file) == 0) return {};
  return HostErrorOr(DosError(errno, "", true), kDiskWriteError);
}

HostResult<> LinuxSystem::SyncDirectory(DirectoryHandle directory) {
  // A file system that cannot flush a directory (EINVAL) writes its entries through.
  if (fsync(directory) == 0 || errno == EINVAL) return {};
  if (errno == EBADF && (fcntl(directory, F_GETFL) & O_PATH) != 0) return HostError(kAccessDenied);
  return HostErrorOr(DosErrorAt(errno, true), kDiskWriteError);
}

HostResult<> LinuxSystem::TruncateFile(HostHandle file, int64_t length) {
  if (ftruncate(file, length) == 0) return {};
  return HostErrorOr(DosError(errno, "", true), kDiskWriteError);
}

HostResult<> LinuxSystem::ReserveFile(HostHandle file, int64_t length) {
  // A write beyond the file size limit would stop part way.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(length) > limit.rlim_cur)
    return HostErrorOr(DosError(EFBIG, "", true), kDiskWriteError);
  if (fallocate(file, FALLOC_FL_KEEP_SIZE, 0, length) == 0 || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
    return {};
  return HostErrorOr(DosError(errno, "", true), kDiskWriteError);
}

std::string LinuxSystem::RunOwnText() {
  uint64_t random = 0;
  // Without random bytes the process number and the count of calls still keep the text this run's.
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) random = ++ownTexts_;
  std::string text = std::to_string(getpid()) + ".";
  for (int digit = 15; digit >= 0; --digit) text += "0123456789abcdef"[(random >> (4 * digit)) & 0xF];
  return text;
}

uint32_t LinuxSystem::EffectiveUser() { return geteuid(); }

HostResult<HostHandle> LinuxSystem::CreateUnnamedFile(const std::string& directory, uint32_t mode) {
  const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
  if (fd < 0) return HostErrorOr(DosError(errno, directory, true), kDiskWriteError);
  return {fd};
}

HostResult<> LinuxSystem::LinkFile(HostHandle file, const std::string& path) {
  // Naming a descriptor directly needs a capability that only the superuser has; otherwise the
  // descriptor's entry in /proc names it.
  if (linkat(file, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno == ENOENT || errno == EPERM) {
    if (linkat(AT_FDCWD, DescriptorPath(file).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  }
  return HostErrorOr(errno == EEXIST ? kNameTaken : DosError(errno, path, true), kDiskWriteError);
}

HostResult<> LinuxSystem::SyncFileSystem(HostHandle file) {
  if (syncfs(file) == 0) return {};
  return HostErrorOr(DosError(errno, "", true), kDiskWriteError);
}

HostResult<> LinuxSystem::ChangeFileMode(HostHandle file, uint32_t mode) {
  if (fchmod(file, mode) == 0) return {};
  return HostErrorOr(DosError(errno, "", true), kAccessDenied);
}

HostResult<> LinuxSystem::WriteFileAttribute(HostHandle file, const std::string& name, const std::string& value) {
  if (fsetxattr(file, name.c_str(), value.data(), value.size(), 0) == 0) return {};
  return HostErrorOr(errno == ENOTSUP ? kAccessDenied : DosErrorAt(errno, true), kAccessDenied);
}

HostResult<> LinuxSystem::ChangeMode(const EntryName& entry, uint32_t mode) {
  if (const int fd = ChangedHeldFd(entry); fd >= 0) {
    if (fchmod(fd, mode) == 0) return {};
    return HostErrorOr(PinnedCallError(errno), kAccessDenied);
  }
  if (!NeedsPin(entry)) {
    if (fchmodat(AT_FDCWD, entry.name.c_str(), mode, 0) == 0) return {};
    return HostErrorOr(DosError(errno, entry.name, true), kAccessDenied);
  }
  PinnedEntry pinned(entry);
  if (pinned.Error() != 0) return HostError(pinned.Error());
  if (!pinned.ChangeMode(mode)) return HostErrorOr(PinnedCallError(errno), kAccessDenied);
  return {};
}

uint32_t LinuxSystem::FileCreationMask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

HostResult<std::optional<std::string>> LinuxSystem::ReadExtendedAttribute(const EntryName& entry,
                                                                          const std::string& name) {
  if (KeepsNoValues(entry)) return {};
  const int held = HeldFd(entry);
  const auto get = [&](char* buffer, size_t size) {
    return held >= 0 ? fgetxattr(held, name.c_str(), buffer, size) : GetAttributeAt(entry, name.c_str(), buffer, size);
  };
  char buffer[256];
  ssize_t got = get(buffer, sizeof buffer);
  if (got >= 0) return {std::string(buffer, static_cast<size_t>(got))};
  // A longer value (Samba's with a name, or another program's) is read whole at the largest size
  // a value may have, in one call, so that it cannot grow between two.
  if (errno == ERANGE) {
    std::string value(XATTR_SIZE_MAX, '\0');
    got = get(value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return {std::move(value)};
    }
  }
  // Absent, or on a file system that keeps none: no value. A value the user may not read (EACCES)
  // is a failure, never "none".
  if (errno == ENOTSUP) {
    const int error = errno;
    LearnNoValues(entry);
    errno = error;
  }
  if (errno == ENODATA || errno == ENOTSUP) return {};
  return HostErrorOr(DosErrorAt(errno, false), kAccessDenied);
}

HostResult<std::vector<std::string>> LinuxSystem::ListExtendedAttributes(const std::string& path) {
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
    if (got < 0) return HostErrorOr(DosError(errno, path, false), kAccessDenied);
    HostResult<std::vector<std::string>> names;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
      const size_t end = buffer.find('\0', at);
      names.Value().push_back(buffer.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
}

HostResult<> LinuxSystem::WriteExtendedAttribute(const EntryName& entry, const std::string& name,
                                                 const std::string& value) {
  bool written = false;
  const int held = ChangedHeldFd(entry);
  if (KeepsNoValues(entry)) return HostError(kAccessDenied);
  if (held >= 0) {
    written = fsetxattr(held, name.c_str(), value.data(), value.size(), 0) == 0;
  } else if (!NeedsPin(entry)) {
    written =
        (entry.followLink ? setxattr : lsetxattr)(entry.name.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
  } else {
    PinnedEntry pinned(entry);
    if (pinned.Error() != 0) return HostError(pinned.Error());
    written = pinned.SetAttribute(name, value);
  }
  if (written) return {};
  return HostErrorOr(errno == ENOTSUP ? kAccessDenied : PinnedCallError(errno), kAccessDenied);
}

HostResult<> LinuxSystem::RemoveExtendedAttribute(const EntryName& entry, const std::string& name) {
  bool removed = false;
  const int held = ChangedHeldFd(entry);
  if (held >= 0) {
    removed = fremovexattr(held, name.c_str()) == 0;
  } else if (!NeedsPin(entry)) {
    removed = (entry.followLink ? removexattr : lremovexattr)(entry.name.c_str(), name.c_str()) == 0;
  } else {
    PinnedEntry pinned(entry);
    if (pinned.Error() != 0) return HostError(pinned.Error());
    removed = pinned.RemoveAttribute(name);
  }
  // A file system that keeps no values holds none to remove.
  if (removed || errno == ENODATA || errno == ENOTSUP) return {};
  return HostErrorOr(PinnedCallError(errno), kAccessDenied);
}

HostResult<> LinuxSystem::ChangeWouldFail(const EntryName& entry, const EntryFacts& facts) {
  // Called for every entry of a walk: the facts of its one statx answer the owner and, where the
  // file system tells, the immutable flags; a mount's read-only state is asked once per mount.
  if (!facts.exists)
    return HostErrorOr(entry.directory == kNoDirectory ? DosError(ENOENT, entry.name, true) : kFileNotFound,
                       kAccessDenied);
  static const uid_t user = geteuid();
  if (user != 0 && facts.owner != user) return HostError(kAccessDenied);
  if (MountIsReadOnly(entry, facts)) return HostError(kWriteProtected);
  if (facts.immutability == Immutability::Unchangeable) return HostError(kAccessDenied);
  if (facts.immutability == Immutability::Changeable) return {};
  // The file system did not say (ramfs, FUSE, older kernels): its flags are asked through a descriptor
  // of that very file, which is opened only when it is a regular file or a directory, once a mount
  // until it answers that its files have none.
  if (facts.isSpecial || (facts.mountKnown && mountsWithoutFlags_.contains(facts.mount))) return {};
  const int held = HeldFd(entry);
  const int fd = held >= 0 ? held
                           : openat(DirectoryFd(entry), entry.name.c_str(),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (entry.followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return {};
  struct stat opened {};
  int flags = 0;
  const bool same = fstat(fd, &opened) == 0 && opened.st_ino == facts.inode && !S_ISFIFO(opened.st_mode) &&
                    !S_ISCHR(opened.st_mode) && !S_ISBLK(opened.st_mode) && !S_ISSOCK(opened.st_mode);
  const bool flagsRead = same && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (same && !flagsRead && facts.mountKnown && (errno == ENOTTY || errno == ENOTSUP || errno == ENOSYS))
    mountsWithoutFlags_.insert(facts.mount);
  if (fd != held) close(fd);
  if (flagsRead && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) return HostError(kAccessDenied);
  return {};
}

bool LinuxSystem::MountIsReadOnly(const EntryName& entry, const EntryFacts& facts) {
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

bool LinuxSystem::RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace platform::linux_host
