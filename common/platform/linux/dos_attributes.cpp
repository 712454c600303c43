// DOS attributes on Linux, kept the way Samba and Wine keep them, so that the three agree on the same
// files: read-only of a file as the absence of every write permission bit; hidden, system and archive
// (and read-only of a directory) in the extended attribute user.DOSATTRIB, as the text "0x" and hex
// digits. What the entry holds is read once, and a set compares with that reading.
#include <algorithm>
#include <cstddef>

#include "common/platform/directory.h"
#include "common/platform/linux/linux_host.h"

namespace platform {
namespace {

constexpr char kAttributeName[] = "user.DOSATTRIB";
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;

// What a reading keeps for a later set: the permission bits and the stored bits, in hostState.
constexpr uint32_t kModeMask = 07777;
constexpr int kStoredBitsShift = 16;

uint32_t ModeOf(const EntryAttributes& read) { return read.hostState & kModeMask; }
uint8_t StoredBitsOf(const EntryAttributes& read) { return static_cast<uint8_t>(read.hostState >> kStoredBitsShift); }

// The last component of a host path, trailing slashes ignored.
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Hidden, system and archive (and read-only of a directory) as user.DOSATTRIB holds them: "0x" and
// hex digits, optionally followed by NUL bytes. Any other form (Samba's binary blobs begin with NUL)
// holds nothing this module can read.
bool ParseStoredValue(const std::string& value, uint32_t& bits) {
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
  bits = 0;
  size_t at = 2;
  for (; at < value.size(); ++at) {
    const char c = value[at];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) break;
    bits = (bits << 4 | static_cast<uint32_t>(digit)) & 0xFFFFFF;
  }
  if (at == 2) return false;
  return std::all_of(value.begin() + static_cast<std::ptrdiff_t>(at), value.end(), [](char c) { return c == '\0'; });
}

std::string StoredValue(uint8_t bits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string value = "0x";
  if (bits >= 0x10) value += kDigits[bits >> 4];
  value += kDigits[bits & 0x0F];
  return value;
}

// The bits that user.DOSATTRIB holds for an entry.
uint8_t StorableBits(bool isDirectory) {
  return static_cast<uint8_t>(kHiddenAttribute | kSystemAttribute | kArchiveAttribute |
                              (isDirectory ? kReadOnlyAttribute : 0));
}

// The bits an entry has without a readable user.DOSATTRIB.
uint8_t DefaultBits(const std::string& hostPath, const EntryFacts& facts) {
  uint8_t bits = facts.isDirectory ? 0 : kArchiveAttribute;
  const std::string_view name = LastComponent(hostPath);
  if (name.size() > 1 && name[0] == '.' && name != "..") bits |= kHiddenAttribute;
  return bits;
}

int MissingEntryError(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return kFileNotFound;
  const EntryFacts parent = CurrentHost().Inspect(slash == 0 ? "/" : hostPath.substr(0, slash));
  return parent.exists && parent.isDirectory ? kFileNotFound : kPathNotFound;
}

// The stored bits of an entry; 0 or the DOS error of reading them.
int ReadStoredBits(const std::string& hostPath, const EntryFacts& facts, uint8_t& storedBits) {
  std::string value;
  int error = 0;
  uint32_t bits = 0;
  if (CurrentHost().ReadExtendedAttribute(hostPath, kAttributeName, value, error) && ParseStoredValue(value, bits)) {
    storedBits = static_cast<uint8_t>(bits & StorableBits(facts.isDirectory));
    return 0;
  }
  storedBits = DefaultBits(hostPath, facts);
  // Access denied here means the file system keeps no user attributes (or will not show them):
  // the entry has the bits it would have without one.
  return error == kAccessDenied ? 0 : error;
}

uint16_t AttributesOf(const EntryFacts& facts, uint8_t storedBits) {
  uint16_t attributes = storedBits;
  if (facts.isDirectory)
    attributes |= kDirectoryAttribute;
  else if ((facts.mode & 0222) == 0)
    attributes |= kReadOnlyAttribute;
  return attributes;
}

}  // namespace

int ReadEntryAttributes(const std::string& hostPath, EntryAttributes& read) {
  read = EntryAttributes{};
  read.hostPath = hostPath;
  const EntryFacts facts = CurrentHost().Inspect(hostPath);
  read.exists = facts.exists;
  read.isSymbolicLink = facts.isSymbolicLink;
  uint8_t storedBits = 0;
  if (!facts.exists)
    read.error = MissingEntryError(hostPath);
  else if (facts.isDangling)
    read.error = kFileNotFound;
  else
    read.error = ReadStoredBits(hostPath, facts, storedBits);
  // A dangling link reads as a file with the bits of one that has no stored value.
  if (read.error != 0) storedBits = DefaultBits(hostPath, facts);
  read.attributes = AttributesOf(facts, storedBits);
  read.hostState = (facts.mode & kModeMask) | static_cast<uint32_t>(storedBits) << kStoredBitsShift;
  return read.error;
}

int SetEntryAttributes(const EntryAttributes& read, uint16_t attributes) {
  if (read.error != 0) return read.error;
  if (attributes & (kVolumeLabelAttribute | kDirectoryAttribute)) return kAccessDenied;
  Host& host = CurrentHost();
  const bool isDirectory = (read.attributes & kDirectoryAttribute) != 0;
  const uint8_t storedBits = StoredBitsOf(read);
  const uint8_t newBits = static_cast<uint8_t>(attributes & StorableBits(isDirectory));
  const uint32_t mode = ModeOf(read);
  uint32_t newMode = mode;
  if (!isDirectory) {
    const bool readOnly = (mode & 0222) == 0;
    if ((attributes & kReadOnlyAttribute) && !readOnly) newMode = mode & ~0222u;
    if (!(attributes & kReadOnlyAttribute) && readOnly)
      newMode = mode | 0600 | (((mode & 0444) >> 1) & ~host.FileCreationMask());
  }
  if (newBits == storedBits && newMode == mode) return host.ChangeWouldFail(read.hostPath);
  // The extended attribute first: where the file system keeps none, nothing has changed yet.
  int error = 0;
  if (newBits != storedBits && !host.WriteExtendedAttribute(read.hostPath, kAttributeName, StoredValue(newBits), error))
    return error;
  if (newMode != mode && !host.ChangeMode(read.hostPath, newMode, error)) return error;
  return 0;
}

}  // namespace platform
