#include "support/memory_system.h"

#include <algorithm>

#include "common/platform/platform.h"

namespace platform {

using posix::EntryFacts;
using posix::EntryName;
using posix::HostHandle;
using posix::kEndOfKeyInput;
using posix::kNoKeyByte;

namespace {

std::string Parent(const std::string& absolute) {
  const size_t slash = absolute.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : absolute.substr(0, slash);
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

}  // namespace

MemorySystem::MemorySystem() {
  nodes["/"].isDirectory = true;
  nodes["/"].mode = 0755;
  nodes["/"].inode = nextInode_++;
  clock = {2004, 5, 8, 6, 9, 5, 3, 7};
}

void MemorySystem::AddDirectory(const std::string& path) {
  const std::string absolute = Absolute(path);
  if (absolute != "/") AddDirectory(Parent(absolute));
  Node& node = nodes[absolute];
  node.isDirectory = true;
  node.mode = 0755;
  if (node.inode == 0) node.birth = node.inode = nextInode_++;
}

void MemorySystem::AddFile(const std::string& path, const std::string& data, uint32_t mode) {
  const std::string absolute = Absolute(path);
  AddDirectory(Parent(absolute));
  Node& node = nodes[absolute];
  node = Node{};
  node.data = data;
  node.mode = mode;
  node.inode = nextInode_++;
}

void MemorySystem::AddLink(const std::string& path, const std::string& target) {
  const std::string absolute = Absolute(path);
  AddDirectory(Parent(absolute));
  Node& node = nodes[absolute];
  node = Node{};
  node.linkTarget = target;
  node.mode = 0777;
  node.inode = nextInode_++;
}

std::string MemorySystem::Absolute(const std::string& path) const {
  const std::string whole = !path.empty() && path[0] == '/' ? path : Join(currentDirectory, path);
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= whole.size()) {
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

std::string MemorySystem::FollowLinks(const std::string& absolute, int depth) const {
  if (depth > 16 || absolute == "/") return absolute;
  const std::string parent = FollowLinks(Parent(absolute), depth + 1);
  std::string here = Join(parent, absolute.substr(absolute.find_last_of('/') + 1));
  auto found = nodes.find(here);
  if (found == nodes.end() || found->second.linkTarget.empty()) return here;
  const std::string& target = found->second.linkTarget;
  return FollowLinks(target[0] == '/' ? Absolute(target) : Absolute(Join(parent, target)), depth + 1);
}

MemorySystem::Node* MemorySystem::Find(const std::string& path) {
  auto found = nodes.find(FollowLinks(Absolute(path), 0));
  return found == nodes.end() ? nullptr : &found->second;
}

int MemorySystem::MissingError(const std::string& absolute) const {
  auto parent = nodes.find(FollowLinks(Parent(absolute), 0));
  return parent != nodes.end() && parent->second.isDirectory ? 2 : 3;
}

HostResult<> MemorySystem::WriteConsole(std::string_view bytes) {
  console.append(bytes);
  return {};
}

HostResult<> MemorySystem::WriteStandardOutput(std::string_view bytes) {
  if (standardOutputFails) return HostError(kDiskWriteError);
  standardOutput.append(bytes);
  return {};
}

int MemorySystem::ReadKeyByte(int timeoutMilliseconds) {
  if (!keyBytes.empty()) {
    const int byte = keyBytes.front();
    keyBytes.pop_front();
    return byte;
  }
  if (keyboardEnds) return kEndOfKeyInput;
  keyWaits.push_back(timeoutMilliseconds);
  return kNoKeyByte;
}

void MemorySystem::Sound(int hertz) { events.push_back(hertz > 0 ? "tone " + std::to_string(hertz) : "silence"); }
void MemorySystem::Sleep(int milliseconds) { events.push_back("pause " + std::to_string(milliseconds)); }
ClockReading MemorySystem::ReadClock() {
  ++clockReadings;
  if (laterClockReadings.empty()) return clock;
  const ClockReading next = laterClockReadings.front();
  laterClockReadings.pop_front();
  return next;
}

void MemorySystem::Exit(int code) { throw ProgramExit{code}; }

EntryFacts MemorySystem::Inspect(const EntryName& entry) {
  EntryFacts facts = InspectNow(entry);
  auto racing = linksMadeAfterLookup.find(AbsoluteOf(entry));
  if (!facts.exists && racing != linksMadeAfterLookup.end()) {
    AddLink(racing->first, racing->second);
    linksMadeAfterLookup.erase(racing);
  }
  return facts;
}

std::string MemorySystem::AbsoluteOf(const EntryName& entry) const {
  if (entry.directory == kNoDirectory) return Absolute(entry.name);
  auto directory = openDirectories.find(entry.directory);
  // A handle that is not open names nothing: no node has a line end in its name.
  return directory == openDirectories.end() ? "/\n" : Absolute(Join(directory->second, entry.name));
}

EntryFacts MemorySystem::InspectNow(const EntryName& entry) {
  EntryFacts facts;
  const std::string absolute = AbsoluteOf(entry);
  auto own = nodes.find(Join(FollowLinks(Parent(absolute), 0), absolute.substr(absolute.find_last_of('/') + 1)));
  if (absolute == "/") own = nodes.find("/");
  if (own == nodes.end()) return facts;
  facts.exists = true;
  facts.isSymbolicLink = !own->second.linkTarget.empty();
  facts.device = 1;
  facts.mountKnown = true;
  const Node* node = entry.followLink ? Find(absolute) : &own->second;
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
  facts.size = node->statedSize >= 0 ? node->statedSize : static_cast<int64_t>(node->data.size());
  return facts;
}

MemorySystem::Node* MemorySystem::EntryNode(const EntryName& entry, int& error) {
  const std::string absolute = AbsoluteOf(entry);
  Node* node = nullptr;
  if (entry.followLink) {
    node = Find(absolute);
  } else {
    auto own = nodes.find(Join(FollowLinks(Parent(absolute), 0), absolute.substr(absolute.find_last_of('/') + 1)));
    if (own != nodes.end()) node = &own->second;
  }
  error = node == nullptr ? MissingError(absolute) : entry.inode != 0 && node->inode != entry.inode ? 2 : 0;
  return error == 0 ? node : nullptr;
}

HostResult<DirectoryHandle> MemorySystem::OpenDirectory(const EntryName& entry) {
  int error = 0;
  Node* node = EntryNode(entry, error);
  if (node == nullptr) return HostErrorOr(error == 2 ? 3 : error, kPathNotFound);
  if (!node->isDirectory) return HostError(kPathNotFound);
  const std::string absolute = AbsoluteOf(entry);
  const HostHandle handle = nextHandle_++;
  openDirectories[handle] =
      entry.followLink ? FollowLinks(absolute, 0)
                       : Join(FollowLinks(Parent(absolute), 0), absolute.substr(absolute.find_last_of('/') + 1));
  if (absolute == "/") openDirectories[handle] = "/";
  return {handle};
}

HostResult<> MemorySystem::MayListDirectory(const std::string& path) {
  const HostResult<std::vector<std::string>> listed = ListDirectory(path);
  if (listed.Failed()) return HostError(listed.Error());
  return {};
}

std::string MemorySystem::RunOwnText() {
  static uint64_t calls = 0;
  return std::to_string(++calls);
}

uint64_t MemorySystem::DirectoryBirth(DirectoryHandle directory) {
  auto open = openDirectories.find(directory);
  const Node* node = open == openDirectories.end() ? nullptr : Find(open->second);
  return node != nullptr ? node->birth : 0;
}

HostResult<DirectoryListing> MemorySystem::ReadDirectory(DirectoryHandle directory) {
  auto open = openDirectories.find(directory);
  if (open == openDirectories.end()) return HostError(kInvalidHandle);
  HostResult<std::vector<std::string>> names = ListDirectory(open->second);
  if (names.Failed()) return HostErrorOr(names.Error(), kPathNotFound);
  HostResult<DirectoryListing> result;
  const Node* listed = Find(open->second);
  if (listed != nullptr && listed->listingFailure != 0 && names.Value().size() > listed->listedBeforeFailure) {
    if (listed->listedBeforeFailure == 0) return HostErrorOr(listed->listingFailure, kDiskReadError);
    names.Value().resize(listed->listedBeforeFailure);
    result.Value().stoppedBy = listed->listingFailure;
  }
  for (std::string& name : names.Value()) {
    const Node& node = nodes[Join(open->second, name)];
    const EntryType type = !node.linkTarget.empty() ? EntryType::SymbolicLink
                           : node.isDirectory       ? EntryType::Directory
                           : node.isSpecial         ? EntryType::Special
                                                    : EntryType::File;
    result.Value().entries.push_back({std::move(name), type});
  }
  return result;
}

HostResult<std::vector<std::string>> MemorySystem::ListDirectory(const std::string& path) {
  ++listings;
  const Node* directory = Find(path);
  if (directory == nullptr || !directory->isDirectory) return HostError(kPathNotFound);
  HostResult<std::vector<std::string>> result;
  const std::string real = FollowLinks(Absolute(path), 0);
  const std::string prefix = real == "/" ? "/" : real + "/";
  for (auto it = nodes.lower_bound(prefix); it != nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    if (it->first.find('/', prefix.size()) == std::string::npos && it->first.size() > prefix.size())
      result.Value().push_back(it->first.substr(prefix.size()));
  return result;
}

HostResult<HostHandle> MemorySystem::OpenFile(const std::string& path, bool forWriting, bool forReading) {
  const Node* node = Find(path);
  if (node == nullptr) return HostErrorOr(MissingError(Absolute(path)), kFileNotFound);
  if (forWriting && (node->isDirectory || (node->mode & 0222) == 0)) return HostError(kAccessDenied);
  // A file on a read-only medium opens for reading only.
  if (forWriting && node->changeFailure == kWriteProtected) return HostErrorOr(kWriteProtected, kAccessDenied);
  const HostHandle handle = nextHandle_++;
  openFiles[handle] = {FollowLinks(Absolute(path), 0), 0, forReading, forWriting};
  return {handle};
}

HostResult<HostHandle> MemorySystem::OpenFileToReplace(const EntryName& entry) {
  int error = 0;
  const Node* node = EntryNode(entry, error);
  if (node == nullptr) return HostErrorOr(error, kFileNotFound);
  if (node->isDirectory || node->isSpecial || !node->linkTarget.empty()) return HostError(kAccessDenied);
  return OpenFile(AbsoluteOf(entry), true, false);
}

HostResult<EntryType> MemorySystem::OpenedFileType(HostHandle file) {
  const auto open = openFiles.find(file);
  if (open == openFiles.end()) return HostError(kInvalidHandle);
  const Node* node = Find(open->second.path);
  if (node == nullptr) return HostError(kFileNotFound);
  if (node->isDirectory) return {EntryType::Directory};
  return {node->isSpecial ? EntryType::Special : EntryType::File};
}

HostResult<HostHandle> MemorySystem::CreateFile(const std::string& path, uint32_t mode) {
  const std::string absolute = FollowLinks(Absolute(path), 0);
  auto parent = nodes.find(Parent(absolute));
  if (parent == nodes.end() || !parent->second.isDirectory) return HostError(kPathNotFound);
  // A directory that cannot be changed takes no new file.
  if (parent->second.changeFailure && !nodes.contains(absolute))
    return HostErrorOr(parent->second.changeFailure, kAccessDenied);
  auto existing = nodes.find(absolute);
  if (existing != nodes.end()) {
    if (existing->second.isDirectory || (existing->second.mode & 0222) == 0) return HostError(kAccessDenied);
    if (existing->second.changeFailure) return HostErrorOr(existing->second.changeFailure, kAccessDenied);
    existing->second.data.clear();
  } else {
    nodes[absolute].mode = mode & ~creationMask;
    nodes[absolute].inode = nextInode_++;
  }
  const HostHandle handle = nextHandle_++;
  openFiles[handle] = {absolute, 0, true, true};
  return {handle};
}

HostResult<HostHandle> MemorySystem::CreateNewFile(const std::string& path, uint32_t mode) {
  if (nodes.contains(Absolute(path))) return HostError(kNameTaken);
  return CreateFile(path, mode);
}

HostResult<int64_t> MemorySystem::ReadFile(HostHandle file, void* buffer, int64_t count) {
  ++reads;
  auto open = openFiles.find(file);
  if (open == openFiles.end() || !open->second.readable) return HostError(kInvalidHandle);
  const Node& node = nodes[open->second.path];
  const std::string& data = node.data;
  const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - open->second.position);
  const int64_t got = std::min(count, available);
  if (node.unreadableAt >= open->second.position && node.unreadableAt < open->second.position + got)
    return HostError(kDiskReadError);
  if (got > 0) std::copy_n(data.data() + open->second.position, got, static_cast<char*>(buffer));
  open->second.position += got;
  return {got};
}

HostResult<> MemorySystem::WriteFile(HostHandle file, const void* buffer, int64_t count) {
  auto open = openFiles.find(file);
  if (open == openFiles.end() || !open->second.writable) return HostError(kInvalidHandle);
  int64_t allowed = count;
  if (spaceLeft >= 0) allowed = std::min(count, spaceLeft);
  std::string& data = nodes[open->second.path].data;
  const auto position = static_cast<size_t>(open->second.position);
  if (data.size() < position + allowed) data.resize(position + allowed);
  std::copy_n(static_cast<const char*>(buffer), allowed, data.data() + position);
  open->second.position += allowed;
  if (spaceLeft >= 0) spaceLeft -= allowed;
  if (allowed != count) return HostError(kDiskWriteError);
  return {};
}

HostResult<> MemorySystem::SeekFile(HostHandle file, int64_t position) {
  ++seeks;
  auto open = openFiles.find(file);
  if (open == openFiles.end() || position < 0) return HostError(kInvalidHandle);
  open->second.position = position;
  return {};
}

HostResult<int64_t> MemorySystem::FileSize(HostHandle file) {
  auto open = openFiles.find(file);
  if (open == openFiles.end()) return HostError(kInvalidHandle);
  const Node& node = nodes[open->second.path];
  return {node.statedSize >= 0 ? node.statedSize : static_cast<int64_t>(node.data.size())};
}

HostResult<> MemorySystem::CloseFile(HostHandle file) {
  if (openFiles.erase(file) == 0) return HostError(kInvalidHandle);
  return {};
}

HostResult<> MemorySystem::RenameFile(const std::string& from, const std::string& to) {
  auto replaced = nodes.find(Absolute(to));
  if (replaced != nodes.end() && replaced->second.renameFailure)
    return HostErrorOr(replaced->second.renameFailure, kAccessDenied);
  auto source = nodes.find(Absolute(from));
  if (source == nodes.end()) return HostErrorOr(MissingError(Absolute(from)), kFileNotFound);
  Node moved = source->second;
  nodes.erase(source);
  nodes[Absolute(to)] = moved;
  return {};
}

HostResult<std::string> MemorySystem::ReadLink(const std::string& path) {
  auto found = nodes.find(
      Join(FollowLinks(Parent(Absolute(path)), 0), Absolute(path).substr(Absolute(path).find_last_of('/') + 1)));
  return {found == nodes.end() ? std::string() : found->second.linkTarget};
}

HostResult<> MemorySystem::ChangeOwner(HostHandle file, uint32_t owner, uint32_t group) {
  auto open = openFiles.find(file);
  if (open == openFiles.end()) return HostError(kInvalidHandle);
  if (ownerChangeRefused) return HostError(kAccessDenied);
  Node& node = nodes[open->second.path];
  node.owner = owner;
  node.group = group;
  return {};
}

HostResult<> MemorySystem::ChangeFileMode(HostHandle file, uint32_t mode) {
  auto open = openFiles.find(file);
  if (open == openFiles.end()) return HostError(kInvalidHandle);
  nodes[open->second.path].mode = mode & 07777;
  return {};
}

HostResult<> MemorySystem::WriteFileAttribute(HostHandle file, const std::string& name, const std::string& value) {
  auto open = openFiles.find(file);
  if (open == openFiles.end()) return HostError(kInvalidHandle);
  if (!extendedAttributesSupported) return HostError(kAccessDenied);
  nodes[open->second.path].extendedAttributes[name] = value;
  return {};
}

HostResult<> MemorySystem::SyncFile(HostHandle file) {
  auto open = openFiles.find(file);
  if (open == openFiles.end()) return HostError(kInvalidHandle);
  ++nodes[open->second.path].syncs;
  return {};
}

HostResult<> MemorySystem::SyncDirectory(DirectoryHandle directory) {
  auto open = openDirectories.find(directory);
  Node* node = open == openDirectories.end() ? nullptr : Find(open->second);
  if (node == nullptr || !node->isDirectory) return HostError(kPathNotFound);
  ++node->syncs;
  return {};
}

HostResult<> MemorySystem::TruncateFile(HostHandle file, int64_t length) {
  auto open = openFiles.find(file);
  if (open == openFiles.end() || !open->second.writable) return HostError(kInvalidHandle);
  nodes[open->second.path].data.resize(static_cast<size_t>(length));
  return {};
}

HostResult<> MemorySystem::ReserveFile(HostHandle file, int64_t length) {
  auto open = openFiles.find(file);
  if (open == openFiles.end()) return HostError(kInvalidHandle);
  const int64_t needed = length - static_cast<int64_t>(nodes[open->second.path].data.size());
  if (spaceLeft >= 0 && needed > spaceLeft) return HostError(kDiskWriteError);
  return {};
}

HostResult<> MemorySystem::RemoveFile(const std::string& path) {
  if (nodes.erase(Absolute(path)) == 0) return HostErrorOr(MissingError(Absolute(path)), kFileNotFound);
  return {};
}

HostResult<> MemorySystem::ChangeMode(const EntryName& entry, uint32_t mode) {
  int error = 0;
  Node* node = EntryNode(entry, error);
  if (node == nullptr) return HostErrorOr(error, kFileNotFound);
  if (node->changeFailure) return HostErrorOr(node->changeFailure, kAccessDenied);
  node->mode = mode & 07777;
  return {};
}

MemorySystem::Node* MemorySystem::AttributeNode(const EntryName& entry, int& error) {
  Node* node = EntryNode(entry, error);
  if (node != nullptr && !extendedAttributesSupported) error = 5;
  return error == 0 ? node : nullptr;
}

HostResult<std::optional<std::string>> MemorySystem::ReadExtendedAttribute(const EntryName& entry,
                                                                           const std::string& name) {
  int error = 0;
  Node* node = AttributeNode(entry, error);
  // A file system without user attributes holds no value.
  if (node == nullptr && error == kAccessDenied && !extendedAttributesSupported) return {};
  if (node == nullptr) return HostErrorOr(error, kFileNotFound);
  if (node->attributesUnreadable) return HostError(kAccessDenied);
  auto found = node->extendedAttributes.find(name);
  if (found == node->extendedAttributes.end()) return {};
  return {found->second};
}

HostResult<std::vector<std::string>> MemorySystem::ListExtendedAttributes(const std::string& path) {
  int error = 0;
  Node* node = AttributeNode(EntryName(path), error);
  if (node == nullptr && error == kAccessDenied && !extendedAttributesSupported) return {};
  if (node == nullptr) return HostErrorOr(error, kFileNotFound);
  HostResult<std::vector<std::string>> names;
  for (const auto& [name, value] : node->extendedAttributes) names.Value().push_back(name);
  return names;
}

HostResult<> MemorySystem::WriteExtendedAttribute(const EntryName& entry, const std::string& name,
                                                  const std::string& value) {
  int error = 0;
  Node* node = AttributeNode(entry, error);
  if (node == nullptr) return HostErrorOr(error, kFileNotFound);
  if (node->changeFailure) return HostErrorOr(node->changeFailure, kAccessDenied);
  node->extendedAttributes[name] = value;
  return {};
}

HostResult<> MemorySystem::RemoveExtendedAttribute(const EntryName& entry, const std::string& name) {
  int error = 0;
  Node* node = AttributeNode(entry, error);
  if (node == nullptr) return HostErrorOr(error, kFileNotFound);
  if (node->changeFailure) return HostErrorOr(node->changeFailure, kAccessDenied);
  node->extendedAttributes.erase(name);
  return {};
}

HostResult<> MemorySystem::ChangeWouldFail(const EntryName& entry, const EntryFacts& /*facts*/) {
  int error = 0;
  Node* node = EntryNode(entry, error);
  if (node == nullptr) return HostErrorOr(error, kFileNotFound);
  if (node->changeFailure) return HostErrorOr(node->changeFailure, kAccessDenied);
  return {};
}

void InstallSystem(posix::SystemCalls& system) {
  posix::UseSystem(system);
  StartConsole();
}

int RunProgramInMemory(MemorySystem& host, const std::function<void()>& body) {
  InstallSystem(host);
  try {
    body();
    ExitWithCode(0);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace platform
