// The directories of a walk on a POSIX system: each opened relative to the one it was found in, never
// through a symbolic link, and only while it is the directory that was read.
#include <string>
#include <vector>

#include "common/platform/host.h"
#include "common/platform/posix/read_ahead.h"
#include "common/platform/posix/system_calls.h"

namespace platform {

using posix::EntryFacts;
using posix::EntryName;
using posix::System;
using posix::SystemCalls;

HostResult<> posix::MayFollowLink(const EntryName& link) {
  SystemCalls& system = System();
  // A walk's link is a name in the directory it holds open: that directory itself is the folder, as it
  // is now, whatever its path has come to name since.
  EntryName folder;
  if (link.directory != kNoDirectory) {
    folder.directory = link.directory;
    folder.followLink = false;
  } else {
    const size_t slash = link.name.find_last_of('/');
    folder.name = slash == std::string::npos ? "." : link.name.substr(0, slash + 1);
  }
  const EntryFacts folderFacts = system.Inspect(folder);
  if (!folderFacts.exists) return HostFailure(folderFacts.lookupError, kPathNotFound);
  constexpr uint32_t kSticky = 01000, kOthersWrite = 0002;
  if ((folderFacts.mode & (kSticky | kOthersWrite)) != (kSticky | kOthersWrite)) return {};
  EntryName own = link;
  own.followLink = false;
  const EntryFacts linkFacts = system.Inspect(own);
  if (!linkFacts.exists) return HostFailure(linkFacts.lookupError, kFileNotFound);
  if (!linkFacts.isSymbolicLink) return {};
  if (linkFacts.owner == system.EffectiveUser() || linkFacts.owner == folderFacts.owner) return {};
  return HostFailure(kAccessDenied, kAccessDenied);
}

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
  EntryName link;
  link.directory = directory;
  link.name = name;
  return !posix::MayFollowLink(link).Failed();
}

HostResult<DirectoryListing> HostReadDirectory(DirectoryHandle directory) {
  HostResult<DirectoryListing> listed = System().ReadDirectory(directory);
  if (!listed.Failed()) posix::StartReadAhead(directory, listed.Value().entries);
  return listed;
}

void HostCloseDirectory(DirectoryHandle directory) {
  posix::EndReadAhead(directory);
  System().CloseDirectory(directory);
}

}  // namespace platform
