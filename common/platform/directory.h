// DOS directory search and file attributes. A search lists the entries of one directory whose names
// match a wildcard pattern, in byte order of their names. How the attributes are kept is the host's:
// the searches and walks here are written on the directory calls of host.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/host.h"

namespace platform {

// The bits of a DOS attribute byte.
inline constexpr uint8_t kReadOnlyAttribute = 0x01;
inline constexpr uint8_t kHiddenAttribute = 0x02;
inline constexpr uint8_t kSystemAttribute = 0x04;
inline constexpr uint8_t kVolumeLabelAttribute = 0x08;
inline constexpr uint8_t kDirectoryAttribute = 0x10;
inline constexpr uint8_t kArchiveAttribute = 0x20;

// One entry that a search found.
struct FoundEntry {
  std::string name;        // whole, as the host spells it
  uint8_t attributes = 0;  // of what a symbolic link points to; a dangling link counts as a file
  bool isSymbolicLink = false;
  EntryAttributes current;  // the entry's attributes as read when it was found
};

// The state of one search. Each search is its own object, so searches nest. It holds its directory
// open, so that its entries are looked up in that directory whatever is renamed or swapped meanwhile
// (a walk's level lets go of it while the walk is far below, and gets it back, as EntryWalk says).
struct EntrySearch {
  EntrySearch() = default;
  EntrySearch(EntrySearch&& other) noexcept;
  EntrySearch& operator=(EntrySearch&& other) noexcept;
  ~EntrySearch();

  FoundEntry entry;  // the entry the last successful call found
  // The directory's host path; a walk's levels below the top keep none, their entries being reached
  // through the open directory (so that a walk's memory grows with its depth, not its square).
  std::string hostDirectory;
  std::string typedDirectory;  // the part of the user's pattern before the names it matched
  DirectoryHandle directory = kNoDirectory;
  bool topLevel = true;               // below it, symbolic links are reported as links, not looked through
  bool exactName = false;             // the pattern named an existing entry exactly
  std::vector<DirectoryEntry> names;  // the matching names still to report, "." and ".." first
  size_t next = 0;
  uint8_t mask = 0;
  // The DOS error of a listing that failed (part-way or at once); the names read before it are found.
  int listingError = 0;
  // A walk's level that let go of its directory: what tells that directory from a later one with the
  // same inode number (HostDirectoryBirth), 0 where nothing does.
  uint64_t birth = 0;
};

// Whether a name matches a wildcard pattern as DOS matches it: ASCII letters in either case, '*' any
// run of characters (dots included), '?' exactly one character; a pattern ending in ".*" also
// matches the names that the pattern without it matches, so "*.*" matches every name; and one
// ending in a dot also matches the names without a dot that the pattern without it matches ("*."
// is every name without an extension).
bool NameMatches(std::string_view pattern, std::string_view name);

// Starts a search for the entries that pattern names: a path typed by the user, wildcards in its
// last component only. Hidden, system and directory entries are found only when mask holds their
// bit; there is never a volume label. 0 with the first entry in search.entry, or the DOS error
// (3 when the directory does not exist, 15 another drive, 18 when nothing matches, the listing's
// error when it could not be read at all; one that failed part-way finds what it read, with the
// failure in listingError). A pattern that names an existing entry exactly as typed (a name with a
// backslash or a colon) finds that entry. A symbolic link in a sticky folder that others may write
// is looked through only where the system lets the user follow it (its owner is the user or the
// folder's owner); any other reads as an entry whose attributes cannot be read (5).
HostResult<> FindFirstEntry(std::string_view pattern, uint8_t mask, EntrySearch& search);
// A search in the directory that outer's last entry is, opened relative to outer's own directory and
// never through a symbolic link (a walk's own levels). Its symbolic links are reported as links
// (isSymbolicLink, attributes not read), never looked through, and "." and ".." are left out.
HostResult<> FindFirstEntryBelow(const EntrySearch& outer, std::string_view namePattern, uint8_t mask,
                                 EntrySearch& inner);
// The next entry of a search; 18 when there is none.
HostResult<> FindNextEntry(EntrySearch& search);

// The searches of a walk down a tree, one a level, the top level's first, each below the entry that
// the level above found last. However deep it goes, a walk holds few directories open: a level that
// the walk is far below lets go of its directory, and gets it back when the walk returns to it,
// through the level below it ("..") or else down from a level still open, name by name, never through
// a symbolic link, and only while it is still the directory it let go (the same file of the same
// volume, and no directory made since under a number the file system gave again). Its memory grows
// with the depth, as its levels' names do.
class EntryWalk {
 public:
  // openLevels: how many levels below the top keep their directories open.
  explicit EntryWalk(size_t openLevels = 32) : openLevels_(openLevels < 1 ? 1 : openLevels) {}

  // FindFirstEntry as the top level.
  HostResult<> Start(std::string_view pattern, uint8_t mask);
  // A new deepest level: the search of every name in the directory that the deepest level's entry is,
  // as FindFirstEntryBelow. The level is there even when its search failed (it then finds nothing).
  HostResult<> Descend(uint8_t mask);
  // The next entry of the deepest level.
  HostResult<> Next() { return FindNextEntry(Deepest()); }
  // Leaves the deepest level (the top level stays); the next entry of the level above, which is got back first where it
  // let go of its directory. 18 when it has no entry left; another DOS error when it could not be got back (it then
  // finds nothing more).
  HostResult<> Ascend();
  EntrySearch& Deepest() { return levels_.back(); }
  size_t Depth() const { return levels_.size(); }

 private:
  // Opens level at again, below a level still open.
  HostResult<> Reopen(size_t at);
  void LetGo(size_t at);
  std::vector<EntrySearch> levels_;
  size_t openLevels_;
};

// The attributes of the entry at a path typed by the user (high byte 0), or the DOS error (2 for a
// missing entry or a dangling symbolic link, 3 for a missing directory).
HostResult<uint16_t> GetFileAttributes(std::string_view path);
// Sets read-only, hidden, system and archive of the entry at a path typed by the user; bits 40h and
// 80h are not kept. 0, or the DOS error: 5 for the directory or volume label bit, an entry that
// cannot be changed, or hidden, system or archive on a file system without user extended
// attributes; 150 on a read-only medium. A set that changes nothing writes nothing but fails where
// a real change would.
HostResult<> SetFileAttributes(std::string_view path, uint16_t attributes);

}  // namespace platform
