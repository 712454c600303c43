// DOS attributes on Linux, kept the way Samba and Wine keep them, so that the three agree on the same
// files: read-only, hidden, system and archive in the extended attribute user.DOSATTRIB (in the plain
// text form, or in the binary form that Samba writes, which is kept), and read-only of a file also as
// the absence of every write permission bit. What the entry holds is read once, and a set compares
// with that reading.
#include "common/platform/posix/dos_attributes.h"

#include <chrono>
#include <optional>
#include <utility>

#include "common/platform/directory.h"
#include "common/platform/posix/dos_attribute_value.h"
#include "common/platform/posix/read_ahead.h"
#include "common/platform/posix/system_calls.h"

namespace platform {

using posix::EntryFacts;
using posix::EntryName;
using posix::System;
using posix::SystemCalls;

namespace {

constexpr char kAttributeName[] = "user.DOSATTRIB";

// The last component of a host path, trailing slashes ignored.
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The bits that user.DOSATTRIB keeps. The rest of its attribute word belongs to other programs
// (Samba keeps the directory bit and Windows' own attributes there) and stays as it is.
constexpr uint8_t kStoredBits = kReadOnlyAttribute | kHiddenAttribute | kSystemAttribute | kArchiveAttribute;

// The bits an entry has without a readable user.DOSATTRIB. Through a symbolic link, the name that
// counts is its target's.
uint8_t DefaultBits(const std::string& hostPath, const EntryFacts& facts) {
  uint8_t bits = facts.isDirectory ? 0 : kArchiveAttribute;
  const std::string_view name = facts.targetName.empty() ? LastComponent(hostPath) : facts.targetName;
  if (name.size() > 1 && name[0] == '.' && name != "..") bits |= kHiddenAttribute;
  return bits;
}

int MissingEntryError(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return kFileNotFound;
  const EntryFacts parent = System().Inspect(slash == 0 ? "/" : hostPath.substr(0, slash));
  return parent.exists && parent.isDirectory ? kFileNotFound : kPathNotFound;
}

// The stored bits of an entry, and the value they came from in state; a failure where they could not
// be read.
HostResult<> ReadStoredBits(const EntryName& entry, const std::string& hostPath, const EntryFacts& facts,
                            uint8_t& storedBits, HostEntryState& state) {
  HostResult<std::optional<std::string>> value = System().ReadExtendedAttribute(entry, kAttributeName);
  if (!value.Failed()) {
    state.valueRead = true;
    state.storedValue = value.Value();
  }
  if (!value.Failed() && value.Value()) {
    const std::optional<DosAttributeValue> decoded = DecodeDosAttributeValue(*value.Value());
    if (decoded && decoded->attributesValid) {
      storedBits = static_cast<uint8_t>(decoded->attributes & kStoredBits);
      return {};
    }
  }
  storedBits = DefaultBits(hostPath, facts);
  // A value that may not be read (5) is a failure to get the attributes, never "no value".
  if (value.Failed()) return HostError(value.Error());
  return {};
}

uint16_t AttributesOf(const EntryFacts& facts, uint8_t storedBits);

// The entry a reading names, for the calls that change it.
EntryName NameOf(const EntryAttributes& read) {
  EntryName entry;
  entry.directory = read.directory;
  entry.name = read.directory == kNoDirectory ? read.hostPath : read.name;
  entry.followLink = read.followLink;
  entry.device = read.volume;
  entry.inode = read.fileIndex;
  return entry;
}

// What a later set needs of the facts, kept in the reading.
void KeepState(const EntryFacts& facts, uint8_t storedBits, HostEntryState& state) {
  state.mode = facts.mode & 07777;
  state.storedBits = storedBits;
  state.owner = facts.owner;
  state.isDirectory = facts.isDirectory;
  state.isSpecial = facts.isSpecial;
  state.immutability = facts.immutability;
  state.mountKnown = facts.mountKnown;
  state.mount = facts.mount;
}

// The facts a change check takes, as the reading kept them.
EntryFacts KeptFacts(const EntryAttributes& read) {
  EntryFacts facts;
  facts.exists = read.exists;
  facts.owner = read.state.owner;
  facts.isSpecial = read.state.isSpecial;
  facts.immutability = read.state.immutability;
  facts.mountKnown = read.state.mountKnown;
  facts.isDirectory = read.state.isDirectory;
  facts.mount = read.state.mount;
  facts.device = read.volume;
  facts.inode = read.fileIndex;
  facts.mode = read.state.mode;
  return facts;
}

// What the entry holds now and the value that stores bits in its place: Samba's layout is kept with
// only its attribute word changed; an entry without a readable value gets the plain form.
struct StoredValues {
  std::optional<std::string> old;
  std::string value;
};

HostResult<StoredValues> ValuesFor(const EntryAttributes& read, const EntryName& entry, uint8_t bits) {
  HostResult<std::optional<std::string>> value{read.state.storedValue};
  if (!read.state.valueRead) value = System().ReadExtendedAttribute(entry, kAttributeName);
  if (value.Failed()) return HostError(value.Error());
  std::optional<DosAttributeValue> stored;
  if (value.Value()) stored = DecodeDosAttributeValue(*value.Value());
  const uint32_t kept = stored && stored->attributesValid ? stored->attributes & ~uint32_t{kStoredBits} : 0;
  return {StoredValues{value.Value(), EncodeDosAttributeValue(stored, kept | bits)}};
}

// The catchable signals held off while an entry is part way through a change (its owner's write bit
// lifted, or its mode and value not yet agreeing), so that Ctrl-C, SIGTERM or SIGHUP ends the program
// only once the entry is whole again; a signal that came meanwhile is taken when they are let through.
class SignalsHeld {
 public:
  SignalsHeld() = default;
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() {
    if (held_) System().HoldEndingSignals(false);
  }
  void Hold() {
    if (held_) return;
    System().HoldEndingSignals(true);
    held_ = true;
  }

 private:
  bool held_ = false;
};

// Puts back the value the entry held before a change (none: the attribute removed).
HostResult<> PutValueBack(const EntryName& entry, const std::optional<std::string>& old) {
  SystemCalls& system = System();
  if (old) return system.WriteExtendedAttribute(entry, kAttributeName, *old);
  return system.RemoveExtendedAttribute(entry, kAttributeName);
}

// Writes the stored bits. Where the extended attribute needs write permission that the file lacks (an
// owner who is not the superuser, a read-only file), the owner's write bit is lifted for that write
// alone and the mode put back exactly as it was, the signals held off meanwhile. Where the mode cannot
// be put back, the value is put back too and the mode tried once more.
HostResult<> WriteStoredBits(const EntryName& entry, uint32_t mode, const StoredValues& values, SignalsHeld& held) {
  SystemCalls& system = System();
  const HostResult<> written = system.WriteExtendedAttribute(entry, kAttributeName, values.value);
  if (!written.Failed()) return {};
  if (written.Error() != kAccessDenied || (mode & 0200) != 0) return written;
  held.Hold();
  const HostResult<> lifted = system.ChangeMode(entry, mode | 0200);
  if (lifted.Failed()) return lifted;
  const HostResult<> second = system.WriteExtendedAttribute(entry, kAttributeName, values.value);
  const HostResult<> putBack = system.ChangeMode(entry, mode);
  if (!putBack.Failed()) return second;
  if (!second.Failed()) (void)PutValueBack(entry, values.old);  // the failure reported is the mode's
  (void)system.ChangeMode(entry, mode);
  return putBack;
}

// Reads the entry into read; read.hostPath is set.
void ReadEntry(const EntryName& entry, EntryAttributes& read) {
  const EntryFacts facts = System().Inspect(entry);
  read.exists = facts.exists;
  read.isSymbolicLink = facts.isSymbolicLink;
  read.directory = entry.directory;
  read.name = entry.directory == kNoDirectory ? std::string() : entry.name;
  read.followLink = entry.followLink;
  read.volume = facts.device;
  read.fileIndex = facts.inode;
  EntryName same = entry;
  same.device = facts.device;
  same.inode = facts.inode;
  uint8_t storedBits = 0;
  // A name that is there but cannot be looked up is a failure to get its attributes, never passed over.
  if (!facts.exists && facts.lookupError != 0) {
    read.exists = true;
    read.error = facts.lookupError;
  } else if (!facts.exists)
    read.error = entry.directory == kNoDirectory ? MissingEntryError(read.hostPath) : kFileNotFound;
  else if (facts.isDangling)
    read.error = kFileNotFound;
  else
    read.error = ReadStoredBits(same, read.hostPath, facts, storedBits, read.state).Error();
  // A dangling link reads as a file with the bits of one that has no stored value.
  if (read.error != 0) storedBits = DefaultBits(read.hostPath, facts);
  read.attributes = AttributesOf(facts, storedBits);
  KeepState(facts, storedBits, read.state);
}

// The one rule of read-only, for a listing and for a write alike: 01h in the stored value (all that a
// Samba client sets) or, on a file, no write permission bit at all.
uint16_t AttributesOf(const EntryFacts& facts, uint8_t storedBits) {
  uint16_t attributes = storedBits;
  if (facts.isDirectory)
    attributes |= kDirectoryAttribute;
  else if ((facts.mode & 0222) == 0)
    attributes |= kReadOnlyAttribute;
  return attributes;
}

}  // namespace

EntryAttributes ReadEntryAttributes(const std::string& hostPath) {
  EntryAttributes read;
  read.hostPath = hostPath;
  ReadEntry(EntryName(hostPath), read);
  return read;
}

EntryAttributes ReadEntryAttributesIn(DirectoryHandle directory, const std::string& name, bool followLink,
                                      std::string hostPath, EntryType listed) {
  EntryAttributes read;
  if (posix::TakeReadAhead(directory, name, followLink, read)) {
    read.hostPath = std::move(hostPath);
    return read;
  }
  // One reading in eight is timed: enough to tell a slow mount within a folder, at no cost to a
  // quick one.
  static size_t readings = 0;
  if (++readings % 8 != 0)
    return posix::ReadEntryAttributesNow(directory, name, followLink, std::move(hostPath), listed);
  const auto start = std::chrono::steady_clock::now();
  read = posix::ReadEntryAttributesNow(directory, name, followLink, std::move(hostPath), listed);
  posix::NoteReadingTime(std::chrono::steady_clock::now() - start);
  return read;
}

EntryAttributes posix::ReadEntryAttributesNow(DirectoryHandle directory, const std::string& name, bool followLink,
                                              std::string hostPath, EntryType listed) {
  EntryAttributes read;
  read.hostPath = std::move(hostPath);
  EntryName entry;
  entry.directory = directory;
  entry.name = name;
  entry.followLink = followLink;
  entry.listedType = listed;
  ReadEntry(entry, read);
  return read;
}

bool FileIsReadOnly(const std::string& hostPath) {
  const EntryAttributes read = ReadEntryAttributes(hostPath);
  return read.error == 0 && (read.attributes & kDirectoryAttribute) == 0 && (read.attributes & kReadOnlyAttribute) != 0;
}

HostResult<> SetEntryAttributes(const EntryAttributes& read, uint16_t attributes) {
  if (read.error != 0) return HostError(read.error);
  if (attributes & (kVolumeLabelAttribute | kDirectoryAttribute)) return HostError(kAccessDenied);
  SystemCalls& system = System();
  const bool isDirectory = (read.attributes & kDirectoryAttribute) != 0;
  const uint8_t storedBits = read.state.storedBits;
  const uint8_t newBits = static_cast<uint8_t>(attributes & kStoredBits);
  const EntryName entry = NameOf(read);
  if (newBits == (read.attributes & kStoredBits)) return system.ChangeWouldFail(entry, KeptFacts(read));
  const uint32_t mode = read.state.mode;
  uint32_t newMode = mode;
  if (!isDirectory) {
    const bool writable = (mode & 0222) != 0;
    if ((newBits & kReadOnlyAttribute) && writable) newMode = mode & ~0222u;
    if (!(newBits & kReadOnlyAttribute) && !writable)
      newMode = mode | 0600 | (((mode & 0444) >> 1) & ~system.FileCreationMask());
  }
  if (newBits == storedBits) return system.ChangeMode(entry, newMode);
  const HostResult<StoredValues> values = ValuesFor(read, entry, newBits);
  if (values.Failed()) return HostError(values.Error());
  // Read-only cleared: the mode first, so that the extended attribute can be written; set: the mode
  // last. A failure of the second write puts the first back, so the entry keeps what it had; the
  // signals are held off from the first write to the last.
  SignalsHeld held;
  const bool modeFirst = newMode != mode && (newMode & 0200) != 0;
  if (newMode != mode) held.Hold();
  if (modeFirst) {
    const HostResult<> changed = system.ChangeMode(entry, newMode);
    if (changed.Failed()) return changed;
  }
  HostResult<> written = WriteStoredBits(entry, modeFirst ? newMode : mode, values.Value(), held);
  // Where the file system keeps no values, read-only set on a file is still kept by its write bits.
  const bool valueKept = !written.Failed();
  if (written.Error() == kAccessDenied && !isDirectory && (newBits ^ storedBits) == kReadOnlyAttribute &&
      (newBits & kReadOnlyAttribute))
    written = {};
  if (written.Failed()) {
    // The failure reported is the value's; the mode is put back as well as it can be.
    if (modeFirst) (void)system.ChangeMode(entry, mode);
    return written;
  }
  if (modeFirst || newMode == mode) return {};
  const HostResult<> changed = system.ChangeMode(entry, newMode);
  // A mode that cannot be changed leaves the value as it was too: the failure reported is the mode's.
  if (changed.Failed() && valueKept) (void)PutValueBack(entry, values.Value().old);
  return changed;
}

}  // namespace platform
