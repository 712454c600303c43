// Replacing a file whole on Linux, so that a failure leaves the old file whole or the new one whole and
// the file stays the same file to the user. Where that keeps all the user sees of it, the new contents
// go to a fresh file beside the old one: one without a name where the file system makes such files
// (O_TMPFILE), else one under a name of this run's own, in both cases open to its owner alone until it
// is given the old file's owner, group, mode and DOS attributes through its descriptor. It is flushed
// to the disk, named and renamed over the old one, and the directory is flushed after. Otherwise (hard
// links, an owner that cannot be kept, a directory the user cannot write, a bind-mounted file, no room
// for a second copy) the old file is written in place: its room is made sure of first, then it is
// written from its start and cut to its new length, never emptied first. A symbolic link is written
// through where the kernel would let this user follow it: what it finally names is replaced, and the
// link stays. The catchable signals wait until the replacement is over, so that none of them leaves a
// temporary file or half a file behind.
#include <optional>
#include <string>

#include "common/platform/files.h"
#include "common/platform/host.h"
#include "common/platform/posix/system_calls.h"

namespace platform {

using posix::EntryFacts;
using posix::EntryName;
using posix::HostHandle;
using posix::System;
using posix::SystemCalls;

namespace {

constexpr int kMostLinks = 40;
constexpr int kMostNameTries = 100;
constexpr uint32_t kOwnerOnly = 0600;
constexpr uint32_t kNewFileMode = 0666;  // less the creation mask
constexpr char kAttributeName[] = "user.DOSATTRIB";

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Holds every signal that could end the program for its lifetime; one that arrives meanwhile takes
// effect when it ends.
class SignalsHeld {
 public:
  SignalsHeld() { System().HoldEndingSignals(true); }
  ~SignalsHeld() { System().HoldEndingSignals(false); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// What a chain of symbolic links finally names (a dangling link: the name it would create). A chain
// that does not end (a loop) names nothing, as opening it would fail: 3, as for ELOOP.
HostResult<std::string> FinalTarget(const std::string& path) {
  std::string target = path;
  for (int link = 0; link <= kMostLinks; ++link) {
    const std::string held = System().ReadLink(target);
    if (held.empty()) return {target};
    if (const HostResult<> allowed = posix::MayFollowLink(target); allowed.Failed())
      return HostFailure<std::string>(allowed.Error(), kAccessDenied);
    target = held[0] == '/' ? held : DirectoryOf(target).append(held);
  }
  return HostFailure<std::string>(kPathNotFound, kPathNotFound);
}

std::string InCase(std::string name, bool upper) {
  for (char& c : name) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// The name under which a file that is not there is made. In a directory that may be searched but not
// read, no listing can show a name that differs from it only in letter case: the upper-case and
// lower-case spellings are tried, and where neither is there no file is made, so that the directory
// never comes to hold two such names.
HostResult<std::string> NameToMake(const std::string& target) {
  SystemCalls& system = System();
  const std::string directory = DirectoryOf(target);
  const HostResult<std::vector<std::string>> listed = system.ListDirectory(directory.empty() ? "." : directory);
  if (!listed.Failed() || listed.Error() == kFileNotFound || listed.Error() == kPathNotFound) return {target};
  if (listed.Error() != kAccessDenied) return HostFailure<std::string>(listed.Error(), kDiskReadError);
  const std::string name = target.substr(directory.size());
  for (bool upper : {true, false}) {
    const std::string spelled = directory + InCase(name, upper);
    if (spelled == target) continue;
    const EntryFacts facts = system.Inspect(spelled);
    if (facts.exists) return {spelled};
    if (facts.lookupError != 0) return HostFailure<std::string>(facts.lookupError, kDiskReadError);
  }
  return HostFailure<std::string>(kAccessDenied, kAccessDenied);
}

// A name beside the target that belongs to this run alone: its process and a random part, so that no
// other run, and no file a killed run left, is ever tried or touched.
std::string RunOwnName(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  return directory + "." + target.substr(directory.size()) + "." + System().RunOwnText();
}

// Writes the old file in place: a failure before the first byte is written leaves it whole.
ReplaceResult WriteInPlace(const std::string& target, std::string_view contents) {
  SystemCalls& system = System();
  const HostResult<FileHandle> opened = HostOpenFile(target, false, true);
  if (opened.Failed()) return ReplaceReached(ReplaceStage::Preparing, opened.Error());
  const auto handle = static_cast<HostHandle>(opened.Value());
  const auto length = static_cast<int64_t>(contents.size());
  HostResult<> step = system.ReserveFile(handle, length);
  bool done = !step.Failed() && HostSeekFile(opened.Value(), 0).Error() == 0 &&
              HostWriteFile(opened.Value(), contents.data(), length).Error() == 0;
  if (done) step = system.TruncateFile(handle, length);
  if (done && !step.Failed()) step = system.SyncFile(handle);
  done = done && !step.Failed();
  const HostResult<> closed = HostCloseFile(opened.Value());
  if (!done) return ReplaceReached(ReplaceStage::Writing, step.Error() != 0 ? step.Error() : kDiskWriteError);
  return ReplaceReached(ReplaceStage::Writing, closed.Error());
}

// Whether the file carries extended attributes besides its DOS attributes (an access list, a security
// label, other programs' values), which a fresh file would not have.
bool CarriesOtherAttributes(const std::string& target) {
  const HostResult<std::vector<std::string>> names = System().ListExtendedAttributes(target);
  if (names.Failed()) return true;
  for (const std::string& name : names.Value())
    if (name != kAttributeName) return true;
  return false;
}

// What the new file must show the user: the old file's owner, group, mode and DOS attributes, or for
// a file that was not there, the mode a new file gets.
struct Identity {
  bool keepOwner = false;
  uint32_t owner = 0, group = 0;
  uint32_t mode = 0;
  std::optional<std::string> attributes;
};

// How a fresh copy fared: Done, or Unavailable (this way of making one cannot be had here, another
// may), CannotKeep (it cannot be what the old file was: the old one is written in place) or Failed.
enum class Outcome { Done, Unavailable, CannotKeep, Failed };
struct Attempt {
  Outcome outcome;
  int error = 0;
};

// The fresh file given what the user sees of the old one, through its descriptor.
bool GiveIdentity(HostHandle file, const Identity& identity) {
  SystemCalls& system = System();
  // The owner first: changing it clears set-id bits, which the mode then puts back for the same owner.
  if (identity.keepOwner && system.ChangeOwner(file, identity.owner, identity.group).Failed()) return false;
  if (system.ChangeFileMode(file, identity.mode).Failed()) return false;
  return !identity.attributes || !system.WriteFileAttribute(file, kAttributeName, *identity.attributes).Failed();
}

// A fresh copy of contents put in the target's place, made unnamed or under a name of the run's own.
Attempt ReplaceByCopy(const std::string& target, std::string_view contents, const Identity& identity, bool unnamed) {
  SystemCalls& system = System();
  std::string temporary;
  HostResult<HostHandle> created;
  if (unnamed) {
    created = system.CreateUnnamedFile(DirectoryOf(target), kOwnerOnly);
    if (created.Failed()) return {Outcome::Unavailable};
  } else {
    for (int tries = 0; tries < kMostNameTries; ++tries) {
      temporary = RunOwnName(target);
      created = system.CreateNewFile(temporary, kOwnerOnly);
      if (created.Error() != kNameTaken) break;
    }
    if (created.Failed()) return {Outcome::CannotKeep, created.Error()};
  }
  const HostHandle file = created.Value();
  const auto abandon = [&](Outcome outcome, int error) {
    // The failure reported is the one that abandoned the copy.
    (void)system.CloseFile(file);
    if (!temporary.empty()) (void)system.RemoveFile(temporary);
    return Attempt{outcome, error};
  };
  const HostResult<> written = system.WriteFile(file, contents.data(), static_cast<int64_t>(contents.size()));
  // No room for a second copy: the old file's own room takes the new contents.
  const bool roomOfTheOld = identity.keepOwner && written.Error() == kDiskWriteError;
  if (written.Failed()) return abandon(roomOfTheOld ? Outcome::CannotKeep : Outcome::Failed, written.Error());
  if (!GiveIdentity(file, identity)) return abandon(Outcome::CannotKeep, kAccessDenied);
  const HostResult<> synced = system.SyncFile(file);
  if (synced.Failed()) return abandon(Outcome::Failed, synced.Error());
  if (unnamed) {
    HostResult<> linked = HostFailure(kNameTaken, kNameTaken);
    for (int tries = 0; tries < kMostNameTries && linked.Error() == kNameTaken; ++tries) {
      temporary = RunOwnName(target);
      linked = system.LinkFile(file, temporary);
    }
    if (linked.Failed()) {
      temporary.clear();
      return abandon(Outcome::Unavailable, linked.Error());
    }
  }
  const HostResult<> renamed = system.RenameFile(temporary, target);
  if (renamed.Failed()) {
    // A bind-mounted file cannot be renamed over (EBUSY).
    return abandon(renamed.Error() == kAccessDenied ? Outcome::CannotKeep : Outcome::Failed, renamed.Error());
  }
  // The rename reaches the disk with the directory: until that is done, a crash may bring back the old
  // file, so a failure of it is a failure of the write. A directory that may be searched but not read
  // cannot be opened to be flushed: its whole file system is.
  HostResult<> directorySynced = system.SyncDirectory(DirectoryOf(target));
  if (directorySynced.Error() == kAccessDenied) directorySynced = system.SyncFileSystem(file);
  const HostResult<> closed = system.CloseFile(file);
  if (directorySynced.Failed()) return {Outcome::Failed, directorySynced.Error()};
  if (closed.Failed()) return {Outcome::Failed, closed.Error()};
  return {Outcome::Done};
}

ReplaceResult Replace(const std::string& hostPath, std::string_view contents) {
  SystemCalls& system = System();
  const HostResult<std::string> followed = FinalTarget(hostPath);
  if (followed.Failed()) return ReplaceReached(ReplaceStage::Preparing, followed.Error());
  std::string target = followed.Value();
  EntryFacts old = system.Inspect(EntryName(target));
  // A look that failed (a read error, no memory) tells nothing: the file may well be there.
  if (!old.exists && old.lookupError != 0) return ReplaceReached(ReplaceStage::Preparing, old.lookupError);
  if (!old.exists) {
    const HostResult<std::string> spelled = NameToMake(target);
    if (spelled.Failed()) return ReplaceReached(ReplaceStage::Preparing, spelled.Error());
    if (spelled.Value() != target) {
      target = spelled.Value();
      old = system.Inspect(EntryName(target));
      if (!old.exists)
        return ReplaceReached(ReplaceStage::Preparing, old.lookupError != 0 ? old.lookupError : kAccessDenied);
    }
  }
  const bool oldExists = old.exists && !old.isDangling;
  Identity identity;
  if (oldExists) {
    // Only a regular file is replaced (a FIFO would hang the program, a device take the record).
    if (old.isDirectory || old.isSpecial) return ReplaceReached(ReplaceStage::Preparing, kAccessDenied);
    // A file that cannot be written (read-only) is reported as creating it would be.
    const HostResult<FileHandle> probe = HostOpenFile(target, false, true);
    if (probe.Failed()) return ReplaceReached(ReplaceStage::Preparing, probe.Error());
    (void)HostCloseFile(probe.Value());  // opened only to be asked, nothing written
    // A rename would part the hard links from the new contents, and lose what only the old file has.
    if (old.links > 1 || CarriesOtherAttributes(target)) return WriteInPlace(target, contents);
    const HostResult<std::optional<std::string>> stored =
        system.ReadExtendedAttribute(EntryName(target), kAttributeName);
    if (stored.Failed()) return WriteInPlace(target, contents);
    identity = {true, old.owner, old.group, old.mode, stored.Value()};
  } else {
    identity.mode = kNewFileMode & ~system.FileCreationMask();
  }
  Attempt attempt{Outcome::Unavailable};
  for (bool unnamed : {true, false}) {
    attempt = ReplaceByCopy(target, contents, identity, unnamed);
    if (attempt.outcome != Outcome::Unavailable) break;
  }
  if (attempt.outcome == Outcome::Done) return ReplaceReached(ReplaceStage::Writing, 0);
  if (attempt.outcome == Outcome::CannotKeep && oldExists) return WriteInPlace(target, contents);
  // No copy could be made where there was nothing to write over: the file cannot be created.
  if (attempt.outcome != Outcome::Failed) return ReplaceReached(ReplaceStage::Preparing, attempt.error);
  return ReplaceReached(ReplaceStage::Writing, attempt.error);
}

}  // namespace

ReplaceResult ReplaceFile(const std::string& hostPath, std::string_view contents) {
  const SignalsHeld held;
  return Replace(hostPath, contents);
}

}  // namespace platform
