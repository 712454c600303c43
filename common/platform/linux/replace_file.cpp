// Replacing a file whole on Linux: the new contents go to a fresh temporary file beside the old one,
// which is renamed over it only once it is whole, so a failure leaves the old file as it was.
#include <string>

#include "common/platform/files.h"
#include "common/platform/host.h"
#include "common/platform/linux/linux_host.h"

namespace platform {
namespace {

constexpr int kNameTaken = 80;

// The temporary file beside the target, under a name that nothing had: it is created only where no
// entry (not even a symbolic link) of that name exists, so it can never stand for another file.
HostResult<FileHandle> CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  const size_t slash = target.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0;; ++attempt) {
    temporary = directory + "." + name + ".new" + (attempt ? std::to_string(attempt) : "");
    const HostResult<FileHandle> created = HostCreateFile(temporary, true);
    if (created.error != kNameTaken) return created;
  }
}

// The temporary file closed where it is open and removed; the code of the failure that ended it.
HostResult<ReplaceStage> Abandon(FileHandle file, const std::string& temporary, int error) {
  if (file >= 0) HostCloseFile(file);
  int ignored = 0;
  CurrentHost().RemoveFile(temporary, ignored);
  return {ReplaceStage::Writing, error};
}

}  // namespace

HostResult<ReplaceStage> ReplaceFile(const std::string& hostPath, std::string_view contents) {
  Host& host = CurrentHost();
  // Where the old file could not be replaced, the new one is reported as it would be if it were
  // created in its place: a read-only file gives "File access denied".
  const EntryFacts old = host.Inspect(hostPath);
  const bool oldExists = old.exists && !old.isDangling;
  if (oldExists) {
    const HostResult<FileHandle> probe = HostOpenFile(hostPath, false, true);
    if (probe.Failed()) return {ReplaceStage::Preparing, probe.error};
    HostCloseFile(probe.value);
  }
  std::string temporary;
  const HostResult<FileHandle> created = CreateTemporaryBeside(hostPath, temporary);
  if (created.Failed()) return {ReplaceStage::Preparing, created.error};

  const HostResult<> written = HostWriteFile(created.value, contents.data(), static_cast<int64_t>(contents.size()));
  if (written.Failed()) return Abandon(created.value, temporary, written.error);
  const HostResult<> closed = HostCloseFile(created.value);
  if (closed.Failed()) return Abandon(-1, temporary, closed.error);
  int error = 0;
  if (oldExists && !host.ChangeMode(temporary, old.mode, error)) return Abandon(-1, temporary, error);
  if (!host.RenameFile(temporary, hostPath, error)) return Abandon(-1, temporary, error);
  return {ReplaceStage::Writing, 0};
}

}  // namespace platform
