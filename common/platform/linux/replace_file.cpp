// Replacing a file whole on Linux, so that a failure leaves the old file whole or the new one whole and
// the file stays the same file to the user. Where that keeps all the user sees of it, the new contents
// go to a fresh temporary file beside the old one, flushed to the disk and given the old file's owner,
// group, mode and DOS attributes, and it is renamed over the old one; the directory is flushed after.
// Otherwise (hard links, an owner that cannot be kept, a directory the user cannot write, a
// bind-mounted file, no room for a second copy) the old file is written in place: its room is made
// sure of first, then it is written from its start and cut to its new length, never emptied first.
// A symbolic link is written through: what it finally names is replaced, and the link stays.
#include <optional>
#include <string>

#include "common/platform/files.h"
#include "common/platform/host.h"
#include "common/platform/linux/linux_host.h"

namespace platform {
namespace {

constexpr int kMostLinks = 40;
constexpr char kAttributeName[] = "user.DOSATTRIB";

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// What a chain of symbolic links finally names (a dangling link: the name it would create). A chain
// that does not end (a loop) names nothing, as opening it would fail: 3, as for ELOOP.
HostResult<std::string> FinalTarget(const std::string& path) {
  std::string target = path;
  for (int link = 0; link <= kMostLinks; ++link) {
    const std::string held = CurrentHost().ReadLink(target);
    if (held.empty()) return {target};
    target = held[0] == '/' ? held : DirectoryOf(target).append(held);
  }
  return HostFailure<std::string>(kPathNotFound, kPathNotFound);
}

// The temporary file beside the target, under a name that nothing had: it is created only where no
// entry (not even a symbolic link) of that name exists, so it can never stand for another file.
HostResult<FileHandle> CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  const std::string directory = DirectoryOf(target);
  const std::string name = target.substr(directory.size());
  for (int attempt = 0;; ++attempt) {
    temporary = directory;
    temporary.append(".").append(name).append(".new");
    if (attempt != 0) temporary += std::to_string(attempt);
    const HostResult<FileHandle> created = HostCreateFile(temporary, true);
    if (created.error != kNameTaken) return created;
  }
}

// The temporary file closed where it is open and removed.
void Abandon(FileHandle file, const std::string& temporary) {
  Host& host = CurrentHost();
  if (file >= 0) HostCloseFile(file);
  host.RemoveFile(temporary);
  host.RemoveOnSignal("");
}

// Writes the old file in place: a failure before the first byte is written leaves it whole.
HostResult<ReplaceStage> WriteInPlace(const std::string& target, std::string_view contents) {
  Host& host = CurrentHost();
  const HostResult<FileHandle> opened = HostOpenFile(target, false, true);
  if (opened.Failed()) return {ReplaceStage::Preparing, opened.error};
  const auto handle = static_cast<HostHandle>(opened.value);
  const auto length = static_cast<int64_t>(contents.size());
  HostResult<> step = host.ReserveFile(handle, length);
  bool done = !step.Failed() && HostSeekFile(opened.value, 0).error == 0 &&
              HostWriteFile(opened.value, contents.data(), length).error == 0;
  if (done) step = host.TruncateFile(handle, length);
  if (done && !step.Failed()) step = host.SyncFile(handle);
  done = done && !step.Failed();
  const HostResult<> closed = HostCloseFile(opened.value);
  if (!done) return {ReplaceStage::Writing, step.error != 0 ? step.error : kDiskWriteError};
  return {ReplaceStage::Writing, closed.error};
}

// Whether the file carries extended attributes besides its DOS attributes (an access list, a security
// label, other programs' values), which a fresh file would not have.
bool CarriesOtherAttributes(const std::string& target) {
  const HostResult<std::vector<std::string>> names = CurrentHost().ListExtendedAttributes(target);
  if (names.Failed()) return true;
  for (const std::string& name : names.value)
    if (name != kAttributeName) return true;
  return false;
}

// Gives the temporary file what the user sees of the old one; false where it cannot be kept.
bool KeepIdentity(FileHandle file, const std::string& temporary, const std::string& target, const EntryFacts& old) {
  Host& host = CurrentHost();
  // The owner first: changing it clears set-id bits, which the mode then puts back for the same owner.
  if (host.ChangeOwner(static_cast<HostHandle>(file), old.owner, old.group).Failed()) return false;
  if (host.ChangeMode(EntryName(temporary), old.mode).Failed()) return false;
  const HostResult<std::optional<std::string>> stored = host.ReadExtendedAttribute(EntryName(target), kAttributeName);
  if (stored.value) return !host.WriteExtendedAttribute(EntryName(temporary), kAttributeName, *stored.value).Failed();
  return !stored.Failed();
}

}  // namespace

HostResult<ReplaceStage> ReplaceFile(const std::string& hostPath, std::string_view contents) {
  Host& host = CurrentHost();
  const HostResult<std::string> followed = FinalTarget(hostPath);
  if (followed.Failed()) return {ReplaceStage::Preparing, followed.error};
  const std::string& target = followed.value;
  const EntryFacts old = host.Inspect(EntryName(target));
  const bool oldExists = old.exists && !old.isDangling;
  // Only a regular file is replaced (a FIFO would hang the program, a device take the record).
  if (oldExists && (old.isDirectory || old.isSpecial)) return {ReplaceStage::Preparing, kAccessDenied};
  if (oldExists) {
    // A file that cannot be written (read-only) is reported as creating it would be.
    const HostResult<FileHandle> probe = HostOpenFile(target, false, true);
    if (probe.Failed()) return {ReplaceStage::Preparing, probe.error};
    HostCloseFile(probe.value);
    // A rename would part the hard links from the new contents, and lose what only the old file has.
    if (old.links > 1 || CarriesOtherAttributes(target)) return WriteInPlace(target, contents);
  }
  std::string temporary;
  const HostResult<FileHandle> created = CreateTemporaryBeside(target, temporary);
  if (created.Failed()) {
    if (oldExists) return WriteInPlace(target, contents);
    return {ReplaceStage::Preparing, created.error};
  }
  host.RemoveOnSignal(temporary);
  const HostResult<> written = HostWriteFile(created.value, contents.data(), static_cast<int64_t>(contents.size()));
  if (written.Failed()) {
    Abandon(created.value, temporary);
    // No room for a second copy: the old file's own room takes the new contents.
    if (oldExists && written.error == kDiskWriteError) return WriteInPlace(target, contents);
    return {ReplaceStage::Writing, written.error};
  }
  if (oldExists && !KeepIdentity(created.value, temporary, target, old)) {
    Abandon(created.value, temporary);
    return WriteInPlace(target, contents);
  }
  const HostResult<> synced = host.SyncFile(static_cast<HostHandle>(created.value));
  if (synced.Failed()) {
    Abandon(created.value, temporary);
    return {ReplaceStage::Writing, synced.error};
  }
  const HostResult<> closed = HostCloseFile(created.value);
  if (closed.Failed()) {
    Abandon(-1, temporary);
    return {ReplaceStage::Writing, closed.error};
  }
  const HostResult<> renamed = host.RenameFile(temporary, target);
  if (renamed.Failed()) {
    Abandon(-1, temporary);
    // A bind-mounted file cannot be renamed over (EBUSY).
    if (oldExists && renamed.error == kAccessDenied) return WriteInPlace(target, contents);
    return {ReplaceStage::Writing, renamed.error};
  }
  host.RemoveOnSignal("");
  // The rename itself reaches the disk with the directory; where that cannot be told, it is done.
  host.SyncDirectory(DirectoryOf(target));
  return {ReplaceStage::Writing, 0};
}

}  // namespace platform
