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
  if (!folderFacts.exists) return HostErrorOr(folderFacts.lookupError, kPathNotFound);
  constexpr uint32_t kSticky = 01000, kOthersWrite = 0002;
  if ((folderFacts.mode & (kSticky | kOthersWrite)) != (kSticky | kOthersWrite)) return {};
  EntryName own = link;
  own.followLink = false;
  const EntryFacts linkFacts = system.Inspect(own);
  if (!linkFacts.exists) return HostErrorOr(linkFacts.lookupError, kFileNotFound);
  if (!linkFacts.isSymbolicLink) return {};
  if (linkFacts.owner == system.EffectiveUser() || linkFacts.owner == folderFacts.owner) return {};
  return HostError(kAccessDenied);
}

HostResult<std::string> posix::FollowLinks(const std::string& path) {
  constexpr int kMostLinks = 40;  // as the kernel follows
  SystemCalls& system = System();
  // The components still to follow, the next one last; what is resolved holds no link.
  std::vector<std::string> pending;
  const auto push = [&pending](const std::string& text) {
    for (size_t end = text.size(); end > 0;) {
      const size_t slash = text.find_last_of('/', end - 1);
      const size_t start = slash == std::string::npos ? 0 : slash + 1;
      if (end > start) pending.push_back(text.substr(start, end - start));
      end = slash == std::string::npos ? 0 : slash;
    }
  };
  push(path);
  std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
  const auto join = [&resolved](const std::string& name) {
    return resolved.empty() || resolved.back() == '/' ? resolved + name : resolved + "/" + name;
  };
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // What is resolved holds no link, so its parent is its path less its last component.
      const size_t slash = resolved.find_last_of('/');
      const std::string last = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
      if (resolved.empty() || last == "..")
        resolved = join(name);
      else if (resolved != "/")
        resolved.resize(slash == std::string::npos ? 0 : slash == 0 ? 1 : slash);
      continue;
    }
    const std::string candidate = join(name);
    const HostResult<std::string> held = system.ReadLink(candidate);
    if (held.Failed()) return HostErrorOr(held.Error(), kDiskReadError);
    if (held.Value().empty()) {
      resolved = candidate;
      continue;
    }
    if (++links > kMostLinks) return HostError(kPathNotFound);
    if (const HostResult<> allowed = MayFollowLink(EntryName(candidate)); allowed.Failed())
      return HostErrorOr(allowed.Error(), kAccessDenied);
    if (held.Value()[0] == '/') resolved = "/";
    push(held.Value());
  }
  return {resolved.empty() ? "." : resolved};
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
  if (found.fileIndex == 0) return HostError(kPathNotFound);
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
