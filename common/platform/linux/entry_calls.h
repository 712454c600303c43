// The calls that reach one directory entry exactly as a walk named it: relative to an open
// directory, through a symbolic link only where it says so, and, for a change, through a descriptor
// pinned to the very file that was looked up.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/posix/system_calls.h"

namespace platform::linux_host {

using posix::EntryFacts;
using posix::EntryName;

// The descriptor an entry's name is relative to (the current directory's for a path).
int DirectoryFd(const EntryName& entry);
// statx of the entry, its last link followed where follow; false with errno set.
bool StatxEntry(const EntryName& entry, bool follow, struct statx& facts);
void FillFacts(EntryFacts& result, const struct statx& facts);
// The path in /proc that names an open descriptor's file.
std::string DescriptorPath(int fd);
// Whether /proc is missing (not mounted, or hidden): a path through /proc/self/fd then names nothing,
// and the calls made through it are made on the descriptor itself.
bool ProcMissing();

// A descriptor of exactly the entry a walk looked up (O_PATH: it reads nothing and opens no FIFO or
// device), so that a change through it can never reach a file swapped in under the same name.
class PinnedEntry {
 public:
  explicit PinnedEntry(const EntryName& entry);
  ~PinnedEntry();
  int Error() const;
  int Errno() const;
  int Fd() const;
  // A path that names the pinned file itself, for the calls that take no O_PATH descriptor.
  std::string Path() const;
  // The pinned file's mode, value or removed value changed through its path in /proc or, without
  // /proc, through the pin (fchmodat2) or a descriptor of the file itself; false with errno set
  // (ENOSYS: no way is there).
  bool ChangeMode(uint32_t mode) const;
  bool SetAttribute(const std::string& name, const std::string& value) const;
  // The pinned file's value read through its path in /proc or, without /proc, through a descriptor of
  // the file itself: a FIFO, socket, device or link itself holds no user attribute.
  ssize_t GetAttribute(const char* name, char* buffer, size_t size) const;
  bool RemoveAttribute(const std::string& name) const;
  PinnedEntry(const PinnedEntry&) = delete;
  PinnedEntry& operator=(const PinnedEntry&) = delete;

 private:
  // True (failed, errno ENOSYS) where the call is not known here at all.
  static bool Unsupported(long call);
  // The extended attribute calls take no O_PATH descriptor: without /proc, the pinned file is opened
  // for reading by its name again, only where it is a regular file or a directory (never a FIFO or a
  // device), and used only where it is still the pinned one. -1 with errno set otherwise.
  int OpenItself() const;
  // done, with the descriptor closed and errno kept.
  static bool Closed(int fd, bool done);

  const EntryName& entry_;
  struct stat facts_ {};
  int fd_ = -1;
  int error_ = 0;
  int errno_ = 0;
};

// An entry given by a path alone is changed through the path; one of a walk, through a pin.
bool NeedsPin(const EntryName& entry);
// The last component of what a symbolic link finally points to; empty when it cannot be told.
std::string TargetName(const EntryName& entry);
// getxattr of the entry, relative to its directory with one call where the kernel can; -1 with errno.
ssize_t GetAttributeAt(const EntryName& entry, const char* name, char* buffer, size_t size);

}  // namespace platform::linux_host
