// DOS path syntax over the host's file names. A name is looked up exactly first; only when that
// finds nothing is the directory read and searched without regard to ASCII letter case. The last
// directory read is kept, so that resolving many names in one directory reads it once.
#include "common/platform/host.h"

#include <algorithm>
#include <vector>

#include "common/platform/posix/system_calls.h"

namespace platform {

using posix::System;
using posix::SystemCalls;

namespace {

// The listing last read, for the system in use when it was read (as SystemsUsed counts them): one put
// in place later never takes it, whatever its address.
struct KeptListing {
  int forSystem = -1;
  std::string directory;
  std::vector<std::string> names;  // in byte order
  bool valid = false;
  uint64_t version = 0;  // the directory's, as it was before it was read
};
KeptListing lastListing;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The names of a directory in byte order, from the kept listing when it is of that directory; read
// tells whether it was read now.
const std::vector<std::string>* Listing(const std::string& directory, bool fresh, bool& read) {
  SystemCalls& system = System();
  read = false;
  if (!fresh && lastListing.valid && lastListing.forSystem == posix::SystemsUsed() &&
      lastListing.directory == directory)
    return &lastListing.names;
  read = true;
  lastListing = KeptListing{};
  const std::string path = directory.empty() ? "." : directory;
  const uint64_t version = system.DirectoryVersion(path);
  HostResult<std::vector<std::string>> listed = system.ListDirectory(path);
  if (listed.Failed()) return nullptr;
  std::vector<std::string>& names = listed.Value();
  std::sort(names.begin(), names.end());
  lastListing = {posix::SystemsUsed(), directory, std::move(names), true, version};
  return &lastListing.names;
}

// The first name in byte order equal to name ignoring case, or empty.
std::string FindIgnoringCase(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& candidate : names)
    if (EqualIgnoringCase(candidate, name)) return candidate;
  return {};
}

// The entry of directory whose name equals name in some letter case; empty when there is none.
std::string MatchInDirectory(const std::string& directory, std::string_view name) {
  SystemCalls& system = System();
  for (bool fresh : {false, true}) {
    bool read = false;
    const std::vector<std::string>* names = Listing(directory, fresh, read);
    if (names == nullptr) return {};
    std::string found = FindIgnoringCase(*names, name);
    // A kept listing may be out of date: what it finds must still be there, and a miss is read again
    // unless it was read just now or the directory has not changed since it was read.
    if (!found.empty() && system.Inspect(Join(directory, found)).exists) return found;
    if (read) return {};
    if (found.empty() && lastListing.version != 0 &&
        system.DirectoryVersion(directory.empty() ? "." : directory) == lastListing.version)
      return {};
  }
  return {};
}

// The path with every symbolic link on the way to its last component checked against the rule for
// shared folders, as the kernel checks each link of a path it follows; the last one is the caller's (a
// search reports a refused link as an entry, a replacement checks it as it follows it).
HostPath Checked(HostPath resolved) {
  const size_t slash = resolved.path.find_last_of('/');
  if (resolved.error != 0 || slash == std::string::npos) return resolved;
  const HostResult<std::string> followed = posix::FollowLinks(resolved.path.substr(0, slash == 0 ? 1 : slash));
  if (followed.Failed()) resolved.error = followed.Error();
  return resolved;
}

// The host path that a typed path names, its links not yet checked.
HostPath Resolved(std::string_view typed) {
  SystemCalls& system = System();
  if (NamesExistingEntry(typed)) return {std::string(typed), 0, true};

  std::string_view rest = typed;
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    if (AsciiLower(rest[0]) != 'c') return {std::string(typed), kInvalidDrive};
    rest.remove_prefix(2);
    // "C:" alone is the current directory.
    if (rest.empty()) return {".", 0};
  }

  std::string path = !rest.empty() && IsSeparator(rest[0]) ? "/" : "";
  bool missing = false;  // once a component is missing, the rest is taken as typed
  size_t at = 0;
  while (at < rest.size()) {
    if (IsSeparator(rest[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view name = rest.substr(at, end - at);
    at = end;
    std::string candidate = Join(path, name);
    if (!missing && name != "." && name != "..") {
      // The whole text as typed was looked up above.
      const bool exists = candidate != typed && system.Inspect(candidate).exists;
      if (!exists) {
        const std::string found = MatchInDirectory(path, name);
        if (found.empty())
          missing = true;
        else
          candidate = Join(path, found);
      }
    }
    path = std::move(candidate);
  }
  if (!rest.empty() && IsSeparator(rest.back()) && !path.empty() && path.back() != '/') path += '/';
  return {path, 0};
}

}  // namespace

bool NamesExistingEntry(std::string_view typed) {
  return !typed.empty() && System().Inspect(std::string(typed)).exists;
}

HostPath ResolveDosPath(std::string_view typed) { return Checked(Resolved(typed)); }

HostResult<> HostFollowFolderLinks(const std::string& hostPath) {
  const HostResult<std::string> followed = posix::FollowLinks(hostPath);
  if (followed.Failed()) return HostError(followed.Error());
  return {};
}

std::string CurrentDirectory() {
  std::string directory = System().CurrentDirectory();
  if (directory.empty()) return {};
  for (char& c : directory)
    if (c == '/') c = '\\';
  return "C:" + directory;
}

}  // namespace platform
