#include "common/platform/directory.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/platform/host.h"

namespace platform {
namespace {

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
  // What a walk asks of every level matches every name, with no search through it.
  if (pattern == "*.*" || pattern == "*") return true;
  if (Matches(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return Matches(pattern.substr(0, pattern.size() - 2), name);
  // A name without a dot has an empty extension, which a pattern's final dot stands for.
  return pattern.size() >= 2 && pattern.back() == '.' && name.find('.') == std::string_view::npos &&
         Matches(pattern.substr(0, pattern.size() - 1), name);
}

EntrySearch::EntrySearch(EntrySearch&& other) noexcept { *this = std::move(other); }

EntrySearch& EntrySearch::operator=(EntrySearch&& other) noexcept {
  if (this == &other) return *this;
  if (directory != kNoDirectory) HostCloseDirectory(directory);
  entry = std::move(other.entry);
  hostDirectory = std::move(other.hostDirectory);
  typedDirectory = std::move(other.typedDirectory);
  directory = other.directory;
  other.directory = kNoDirectory;
  topLevel = other.topLevel;
  exactName = other.exactName;
  names = std::move(other.names);
  next = other.next;
  mask = other.mask;
  listingError = other.listingError;
  birth = other.birth;
  return *this;
}

EntrySearch::~EntrySearch() {
  if (directory != kNoDirectory) HostCloseDirectory(directory);
}

namespace {

// Takes the directory that opened gives, reads it and keeps its names that match the pattern, in
// byte order with "." and ".." first; then finds the first entry.
HostResult<> StartSearch(EntrySearch& search, const HostResult<DirectoryHandle>& opened, std::string_view namePattern) {
  if (opened.Failed()) return HostError(opened.Error() == kFileNotFound ? kPathNotFound : opened.Error());
  search.directory = opened.Value();
  // A name that exists exactly as typed is looked up, not listed: a directory that may be searched
  // but not read holds it too.
  if (search.exactName && !namePattern.empty() && namePattern != "." && namePattern != "..") {
    search.names.push_back({std::string(namePattern), EntryType::Unknown});
    return FindNextEntry(search);
  }
  HostResult<DirectoryListing> listed = HostReadDirectory(search.directory);
  if (listed.Failed()) {
    search.listingError = listed.Error();
    return HostError(listed.Error());
  }
  // A listing that failed part-way still gives what it read.
  search.listingError = listed.Value().stoppedBy;
  std::vector<DirectoryEntry>& entries = listed.Value().entries;
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  const auto matches = [&](std::string_view name) {
    return search.exactName ? name == namePattern : NameMatches(namePattern, name);
  };
  search.names.reserve(entries.size() + 2);
  // A walk's own levels never use "." and "..": they are not looked up there.
  if (search.topLevel)
    for (const char* dots : {".", ".."})
      if (matches(dots)) search.names.push_back({dots, EntryType::Directory});
  for (DirectoryEntry& found : entries)
    if (matches(found.name)) search.names.push_back(std::move(found));
  return FindNextEntry(search);
}

}  // namespace

HostResult<> FindFirstEntry(std::string_view pattern, uint8_t mask, EntrySearch& search) {
  search = EntrySearch{};
  search.mask = mask;
  size_t cut = pattern.size();
  // A name that exists exactly as typed is that entry, backslashes and colons in it included.
  search.exactName = NamesExistingEntry(pattern);
  if (search.exactName) {
    const size_t slash = pattern.find_last_of('/');
    cut = slash == std::string_view::npos ? 0 : slash + 1;
  } else {
    while (cut > 0 && !IsSeparator(pattern, cut - 1)) --cut;
  }
  const std::string_view namePattern = pattern.substr(cut);
  std::string_view directory = pattern.substr(0, cut);
  search.typedDirectory = std::string(directory);
  // "SUB\" names SUB; "\", "C:\" and "C:" stay as they are.
  if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\') &&
      !(directory.size() == 3 && directory[1] == ':'))
    directory.remove_suffix(1);
  std::string hostDirectory = ".";
  if (!directory.empty()) {
    const HostPath resolved = search.exactName ? HostPath{std::string(directory), 0} : ResolveDosPath(directory);
    if (resolved.error != 0) return HostError(resolved.error);
    if (!resolved.path.empty()) hostDirectory = resolved.path;
  }
  // A link on the way to the names that the pattern matches, the folder's own included, that may not
  // be followed.
  if (const HostResult<> way = HostFollowFolderLinks(hostDirectory); way.Failed()) return way;
  search.hostDirectory = hostDirectory;
  return StartSearch(search, HostOpenDirectory(hostDirectory), namePattern);
}

HostResult<> FindFirstEntryBelow(const EntrySearch& outer, std::string_view namePattern, uint8_t mask,
                                 EntrySearch& inner) {
  inner = EntrySearch{};
  inner.mask = mask;
  inner.topLevel = false;
  return StartSearch(inner, HostOpenDirectoryBelow(outer.entry.current), namePattern);
}

HostResult<> FindNextEntry(EntrySearch& search) {
  const auto excluded =
      static_cast<uint8_t>((kHiddenAttribute | kSystemAttribute | kDirectoryAttribute) & ~search.mask);
  while (search.next < search.names.size()) {
    DirectoryEntry& found = search.names[search.next++];
    EntryAttributes read;
    std::string hostPath = search.topLevel ? HostJoinPath(search.hostDirectory, found.name) : found.name;
    if (!search.topLevel && found.type == EntryType::SymbolicLink) {
      // Below the top level a link is reported as a link and never looked through.
      read.hostPath = std::move(hostPath);
      read.exists = read.isSymbolicLink = true;
    } else {
      read = ReadEntryAttributesIn(search.directory, found.name, search.topLevel, std::move(hostPath), found.type);
      // Asked after the reading: a link that may be followed is one that others cannot take away from
      // a sticky folder, so the entry read is the one that is there.
      if (read.isSymbolicLink && !HostMayFollowLink(search.directory, found.name)) {
        EntryAttributes refused;
        refused.hostPath = std::move(read.hostPath);
        refused.error = kAccessDenied;
        refused.attributes = kArchiveAttribute;
        refused.exists = refused.isSymbolicLink = true;
        refused.directory = search.directory;
        refused.name = found.name;
        refused.followLink = false;
        read = std::move(refused);
      }
    }
    // An entry that went away since the directory was read is not reported.
    if (!read.exists) continue;
    if (read.attributes & excluded) continue;
    search.entry.name = std::move(found.name);
    search.entry.attributes = static_cast<uint8_t>(read.attributes);
    search.entry.isSymbolicLink = read.isSymbolicLink;
    search.entry.current = std::move(read);
    return {};
  }
  return HostError(kNoMoreFiles);
}

HostResult<> EntryWalk::Start(std::string_view pattern, uint8_t mask) {
  levels_.clear();
  levels_.emplace_back();
  return FindFirstEntry(pattern, mask, levels_.back());
}

HostResult<> EntryWalk::Descend(uint8_t mask) {
  EntrySearch inner;
  HostResult<> found = FindFirstEntryBelow(levels_.back(), "*.*", mask, inner);
  levels_.push_back(std::move(inner));
  // The level that the walk is now openLevels_ below lets go; the top level never does.
  if (levels_.size() > openLevels_ + 1) LetGo(levels_.size() - 1 - openLevels_);
  return found;
}

void EntryWalk::LetGo(size_t at) {
  EntrySearch& level = levels_[at];
  if (level.directory == kNoDirectory) return;
  level.birth = HostDirectoryBirth(level.directory);
  HostCloseDirectory(level.directory);
  level.directory = kNoDirectory;
  level.entry.current.directory = kNoDirectory;
}

namespace {

// Whether a directory opened again is the one that level let go, not one made since under an inode
// number that the file system gave again; the one that is not is closed.
bool IsTheOneLetGo(const EntrySearch& level, DirectoryHandle opened) {
  if (level.birth == 0 || HostDirectoryBirth(opened) == level.birth) return true;
  HostCloseDirectory(opened);
  return false;
}

}  // namespace

HostResult<> EntryWalk::Reopen(size_t at) {
  // Each level is the directory that the level above it found: the same name, volume and file.
  size_t from = at;
  while (from > 1 && levels_[from - 1].directory == kNoDirectory) --from;
  if (levels_[from - 1].directory == kNoDirectory) return HostError(kPathNotFound);
  for (size_t level = from; level <= at; ++level) {
    const HostResult<DirectoryHandle> opened = HostOpenDirectoryBelow(levels_[level - 1].entry.current);
    // The levels opened only on the way are let go again.
    if (level > from) LetGo(level - 1);
    if (opened.Failed()) return HostError(opened.Error());
    if (!IsTheOneLetGo(levels_[level], opened.Value())) return HostError(kPathNotFound);
    levels_[level].directory = opened.Value();
    levels_[level].entry.current.directory = opened.Value();
  }
  return {};
}

HostResult<> EntryWalk::Ascend() {
  if (levels_.size() <= 1) return HostError(kNoMoreFiles);
  EntrySearch below = std::move(levels_.back());
  levels_.pop_back();
  EntrySearch& level = levels_.back();
  // A level with nothing left to find needs no directory.
  if (level.next >= level.names.size()) return HostError(kNoMoreFiles);
  if (level.directory == kNoDirectory) {
    HostResult<DirectoryHandle> opened = HostError(kPathNotFound);
    const EntryAttributes& found = levels_[levels_.size() - 2].entry.current;
    if (below.directory != kNoDirectory) opened = HostOpenDirectoryAbove(below.directory, found);
    if (!opened.Failed() && !IsTheOneLetGo(level, opened.Value())) opened = HostError(kPathNotFound);
    // Moved away since, the level below no longer leads back: the way down from a level still open.
    HostResult<> reopened;
    if (!opened.Failed()) {
      level.directory = opened.Value();
      level.entry.current.directory = opened.Value();
    } else {
      reopened = Reopen(levels_.size() - 1);
    }
    if (reopened.Failed()) {
      level.next = level.names.size();
      return reopened;
    }
  }
  return FindNextEntry(level);
}

HostResult<uint16_t> GetFileAttributes(std::string_view path) {
  const HostPath resolved = ResolveDosPath(path);
  if (resolved.error != 0) return HostError(resolved.error);
  const EntryAttributes read = ReadEntryAttributes(resolved.path.empty() ? "." : resolved.path);
  if (read.error != 0) return HostError(read.error);
  return {read.attributes};
}

HostResult<> SetFileAttributes(std::string_view path, uint16_t attributes) {
  const HostPath resolved = ResolveDosPath(path);
  if (resolved.error != 0) return HostError(resolved.error);
  return SetEntryAttributes(ReadEntryAttributes(resolved.path.empty() ? "." : resolved.path), attributes);
}

}  // namespace platform
