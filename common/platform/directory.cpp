#include "common/platform/directory.h"

#include <algorithm>
#include <cstddef>

#include "common/platform/dos_path.h"
#include "common/platform/host.h"

namespace platform {
namespace {

constexpr char kAttributeName[] = "user.DOSATTRIB";
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;

unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// The position after the character that starts at at: a UTF-8 lead byte and its continuation bytes,
// or a single byte that is not UTF-8.
size_t NextCharacter(std::string_view text, size_t at) {
  ++at;
  for (int continuation = 0;
       continuation < 3 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++continuation)
    ++at;
  return at;
}

bool Matches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starPattern = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = NextCharacter(name, n);
    } else if (p < pattern.size() && Folded(pattern[p]) == Folded(name[n])) {
      ++p;
      ++n;
    } else if (starPattern != std::string_view::npos) {
      // Let the last star take one more character and try again from there.
      p = starPattern + 1;
      starName = NextCharacter(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  if (!directory.empty() && directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The last component of a host path, trailing slashes ignored.
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsSeparator(std::string_view pattern, size_t at) {
  return pattern[at] == '/' || pattern[at] == '\\' || (at == 1 && pattern[at] == ':');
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

uint8_t StoredBitsOf(const EntryFacts& facts) {
  return static_cast<uint8_t>(kHiddenAttribute | kSystemAttribute | kArchiveAttribute |
                              (facts.isDirectory ? kReadOnlyAttribute : 0));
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

// The stored bits of an entry whose facts are in read; 0 or the DOS error of reading them.
int ReadStoredBits(EntryAttributes& read) {
  std::string value;
  int error = 0;
  uint32_t bits = 0;
  if (CurrentHost().ReadExtendedAttribute(read.hostPath, kAttributeName, value, error) &&
      ParseStoredValue(value, bits)) {
    read.storedBits = static_cast<uint8_t>(bits & StoredBitsOf(read.facts));
    return 0;
  }
  read.storedBits = DefaultBits(read.hostPath, read.facts);
  // Access denied here means the file system keeps no user attributes (or will not show them):
  // the entry has the bits it would have without one.
  return error == kAccessDenied ? 0 : error;
}

uint16_t AttributesOf(const EntryAttributes& read) {
  uint16_t attributes = read.storedBits;
  if (read.facts.isDirectory)
    attributes |= kDirectoryAttribute;
  else if ((read.facts.mode & 0222) == 0)
    attributes |= kReadOnlyAttribute;
  return attributes;
}

// Reads an entry whose facts are in read.
void CompleteReading(EntryAttributes& read) {
  if (!read.facts.exists)
    read.error = MissingEntryError(read.hostPath);
  else if (read.facts.isDangling)
    read.error = kFileNotFound;
  else
    read.error = ReadStoredBits(read);
  // A dangling link reads as a file with the bits of one that has no stored value.
  if (read.error != 0) read.storedBits = DefaultBits(read.hostPath, read.facts);
  read.attributes = AttributesOf(read);
}

}  // namespace

bool NameMatches(std::string_view pattern, std::string_view name) {
  if (Matches(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         Matches(pattern.substr(0, pattern.size() - 2), name);
}

int FindFirstEntry(std::string_view pattern, uint8_t mask, EntrySearch& search) {
  size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern, cut - 1)) --cut;
  const std::string_view namePattern = pattern.substr(cut);
  std::string_view directory = pattern.substr(0, cut);
  // "SUB\" names SUB; "\", "C:\" and "C:" stay as they are.
  if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\') &&
      !(directory.size() == 3 && directory[1] == ':'))
    directory.remove_suffix(1);
  std::string hostDirectory = ".";
  if (!directory.empty()) {
    const HostPath resolved = ResolveDosPath(directory);
    if (resolved.error != 0) {
      search = EntrySearch{};
      return resolved.error;
    }
    if (!resolved.path.empty()) hostDirectory = resolved.path;
  }
  return FindFirstEntryInDirectory(hostDirectory, namePattern, mask, search);
}

int FindFirstEntryInDirectory(const std::string& hostDirectory, std::string_view namePattern, uint8_t mask,
                              EntrySearch& search) {
  search = EntrySearch{};
  search.hostDirectory = hostDirectory;
  search.mask = mask;
  std::vector<std::string> names;
  int error = 0;
  if (!CurrentHost().ListDirectory(hostDirectory, names, error))
    return error == 0 || error == kFileNotFound ? kPathNotFound : error;
  std::sort(names.begin(), names.end());
  for (const char* dots : {".", ".."})
    if (NameMatches(namePattern, dots)) search.names.emplace_back(dots);
  for (std::string& name : names)
    if (NameMatches(namePattern, name)) search.names.push_back(std::move(name));
  return FindNextEntry(search);
}

int FindNextEntry(EntrySearch& search) {
  const auto excluded =
      static_cast<uint8_t>((kHiddenAttribute | kSystemAttribute | kDirectoryAttribute) & ~search.mask);
  while (search.next < search.names.size()) {
    std::string& name = search.names[search.next++];
    EntryAttributes read;
    read.hostPath = JoinPath(search.hostDirectory, name);
    read.facts = CurrentHost().Inspect(read.hostPath);
    // An entry that went away since the directory was read is not reported.
    if (!read.facts.exists) continue;
    CompleteReading(read);
    if (read.attributes & excluded) continue;
    search.entry.name = std::move(name);
    search.entry.attributes = static_cast<uint8_t>(read.attributes);
    search.entry.isSymbolicLink = read.facts.isSymbolicLink;
    search.entry.current = std::move(read);
    return 0;
  }
  return kNoMoreFiles;
}

int GetFileAttributes(std::string_view path, uint16_t& attributes) {
  const HostPath resolved = ResolveDosPath(path);
  if (resolved.error != 0) return resolved.error;
  EntryAttributes read;
  if (ReadEntryAttributes(resolved.path.empty() ? "." : resolved.path, read) == 0) attributes = read.attributes;
  return read.error;
}

int SetFileAttributes(std::string_view path, uint16_t attributes) {
  const HostPath resolved = ResolveDosPath(path);
  if (resolved.error != 0) return resolved.error;
  EntryAttributes read;
  ReadEntryAttributes(resolved.path.empty() ? "." : resolved.path, read);
  return SetEntryAttributes(read, attributes);
}

int ReadEntryAttributes(const std::string& hostPath, EntryAttributes& read) {
  read = EntryAttributes{};
  read.hostPath = hostPath;
  read.facts = CurrentHost().Inspect(hostPath);
  CompleteReading(read);
  return read.error;
}

int SetEntryAttributes(const EntryAttributes& read, uint16_t attributes) {
  if (read.error != 0) return read.error;
  if (attributes & (kVolumeLabelAttribute | kDirectoryAttribute)) return kAccessDenied;
  Host& host = CurrentHost();
  const uint8_t newBits = static_cast<uint8_t>(attributes & StoredBitsOf(read.facts));
  const uint32_t mode = read.facts.mode;
  uint32_t newMode = mode;
  if (!read.facts.isDirectory) {
    const bool readOnly = (mode & 0222) == 0;
    if ((attributes & kReadOnlyAttribute) && !readOnly) newMode = mode & ~0222u;
    if (!(attributes & kReadOnlyAttribute) && readOnly)
      newMode = mode | 0600 | (((mode & 0444) >> 1) & ~host.FileCreationMask());
  }
  if (newBits == read.storedBits && newMode == mode) return host.ChangeWouldFail(read.hostPath);
  // The extended attribute first: where the file system keeps none, nothing has changed yet.
  int error = 0;
  if (newBits != read.storedBits &&
      !host.WriteExtendedAttribute(read.hostPath, kAttributeName, StoredValue(newBits), error))
    return error;
  if (newMode != mode && !host.ChangeMode(read.hostPath, newMode, error)) return error;
  return 0;
}

}  // namespace platform
