// Replacing a file whole on Linux, so that a failure leaves the old file whole or the new one whole and
// the file stays the same file to the user. Where that keeps all the user sees of it, the new contents
// go to a fresh file beside the old one: one without a name where the file system makes such files
// (O_TMPFILE), else one under a name of this run's own, in both cases open to its owner alone until it
// is given the old file's owner, group, mode and DOS attributes through its descriptor. It is flushed
// to the disk, named and renamed over the old one, and the directory is flushed after (it is opened
// before the rename, so that nothing the flush needs can be missing once the new file is in place).
// Otherwise (hard links, an owner that cannot be kept, a directory the user cannot write, a bind-mounted
// file, no room for a second copy) the old file is written in place, through the one descriptor that
// was opened on it, never through a link, and checked to be the file that was looked at: its room is
// made sure of first; a longer old file is cut to the new length before anything is written, so that
// it holds the old record whole until the new one is written over it. A symbolic link is written
// through where the kernel's rule would let this user follow it, for every link met on the way: what it
// finally names is replaced, and the link stays. The catchable signals wait while the files on the disk
// are being changed, so that none of them leaves a temporary file or half a file behind; while the
// program waits for others (a lease on the file that its holder is slow to give up) they end it at once.
#include <optional>
#include <string>

#include "common/platform/files.h"
#include "common/platform/host.h"
#include "common/platform/posix/dos_attributes.h"
#include "common/platform/posix/system_calls.h"

namespace platform {

using posix::EntryFacts;
using posix::EntryName;
using posix::HostHandle;
using posix::System;
using posix::SystemCalls;

namespace {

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
  const HostResult<> listed = system.MayListDirectory(directory.empty() ? "." : directory);
  if (!listed.Failed() || listed.Error() == kFileNotFound || listed.Error() == kPathNotFound) return {target};
  if (listed.Error() != kAccessDenied) return HostErrorOr(listed.Error(), kDiskReadError);
  const std::string name = target.substr(directory.size());
  for (bool upper : {true, false}) {
    const std::string spelled = directory + InCase(name, upper);
    if (spelled == target) continue;
    const EntryFacts facts = system.Inspect(spelled);
    if (facts.exists) return {spelled};
    if (facts.lookupError != 0) return HostErrorOr(facts.lookupError, kDiskReadError);
  }
  return HostError(kAccessDenied);
}

// A name beside the target that belongs to this run alone: its process and a random part, so that no
// other run, and no file a killed run left, is ever tried or touched.
std::string RunOwnName(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  return directory + "." + target.substr(directory.size()) + "." + System().RunOwnText();
}

// Writes the old file in place through its open handle: a failure before the first byte is written
// leaves it whole, and at every moment it is the old file or one whole record.
ReplaceResult WriteInPlace(HostHandle handle, std::string_view contents) {
  SystemCalls& system = System();
  const auto length = static_cast<int64_t>(contents.size());
  const HostResult<int64_t> size = system.FileSize(handle);
  HostResult<> step = size.Failed() ? HostError(size.Error()) : system.ReserveFile(handle, length);
  if (step.Failed()) return ReplaceReached(ReplaceStage::Writing, step.Error());
  const SignalsHeld held;
  // Cut first and flushed, so that neither a kill nor a power loss can leave the new record before
  // the old one's tail.
  if (size.Value() > length) {
    step = system.TruncateFile(handle, length);
    if (!step.Failed()) step = system.SyncFile(handle);
  }
  // A shorter one grows to the record's length as it is written: no cut is left to make after.
  if (!step.Failed()) step = system.SeekFile(handle, 0);
  if (!step.Failed()) step = system.WriteFile(handle, contents.data(), length);
  if (!step.Failed()) step = system.SyncFile(handle);
  return ReplaceReached(ReplaceStage::Writing, step.Error());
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

// The fresh file given what the user sees of the old one, through its descriptor. A file system that
// keeps no owners or modes of its own (FAT) makes every file with the one owner and mode of its mount,
// which the old file shows too: an owner already shown is not changed, nor a mode where the file did
// not get the mode it was made with.
bool GiveIdentity(HostHandle file, const Identity& identity) {
  SystemCalls& system = System();
  EntryName itself;
  itself.directory = file;
  itself.followLink = false;
  const EntryFacts made = system.Inspect(itself);
  const bool ownerShown = made.exists && made.owner == identity.owner && made.group == identity.group;
  const bool keepsModes = !made.exists || made.mode == (kOwnerOnly & ~system.FileCreationMask());
  // The owner first: changing it clears set-id bits, which the mode then puts back for the same owner.
  if (identity.keepOwner && !ownerShown && system.ChangeOwner(file, identity.owner, identity.group).Failed())
    return false;
  if (keepsModes && system.ChangeFileMode(file, identity.mode).Failed()) return false;
  return !identity.attributes || !system.WriteFileAttribute(file, kAttributeName, *identity.attributes).Failed();
}

// The directory that holds a file, open until it has been flushed.
class HeldDirectory {
 public:
  explicit HeldDirectory(const std::string& path)
      : opened_(System().OpenDirectory(EntryName(path.empty() ? "." : path))) {}
  ~HeldDirectory() {
    if (!opened_.Failed()) System().CloseDirectory(opened_.Value());
  }
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  const HostResult<DirectoryHandle>& Opened() const { return opened_; }

 private:
  HostResult<DirectoryHandle> opened_;
};

// A fresh copy of contents put in the target's place, made unnamed or under a name of the run's own.
Attempt ReplaceByCopy(const std::string& target, std::string_view contents, const Identity& identity, bool unnamed) {
  SystemCalls& system = System();
  const SignalsHeld held;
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
  // The rename reaches the disk with the directory: until that is done, a crash may bring back the old
  // file, so the directory is had before the rename, and a failure of its flush is a failure of the
  // write. One that may be searched but not read cannot be opened to be flushed, nor any where no
  // descriptor is left: the whole file system is, through the new file's own descriptor.
  const HeldDirectory directory(DirectoryOf(target));
  const int directoryError = directory.Opened().Error();
  if (directoryError != 0 && directoryError != kTooManyOpenFiles) return abandon(Outcome::Failed, directoryError);
  if (unnamed) {
    HostResult<> linked = HostError(kNameTaken);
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
  HostResult<> directorySynced =
      directoryError != 0 ? HostError(kAccessDenied) : system.SyncDirectory(directory.Opened().Value());
  if (directorySynced.Error() == kAccessDenied) directorySynced = system.SyncFileSystem(file);
  const HostResult<> closed = system.CloseFile(file);
  if (directorySynced.Failed()) return {Outcome::Failed, directorySynced.Error()};
  if (closed.Failed()) return {Outcome::Failed, closed.Error()};
  return {Outcome::Done};
}

// The old file's descriptor, open for writing from the look at it to the end of the replacement.
class OldFile {
 public:
  OldFile() = default;
  ~OldFile() {
    if (handle_ >= 0) (void)System().CloseFile(handle_);  // written and flushed already, or never written
  }
  OldFile(const OldFile&) = delete;
  OldFile& operator=(const OldFile&) = delete;
  HostResult<> Open(const EntryName& entry) {
    const HostResult<HostHandle> opened = System().OpenFileToReplace(entry);
    if (opened.Failed()) return HostError(opened.Error());
    handle_ = opened.Value();
    return {};
  }
  HostHandle Handle() const { return handle_; }

 private:
  HostHandle handle_ = -1;
};

ReplaceResult Replace(const std::string& hostPath, std::string_view contents) {
  SystemCalls& system = System();
  const HostResult<std::string> followed = posix::FollowLinks(hostPath);
  if (followed.Failed()) return ReplaceReached(ReplaceStage::Preparing, followed.Error());
  std::string target = followed.Value();
  // The name the links lead to, itself never followed: a link there now was put there since.
  const auto look = [&system](const std::string& name) {
    EntryName entry(name);
    entry.followLink = false;
    return system.Inspect(entry);
  };
  EntryFacts old = look(target);
  // A look that failed (a read error, no memory) tells nothing: the file may well be there.
  if (!old.exists && old.lookupError != 0) return ReplaceReached(ReplaceStage::Preparing, old.lookupError);
  if (!old.exists) {
    const HostResult<std::string> spelled = NameToMake(target);
    if (spelled.Failed()) return ReplaceReached(ReplaceStage::Preparing, spelled.Error());
    if (spelled.Value() != target) {
      target = spelled.Value();
      old = look(target);
      if (!old.exists)
        return ReplaceReached(ReplaceStage::Preparing, old.lookupError != 0 ? old.lookupError : kAccessDenied);
    }
  }
  Identity identity;
  OldFile oldFile;
  if (old.exists) {
    // Only a regular file is replaced (a FIFO would hang the program, a device take the record).
    if (old.isDirectory || old.isSpecial || old.isSymbolicLink)
      return ReplaceReached(ReplaceStage::Preparing, kAccessDenied);
    // A file that cannot be written (read-only) is reported as creating it would be. The one open of
    // it is the one that any writing in place goes through.
    if (FileIsReadOnly(target)) return ReplaceReached(ReplaceStage::Preparing, kAccessDenied);
    EntryName exact(target);
    exact.followLink = false;
    exact.device = old.device;
    exact.inode = old.inode;
    if (const HostResult<> opened = oldFile.Open(exact); opened.Failed())
      return ReplaceReached(ReplaceStage::Preparing, opened.Error());
    // A rename would part the hard links from the new contents, and lose what only the old file has.
    if (old.links > 1 || CarriesOtherAttributes(target)) return WriteInPlace(oldFile.Handle(), contents);
    const HostResult<std::optional<std::string>> stored = system.ReadExtendedAttribute(exact, kAttributeName);
    if (stored.Failed()) return WriteInPlace(oldFile.Handle(), contents);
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
  if (attempt.outcome == Outcome::CannotKeep && old.exists) return WriteInPlace(oldFile.Handle(), contents);
  // No copy could be made where there was nothing to write over: the file cannot be created.
  if (attempt.outcome != Outcome::Failed) return ReplaceReached(ReplaceStage::Preparing, attempt.error);
  return ReplaceReached(ReplaceStage::Writing, attempt.error);
}

}  // namespace

ReplaceResult ReplaceFile(const std::string& hostPath, std::string_view contents) {
  return Replace(hostPath, contents);
}

}  // namespace platform
