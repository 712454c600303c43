// DOS directory search and file attributes. A search lists the entries of one directory whose names
// match a wildcard pattern, in byte order of their names. How the attributes are kept is the host's:
// ReadEntryAttributes and SetEntryAttributes are defined by each host folder.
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

// DOS error codes of a search.
inline constexpr int kPathNotFound = 3;
inline constexpr int kNoMoreFiles = 18;

// One reading of an entry's attributes. A set given it compares with what was read instead of
// reading the entry again, so a walk reads each entry once.
struct EntryAttributes {
  std::string hostPath;
  int error = 0;            // 0, or the DOS error of reading (2 for a dangling symbolic link)
  uint16_t attributes = 0;  // high byte 0
  bool exists = false;      // false: nothing has the name (a dangling symbolic link exists)
  bool isSymbolicLink = false;
  // What else the host read of the entry, in the host's own terms, for a later set.
  uint32_t hostState = 0;
};

// One entry that a search found.
struct FoundEntry {
  std::string name;        // whole, as the host spells it
  uint8_t attributes = 0;  // of what a symbolic link points to; a dangling link counts as a file
  bool isSymbolicLink = false;
  EntryAttributes current;  // the entry's attributes as read when it was found
};

// The state of one search. Each search is its own object, so searches nest.
struct EntrySearch {
  FoundEntry entry;  // the entry the last successful call found
  std::string hostDirectory;
  std::vector<std::string> names;  // the matching names still to report, "." and ".." first
  size_t next = 0;
  uint8_t mask = 0;
};

// Whether a name matches a wildcard pattern as DOS matches it: ASCII letters in either case, '*' any
// run of characters (dots included), '?' exactly one character; a pattern ending in ".*" also
// matches the names that the pattern without it matches, so "*.*" matches every name.
bool NameMatches(std::string_view pattern, std::string_view name);

// Starts a search for the entries that pattern names: a path typed by the user, wildcards in its
// last component only. Hidden, system and directory entries are found only when mask holds their
// bit; there is never a volume label. 0 with the first entry in search.entry, or the DOS error
// (3 when the directory does not exist, 15 another drive, 18 when nothing matches).
int FindFirstEntry(std::string_view pattern, uint8_t mask, EntrySearch& search);
// The same search in a host directory that is already known (a walk's own levels).
int FindFirstEntryInDirectory(const std::string& hostDirectory, std::string_view namePattern, uint8_t mask,
                              EntrySearch& search);
// The next entry of a search; 18 when there is none.
int FindNextEntry(EntrySearch& search);

// The attributes of the entry at a path typed by the user (high byte 0); 0, or the DOS error (2 for a
// missing entry or a dangling symbolic link, 3 for a missing directory).
int GetFileAttributes(std::string_view path, uint16_t& attributes);
// Sets read-only, hidden, system and archive of the entry at a path typed by the user; bits 40h and
// 80h are not kept. 0, or the DOS error: 5 for the directory or volume label bit, an entry that
// cannot be changed, or hidden, system or archive on a file system without user extended
// attributes; 150 on a read-only medium. A set that changes nothing writes nothing but fails where
// a real change would.
int SetFileAttributes(std::string_view path, uint16_t attributes);
// Reads the attributes of the entry at a host path that is already resolved; read.error.
// Each host folder defines it.
int ReadEntryAttributes(const std::string& hostPath, EntryAttributes& read);
// Sets the attributes of the entry that read describes, as SetFileAttributes does, taking what was
// read as what the entry holds now; read.error when the reading failed. Each host folder defines it.
int SetEntryAttributes(const EntryAttributes& read, uint16_t attributes);

}  // namespace platform
