#include "common/platform/directory.h"

#include <algorithm>
#include <cstddef>

#include "common/platform/dos_path.h"
#include "common/platform/host.h"

namespace platform {
namespace {

constexpr int kFileNotFound = 2;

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

bool IsSeparator(std::string_view pattern, size_t at) {
  return pattern[at] == '/' || pattern[at] == '\\' || (at == 1 && pattern[at] == ':');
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
  HostResult<std::vector<std::string>> listed = HostListDirectory(hostDirectory);
  if (listed.Failed()) return listed.error == kFileNotFound ? kPathNotFound : listed.error;
  std::vector<std::string>& names = listed.value;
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
    ReadEntryAttributes(HostJoinPath(search.hostDirectory, name), read);
    // An entry that went away since the directory was read is not reported.
    if (!read.exists) continue;
    if (read.attributes & excluded) continue;
    search.entry.name = std::move(name);
    search.entry.attributes = static_cast<uint8_t>(read.attributes);
    search.entry.isSymbolicLink = read.isSymbolicLink;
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

}  // namespace platform
