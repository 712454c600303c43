// The directories of a walk on a POSIX system: each opened relative to the one it was found in, never
// through a symbolic link, and only while it is the directory that was read.
#include <string>
#include <vector>

#include "common/platform/host.h"
#include "common/platform/posix/system_calls.h"

namespace platform {

using posix::EntryName;
using posix::System;

HostResult<DirectoryHandle> HostOpenDirectory(const std::string& hostPath) {
  return System().OpenDirectory(EntryName(hostPath));
}

HostResult<DirectoryHandle> HostOpenDirectoryBelow(const EntryAttributes& found) {
  EntryName entry;
  entry.directory = found.directory;
  entry.name = found.directory == kNoDirectory ? found.hostPath : found.name;
  entry.followLink = false;
  entry.device = found.volume;
  entry.inode = found.fileIndex;
  return System().OpenDirectory(entry);
}

HostResult<DirectoryHandle> HostOpenDirectoryAbove(DirectoryHandle below, const EntryAttributes& found) {
  // ".." leads wherever the directory below has been moved: only a known identity makes it safe.
  if (found.fileIndex == 0) return HostFailure<DirectoryHandle>(kPathNotFound, kPathNotFound);
  EntryName entry;
  entry.directory = below;
  entry.name = "..";
  entry.followLink = false;
  entry.device = found.volume;
  entry.inode = found.fileIndex;
  return System().OpenDirectory(entry);
}

bool HostMayFollowLink(DirectoryHandle directory, const std::string& name) {
  return System().MayFollowLink(directory, name);
}

HostResult<DirectoryListing> HostReadDirectory(DirectoryHandle directory) { return System().ReadDirectory(directory); }

void HostCloseDirectory(DirectoryHandle directory) { System().CloseDirectory(directory); }

}  // namespace platform
