// The files of the DOS services on a POSIX system: a file whose DOS read-only attribute is set refuses
// writing to everyone, the superuser included, and '/' separates the components of composed paths.
#include <string>

#include "common/platform/host.h"
#include "common/platform/posix/dos_attributes.h"
#include "common/platform/posix/system_calls.h"

namespace platform {

using posix::HostHandle;
using posix::System;
using posix::SystemCalls;

namespace {

constexpr uint32_t kNewFileMode = 0666;  // less the creation mask

// A result of the system calls with its handle widened to the seam's.
HostResult<FileHandle> AsFileHandle(const HostResult<HostHandle>& opened) {
  if (opened.Failed()) return HostError(opened.Error());
  return {opened.Value()};
}

// Every open refuses a directory; one of a file that must be a regular file refuses anything else (a
// FIFO, a device) too. What was opened is asked of the open file, not looked up by its name again.
HostResult<FileHandle> Checked(const HostResult<HostHandle>& opened, bool onlyRegular) {
  if (opened.Failed()) return HostError(opened.Error());
  SystemCalls& system = System();
  const HostResult<EntryType> type = system.OpenedFileType(opened.Value());
  if (!type.Failed() && type.Value() != EntryType::Directory && (!onlyRegular || type.Value() == EntryType::File))
    return {opened.Value()};
  (void)system.CloseFile(opened.Value());  // refused before anything was read or written
  return HostErrorOr(type.Failed() ? type.Error() : kAccessDenied, kAccessDenied);
}

}  // namespace

// POSIX files have no sharing modes that every program keeps: the sharing asked for is not enforced.
HostResult<FileHandle> HostOpenFile(const std::string& path, bool reading, bool writing, FileSharing /*sharing*/) {
  if (writing && FileIsReadOnly(path)) return HostError(kAccessDenied);
  return Checked(System().OpenFile(path, writing, reading), false);
}

HostResult<FileHandle> HostOpenRegularFile(const std::string& path, bool reading, bool writing,
                                           FileSharing /*sharing*/) {
  if (writing && FileIsReadOnly(path)) return HostError(kAccessDenied);
  return Checked(System().OpenFile(path, writing, reading), true);
}

HostResult<FileHandle> HostCreateFile(const std::string& path, bool mustBeNew) {
  if (FileIsReadOnly(path)) return HostError(kAccessDenied);
  SystemCalls& system = System();
  return AsFileHandle(mustBeNew ? system.CreateNewFile(path, kNewFileMode) : system.CreateFile(path, kNewFileMode));
}

std::string HostJoinPath(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  // Made once at its whole length: a walk joins a path for every entry.
  std::string joined;
  joined.reserve(directory.size() + 1 + name.size());
  joined += directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

}  // namespace platform
