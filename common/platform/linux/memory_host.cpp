/*
 * Plays the host system in memory: a map from absolute path to node is the file system, and
 * strings, queues and counters stand in for the console, keyboard, clock and sound. Paths are
 * first made absolute as text, and most calls then resolve links against the map to reach a node.
 * An open handle keeps the resolved path and its position but no node, so each call on it looks
 * the node up again. Settings on the host and on single nodes make chosen calls fail with a given
 * error number. A program run here ends through an exception, which the runner at the bottom turns
 * into its exit code.
 */
#include "common/platform/linux/memory_host.h"

#include <algorithm>

#include "common/platform/platform.h"

namespace platform {
namespace {

// The parent of "/a/b" is "/a", and that of "/a" is "/". The root is its own parent, so code that
// climbs by this must stop at "/" itself.
std::string Parent(const std::string& absolute) {
  const size_t slash = absolute.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : absolute.substr(0, slash);
}

// The root already ends in a slash: joined the plain way it would give "//name", which is no key
// of the map.
std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

}  // namespace

// The root has to be there from the start, because creating or looking up a top-level entry asks
// for its parent directory.
MemoryHost::MemoryHost() {
  nodes["/"].isDirectory = true;
  nodes["/"].mode = 0755;
  nodes["/"].inode = nextInode_++;
  clock = {2004, 5, 8, 6, 9, 5, 3, 7};
}

// Parents are made first: "/a/b/c" adds "/a", then "/a/b", then itself. A node that exists keeps
// its inode and contents, but its mode goes back to 0755, and so do those of all its parents. As
// AddFile and AddLink come through here too, a special directory mode has to be set after the
// entries below it are added.
void MemoryHost::AddDirectory(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (absolute != "/") AddDirectory(Parent(absolute));
  Node& node = nodes[absolute];
  node.isDirectory = true;
  node.mode = 0755;
  if (node.inode == 0) node.inode = nextInode_++;
}

void MemoryHost::AddFile(const std::string& path, const std::string& data, uint32_t mode) {
  const std::string absolute = Absolute(path);
  AddDirectory(Parent(absolute));
  Node& node = nodes[absolute];
  // Whatever stood at the path is dropped whole, with its attributes and failure settings. The new
  // inode number makes an EntryName that carries the earlier one fail in EntryNode.
  node = Node{};
  node.data = data;
  node.mode = mode;
  node.inode = nextInode_++;
}

void MemoryHost::AddLink(const std::string& path, const std::string& target) {
  const std::string absolute = Absolute(path);
  AddDirectory(Parent(absolute));
  Node& node = nodes[absolute];
  node = Node{};
  // The target stays as text and need not exist. A non-empty target is what marks a node as a link
  // throughout.
  node.linkTarget = target;
  node.mode = 0777;
  node.inode = nextInode_++;
}

// Works on the text alone: ".." takes away the part before it without asking whether that part is
// a link, and at the root it does nothing. With "/work" as the current directory, "../x//y/."
// becomes "/x/y".
std::string MemoryHost::Absolute(const std::string& path) const {
  const std::string whole = !path.empty() && path[0] == '/' ? path : Join(currentDirectory, path);
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= whole.size()) {
    // The last part has no slash after it, so its end is the end of the text; the next start is
    // then one past the size, which ends the loop.
    const size_t slash = std::min(whole.find('/', at), whole.size());
    const std::string part = whole.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

// The parent is resolved first, then the last part within it. If "/l" links to "d", "/l/f" becomes
// "/d/f", whether or not that file exists, so a caller can also create there. The depth grows with
// each step up to a parent as well as with each link followed; past 16 the path comes back as it
// is, which ends a circle of links.
std::string MemoryHost::FollowLinks(const std::string& absolute, int depth) const {
  if (depth > 16 || absolute == "/") return absolute;
  const std::string parent = FollowLinks(Parent(absolute), depth + 1);
  const std::string here = Join(parent, absolute.substr(absolute.find_last_of('/') + 1));
  auto found = nodes.find(here);
  if (found == nodes.end() || found->second.linkTarget.empty()) return here;
  const std::string& target = found->second.linkTarget;
  // A relative target counts from the directory that holds the link, after that directory's own
  // links are resolved.
  return FollowLinks(target[0] == '/' ? Absolute(target) : Absolute(Join(parent, target)), depth + 1);
}

// Gives null for a missing entry and for a link whose target is missing. The pointer leads into
// the map, so it must not be used after the node is erased or renamed.
MemoryHost::Node* MemoryHost::Find(const std::string& path) {
  auto found = nodes.find(FollowLinks(Absolute(path), 0));
  return found == nodes.end() ? nullptr : &found->second;
}

// A lookup that failed gives 2 when the parent directory is there and only the last name is
// missing, and 3 when the parent is missing or is no directory.
int MemoryHost::MissingError(const std::string& absolute) const {
  auto parent = nodes.find(FollowLinks(Parent(absolute), 0));
  return parent != nodes.end() && parent->second.isDirectory ? 2 : 3;
}

bool MemoryHost::WriteConsole(std::string_view bytes) {
  console.append(bytes);
  return true;
}

bool MemoryHost::WriteStandardOutput(std::string_view bytes) {
  if (standardOutputFails) return false;
  standardOutput.append(bytes);
  return true;
}

// The call never waits. Queued bytes are given first even when the keyboard is set to end, so the
// end is seen only after the last byte.
int MemoryHost::ReadKeyByte(int /*timeoutMilliseconds*/) {
  if (!keyBytes.empty()) {
    const int byte = keyBytes.front();
    keyBytes.pop_front();
    return byte;
  }
  return keyboardEnds ? kEndOfKeyInput : kNoKeyByte;
}

// Tones and pauses go into one list, which keeps their order relative to each other.
void MemoryHost::Sound(int hertz) { events.push_back(hertz > 0 ? "tone " + std::to_string(hertz) : "silence"); }
void MemoryHost::Sleep(int milliseconds) { events.push_back("pause " + std::to_string(milliseconds)); }
ClockReading MemoryHost::ReadClock() {
  ++clockReadings;
  // Each queued reading is given once; after the last one the fixed clock answers again, and it
  // does not advance by itself.
  if (laterClockReadings.empty()) return clock;
  const ClockReading next = laterClockReadings.front();
  laterClockReadings.pop_front();
  return next;
}

// The exception unwinds the program's stack up to RunProgramInMemory, so code in between must not
// swallow it.
void MemoryHost::Exit(int code) { throw ProgramExit{code}; }

EntryFacts MemoryHost::Inspect(const EntryName& entry) {
  // The facts are taken before the link is made: the caller hears that the entry is missing, while
  // its next call meets a link there. This happens once per path.
  const EntryFacts facts = InspectNow(entry);
  auto racing = linksMadeAfterLookup.find(AbsoluteOf(entry));
  if (!facts.exists && racing != linksMadeAfterLookup.end()) {
    AddLink(racing->first, racing->second);
    linksMadeAfterLookup.erase(racing);
  }
  return facts;
}

std::string MemoryHost::AbsoluteOf(const EntryName& entry) const {
  if (entry.directory == kNoDirectory) return Absolute(entry.name);
  auto directory = openDirectories.find(entry.directory);
  // A handle that is not open names nothing: no node has a line end in its name.
  return directory == openDirectories.end() ? "/\n" : Absolute(Join(directory->second, entry.name));
}

EntryFacts MemoryHost::InspectNow(const EntryName& entry) {
  EntryFacts facts;
  const std::string absolute = AbsoluteOf(entry);
  // Only the links of the parent are followed, so this finds the entry itself even when it is a
  // link.
  auto own = nodes.find(Join(FollowLinks(Parent(absolute), 0), absolute.substr(absolute.find_last_of('/') + 1)));
  if (absolute == "/") own = nodes.find("/");
  if (own == nodes.end()) return facts;
  facts.exists = true;
  facts.isSymbolicLink = !own->second.linkTarget.empty();
  facts.device = 1;
  facts.mountKnown = true;
  const Node* node = entry.followLink ? Find(absolute) : &own->second;
  // Reached only when links are followed and the target is missing. The entry still counts as
  // existing, with the mode of the link.
  if (node == nullptr) {
    facts.isDangling = true;
    facts.mode = own->second.mode;
    return facts;
  }
  if (entry.followLink && facts.isSymbolicLink) {
    const std::string target = FollowLinks(absolute, 0);
    facts.targetName = target.substr(target.find_last_of('/') + 1);
  }
  facts.isDirectory = node->isDirectory;
  facts.isSpecial = node->isSpecial;
  facts.mode = node->mode;
  facts.inode = node->inode;
  facts.owner = node->owner;
  facts.group = node->group;
  facts.links = static_cast<uint64_t>(node->links);
  // A stated size of zero or more replaces the real one, so a file can claim a length that its
  // data does not have. ReadFile still goes by the data.
  facts.size = node->statedSize >= 0 ? node->statedSize : static_cast<int64_t>(node->data.size());
  return facts;
}

MemoryHost::Node* MemoryHost::EntryNode(const EntryName& entry, int& error) {
  const std::string absolute = AbsoluteOf(entry);
  Node* node = nullptr;
  if (entry.followLink) {
    node = Find(absolute);
  } else {
    auto own = nodes.find(Join(FollowLinks(Parent(absolute), 0), absolute.substr(absolute.find_last_of('/') + 1)));
    if (own != nodes.end()) node = &own->second;
  }
  // An inode of 0 asks for no check. Any other must match the node found now; if another node has
  // taken the name, the entry counts as missing, with error 2.
  error = node == nullptr ? MissingError(absolute) : entry.inode != 0 && node->inode != entry.inode ? 2 : 0;
  return error == 0 ? node : nullptr;
}

DirectoryHandle MemoryHost::OpenDirectory(const EntryName& entry, int& error) {
  Node* node = EntryNode(entry, error);
  if (node == nullptr) {
    // For a directory, a missing last name is a missing path too, so 2 becomes 3.
    if (error == 2) error = 3;
    return kNoDirectory;
  }
  if (!node->isDirectory) {
    error = 3;
    return kNoDirectory;
  }
  const std::string absolute = AbsoluteOf(entry);
  const HostHandle handle = nextHandle_++;
  // The handle keeps the path with links already resolved, so names looked up through it later do
  // not depend on the link it was opened by.
  openDirectories[handle] =
      entry.followLink ? FollowLinks(absolute, 0)
                       : Join(FollowLinks(Parent(absolute), 0), absolute.substr(absolute.find_last_of('/') + 1));
  if (absolute == "/") openDirectories[handle] = "/";
  error = 0;
  return handle;
}

bool MemoryHost::ReadDirectory(DirectoryHandle directory, std::vector<DirectoryEntry>& entries, int& error) {
  auto open = openDirectories.find(directory);
  if (open == openDirectories.end()) {
    error = 6;
    return false;
  }
  std::vector<std::string> names;
  if (!ListDirectory(open->second, names, error)) return false;
  for (std::string& name : names) {
    const Node& node = nodes[Join(open->second, name)];
    // The link test comes first, so a link is listed as a link whatever it leads to.
    const EntryType type = !node.linkTarget.empty() ? EntryType::SymbolicLink
                           : node.isDirectory       ? EntryType::Directory
                           : node.isSpecial         ? EntryType::Special
                                                    : EntryType::File;
    entries.push_back({std::move(name), type});
  }
  return true;
}

bool MemoryHost::ListDirectory(const std::string& path, std::vector<std::string>& names, int& error) {
  ++listings;
  const Node* directory = Find(path);
  if (directory == nullptr || !directory->isDirectory) {
    error = 3;
    return false;
  }
  const std::string real = FollowLinks(Absolute(path), 0);
  const std::string prefix = real == "/" ? "/" : real + "/";
  // Keys are sorted, so all paths below the directory stand together from the prefix on. For "/a"
  // the prefix is "/a/": "/a/b" is taken, "/a/b/c" is passed over for its further slash, and "/ab"
  // does not match. The size test keeps the root out of its own listing.
  for (auto it = nodes.lower_bound(prefix); it != nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    if (it->first.find('/', prefix.size()) == std::string::npos && it->first.size() > prefix.size())
      names.push_back(it->first.substr(prefix.size()));
  error = 0;
  return true;
}

HostHandle MemoryHost::OpenFile(const std::string& path, bool forWriting, bool forReading, int& error) {
  const Node* node = Find(path);
  if (node == nullptr) {
    error = MissingError(Absolute(path));
    return -1;
  }
  // Only the write bits are looked at, and only when writing is asked for; a directory is refused
  // either way.
  if (node->isDirectory || (forWriting && (node->mode & 0222) == 0)) {
    error = 5;
    return -1;
  }
  error = 0;
  const HostHandle handle = nextHandle_++;
  openFiles[handle] = {FollowLinks(Absolute(path), 0), 0, forReading, forWriting};
  return handle;
}

HostHandle MemoryHost::CreateFile(const std::string& path, uint32_t mode, int& error) {
  // Links are followed to the end, so creating through a link whose target is missing makes the
  // target.
  const std::string absolute = FollowLinks(Absolute(path), 0);
  auto parent = nodes.find(Parent(absolute));
  if (parent == nodes.end() || !parent->second.isDirectory) {
    error = 3;
    return -1;
  }
  // A directory that cannot be changed takes no new file.
  if (parent->second.changeFailure && nodes.count(absolute) == 0) {
    error = parent->second.changeFailure;
    return -1;
  }
  auto existing = nodes.find(absolute);
  if (existing != nodes.end()) {
    if (existing->second.isDirectory || (existing->second.mode & 0222) == 0) {
      error = 5;
      return -1;
    }
    if (existing->second.changeFailure) {
      error = existing->second.changeFailure;
      return -1;
    }
    // An existing file is emptied but keeps its inode, mode and attributes; the mode passed in
    // counts only for a new file.
    existing->second.data.clear();
  } else {
    // Indexing adds the node. A mode of 0666 under a mask of 022 gives 0644.
    nodes[absolute].mode = mode & ~creationMask;
    nodes[absolute].inode = nextInode_++;
  }
  error = 0;
  const HostHandle handle = nextHandle_++;
  openFiles[handle] = {absolute, 0, true, true};
  return handle;
}

HostHandle MemoryHost::CreateNewFile(const std::string& path, uint32_t mode, int& error) {
  // The name is looked up without following a link in the last place, so even a dangling link
  // counts as taken. CreateFile alone would follow it and create or empty its target.
  if (nodes.count(Absolute(path)) != 0) {
    error = 80;
    return -1;
  }
  return CreateFile(path, mode, error);
}

int64_t MemoryHost::ReadFile(HostHandle file, void* buffer, int64_t count, int& error) {
  ++reads;
  auto open = openFiles.find(file);
  if (open == openFiles.end() || !open->second.readable) {
    error = 6;
    return -1;
  }
  const Node& node = nodes[open->second.path];
  const std::string& data = node.data;
  // A seek may have gone past the end; nothing is available there, and the read succeeds with 0
  // bytes.
  const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - open->second.position);
  const int64_t got = std::min(count, available);
  // Fails only when the bytes to be given include the unreadable one. With it at 10 in a longer
  // file, 2 bytes from position 8 are read, but 4 bytes fail and leave the position where it was.
  if (node.unreadableAt >= open->second.position && node.unreadableAt < open->second.position + got) {
    error = 100;
    return -1;
  }
  if (got > 0) std::copy_n(data.data() + open->second.position, got, static_cast<char*>(buffer));
  open->second.position += got;
  error = 0;
  return got;
}

bool MemoryHost::WriteFile(HostHandle file, const void* buffer, int64_t count, int& error) {
  auto open = openFiles.find(file);
  if (open == openFiles.end() || !open->second.writable) {
    error = 6;
    return false;
  }
  int64_t allowed = count;
  // A negative spaceLeft means no limit. With 3 left, a write of 5 stores 3 bytes, moves the
  // position by 3 and then fails with 101, like a disk that fills up part way. Overwriting uses up
  // space as well.
  if (spaceLeft >= 0) allowed = std::min(count, spaceLeft);
  std::string& data = nodes[open->second.path].data;
  const auto position = static_cast<size_t>(open->second.position);
  // After a seek past the end, the gap is filled with zero bytes.
  if (data.size() < position + allowed) data.resize(position + allowed);
  std::copy_n(static_cast<const char*>(buffer), allowed, data.begin() + position);
  open->second.position += allowed;
  if (spaceLeft >= 0) spaceLeft -= allowed;
  error = allowed == count ? 0 : 101;
  return allowed == count;
}

bool MemoryHost::SeekFile(HostHandle file, int64_t position, int& error) {
  ++seeks;
  auto open = openFiles.find(file);
  if (open == openFiles.end() || position < 0) {
    error = 6;
    return false;
  }
  open->second.position = position;
  error = 0;
  return true;
}

int64_t MemoryHost::FileSize(HostHandle file, int& error) {
  auto open = openFiles.find(file);
  if (open == openFiles.end()) {
    error = 6;
    return -1;
  }
  error = 0;
  const Node& node = nodes[open->second.path];
  return node.statedSize >= 0 ? node.statedSize : static_cast<int64_t>(node.data.size());
}

bool MemoryHost::CloseFile(HostHandle file, int& error) {
  error = openFiles.erase(file) ? 0 : 6;
  return error == 0;
}

bool MemoryHost::RenameFile(const std::string& from, const std::string& to, int& error) {
  auto replaced = nodes.find(Absolute(to));
  // The failure is set on the file to be replaced and is checked before the source, so both files
  // stay as they were.
  if (replaced != nodes.end() && replaced->second.renameFailure) {
    error = replaced->second.renameFailure;
    return false;
  }
  auto source = nodes.find(Absolute(from));
  if (source == nodes.end()) {
    error = MissingError(Absolute(from));
    return false;
  }
  // The copy has to be made before the erase destroys the node. It carries inode, attributes and
  // sync count to the new name, and renaming a file to its own name keeps it.
  Node moved = source->second;
  nodes.erase(source);
  nodes[Absolute(to)] = moved;
  error = 0;
  return true;
}

std::string MemoryHost::ReadLink(const std::string& path) {
  auto found = nodes.find(
      Join(FollowLinks(Parent(Absolute(path)), 0), Absolute(path).substr(Absolute(path).find_last_of('/') + 1)));
  // Empty both for a missing entry and for one that is no link.
  return found == nodes.end() ? std::string() : found->second.linkTarget;
}

bool MemoryHost::ChangeOwner(HostHandle file, uint32_t owner, uint32_t group, int& error) {
  auto open = openFiles.find(file);
  error = open == openFiles.end() ? 6 : ownerChangeRefused ? 5 : 0;
  if (error != 0) return false;
  Node& node = nodes[open->second.path];
  node.owner = owner;
  node.group = group;
  return true;
}

bool MemoryHost::SyncFile(HostHandle file, int& error) {
  auto open = openFiles.find(file);
  error = open == openFiles.end() ? 6 : 0;
  if (error == 0) ++nodes[open->second.path].syncs;
  return error == 0;
}

bool MemoryHost::SyncDirectory(const std::string& path, int& error) {
  Node* node = Find(path.empty() ? "." : path);
  error = node == nullptr || !node->isDirectory ? 3 : 0;
  if (error == 0) ++node->syncs;
  return error == 0;
}

bool MemoryHost::TruncateFile(HostHandle file, int64_t length, int& error) {
  auto open = openFiles.find(file);
  error = open == openFiles.end() || !open->second.writable ? 6 : 0;
  if (error == 0) nodes[open->second.path].data.resize(static_cast<size_t>(length));
  return error == 0;
}

bool MemoryHost::ReserveFile(HostHandle file, int64_t length, int& error) {
  auto open = openFiles.find(file);
  error = open == openFiles.end() ? 6 : 0;
  if (error != 0) return false;
  // Only the growth needs room: 10 bytes for a file that holds 4 need 6. Nothing is set aside, so
  // WriteFile still takes its bytes from spaceLeft.
  const int64_t needed = length - static_cast<int64_t>(nodes[open->second.path].data.size());
  if (spaceLeft >= 0 && needed > spaceLeft) error = 101;
  return error == 0;
}

bool MemoryHost::RemoveFile(const std::string& path, int& error) {
  error = nodes.erase(Absolute(path)) ? 0 : MissingError(Absolute(path));
  return error == 0;
}

bool MemoryHost::ChangeMode(const EntryName& entry, uint32_t mode, int& error) {
  Node* node = EntryNode(entry, error);
  if (node == nullptr) return false;
  // The setting is itself the error number to report; 0 lets the change through.
  if (node->changeFailure) {
    error = node->changeFailure;
    return false;
  }
  node->mode = mode & 07777;
  error = 0;
  return true;
}

MemoryHost::Node* MemoryHost::AttributeNode(const EntryName& entry, int& error) {
  Node* node = EntryNode(entry, error);
  // Refused only once the entry is found, so a missing entry keeps its own error.
  if (node != nullptr && !extendedAttributesSupported) error = 5;
  return error == 0 ? node : nullptr;
}

// False with error 0 means that there is no value; false with any other error is a failure. A
// caller has to look at both.
bool MemoryHost::ReadExtendedAttribute(const EntryName& entry, const std::string& name, std::string& value,
                                       int& error) {
  Node* node = AttributeNode(entry, error);
  // A file system without user attributes holds no value.
  if (node == nullptr && error == 5 && !extendedAttributesSupported) error = 0;
  if (node == nullptr) return false;
  // Checked before the name is looked up, so it fails even for an attribute that is not there.
  if (node->attributesUnreadable) {
    error = 5;
    return false;
  }
  auto found = node->extendedAttributes.find(name);
  error = 0;
  if (found == node->extendedAttributes.end()) return false;
  value = found->second;
  return true;
}

bool MemoryHost::WriteExtendedAttribute(const EntryName& entry, const std::string& name, const std::string& value,
                                        int& error) {
  Node* node = AttributeNode(entry, error);
  if (node == nullptr) return false;
  if (node->changeFailure) {
    error = node->changeFailure;
    return false;
  }
  node->extendedAttributes[name] = value;
  error = 0;
  return true;
}

int MemoryHost::ChangeWouldFail(const EntryName& entry, const EntryFacts& /*facts*/) {
  int error = 0;
  Node* node = EntryNode(entry, error);
  // The same lookup and setting that ChangeMode goes by, so the answer foretells its result
  // without changing the node.
  return node == nullptr ? error : node->changeFailure;
}

// The only return is in the handler: a body that comes to its end goes on to ExitWithCode(0),
// which is relied on to end in the same exception as an exit from within. Other exceptions pass
// through to the caller.
int RunProgramInMemory(MemoryHost& host, const std::function<void()>& body) {
  UseHost(host);
  StartConsole();
  try {
    body();
    ExitWithCode(0);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace platform
