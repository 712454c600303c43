// Directories opened for searches on Windows: each is held open while its search lasts, so it cannot
// be removed meanwhile, and a walk's next level is opened only while it is still the directory that
// was read (the same file of the same volume) and not a link. A directory's names listed whole, and
// a name joined to a directory's path, are here too.
#include <utility>
#include <vector>

#include "common/platform/directory.h"
#include "common/platform/host.h"
#include "common/platform/windows/win32.h"

namespace platform {
namespace {

using windows::ApiPath;
using windows::DosError;
using windows::kShareAll;
using windows::LastDosError;
using windows::Narrow;

struct OpenDirectory {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string hostPath;
};
std::vector<OpenDirectory> openDirectories;

const OpenDirectory* Find(DirectoryHandle directory) {
  if (directory < 0 || static_cast<size_t>(directory) >= openDirectories.size()) return nullptr;
  const OpenDirectory& open = openDirectories[static_cast<size_t>(directory)];
  return open.handle == INVALID_HANDLE_VALUE ? nullptr : &open;
}

// The directory at a path held open (through a link where it is one); what it is in facts.
HostResult<DirectoryHandle> Open(const std::string& hostPath, BY_HANDLE_FILE_INFORMATION& facts) {
  HANDLE handle =
      CreateFileW(ApiPath(hostPath.empty() ? "." : hostPath).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                  kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return HostErrorOr(LastDosError(kPathNotFound), kPathNotFound);
  if (!GetFileInformationByHandle(handle, &facts) || !(facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return HostError(kPathNotFound);
  }
  for (size_t i = 0; i < openDirectories.size(); ++i) {
    if (openDirectories[i].handle == INVALID_HANDLE_VALUE) {
      openDirectories[i] = {handle, hostPath};
      return {static_cast<DirectoryHandle>(i)};
    }
  }
  openDirectories.push_back({handle, hostPath});
  return {static_cast<DirectoryHandle>(openDirectories.size() - 1)};
}

}  // namespace

HostResult<DirectoryHandle> HostOpenDirectory(const std::string& hostPath) {
  BY_HANDLE_FILE_INFORMATION facts{};
  return Open(hostPath, facts);
}

HostResult<DirectoryHandle> HostOpenDirectoryBelow(const EntryAttributes& found) {
  if (found.isSymbolicLink) return HostError(kPathNotFound);
  BY_HANDLE_FILE_INFORMATION facts{};
  const HostResult<DirectoryHandle> opened = Open(found.hostPath, facts);
  if (opened.Failed()) return opened;
  const uint64_t index = static_cast<uint64_t>(facts.nFileIndexHigh) << 32 | facts.nFileIndexLow;
  const bool same = (found.volume == 0 && found.fileIndex == 0) ||
                    (found.volume == facts.dwVolumeSerialNumber && found.fileIndex == index);
  if (!same || (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Swapped since it was read, or a link now: it is not the directory the walk found.
    HostCloseDirectory(opened.Value());
    return HostError(kPathNotFound);
  }
  return opened;
}

// Windows reaches a directory by its path: the way back to one is the way to it, checked the same.
HostResult<DirectoryHandle> HostOpenDirectoryAbove(DirectoryHandle /*below*/, const EntryAttributes& found) {
  return HostOpenDirectoryBelow(found);
}

// Windows has no sticky folders; who may follow a link is the file system's own check.
bool HostMayFollowLink(DirectoryHandle /*directory*/, const std::string& /*name*/) { return true; }

// A file index of NTFS is not given again to a later file: it tells one directory from another alone.
uint64_t HostDirectoryBirth(DirectoryHandle /*directory*/) { return 0; }

HostResult<DirectoryListing> HostReadDirectory(DirectoryHandle directory) {
  HostResult<DirectoryListing> result;
  const OpenDirectory* open = Find(directory);
  if (open == nullptr) return HostError(kInvalidHandle);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(ApiPath(HostJoinPath(open->hostPath.empty() ? "." : open->hostPath, "*")).c_str(),
                                   FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A directory with no entries at all (a drive's empty root) is not a failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return result;
    return HostErrorOr(LastDosError(kDiskReadError), kDiskReadError);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    const EntryType type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryType::SymbolicLink
                           : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryType::Directory
                                                                       : EntryType::File;
    result.Value().entries.push_back({Narrow(name), type});
  } while (FindNextFileW(search, &found));
  const DWORD ended = GetLastError();
  FindClose(search);
  // What was read before a failure is still given, with the failure.
  if (ended != ERROR_NO_MORE_FILES) {
    const int error = windows::DosError(ended, kDiskReadError);
    if (result.Value().entries.empty()) return HostErrorOr(error, kDiskReadError);
    result.Value().stoppedBy = error;
  }
  return result;
}

void HostCloseDirectory(DirectoryHandle directory) {
  if (Find(directory) == nullptr) return;
  OpenDirectory& open = openDirectories[static_cast<size_t>(directory)];
  CloseHandle(open.handle);
  open = OpenDirectory{};
}

EntryAttributes ReadEntryAttributesIn(DirectoryHandle directory, const std::string& name, bool followLink,
                                      std::string hostPath, EntryType /*listed*/) {
  const OpenDirectory* open = Find(directory);
  const std::string path =
      open != nullptr ? HostJoinPath(open->hostPath.empty() ? "." : open->hostPath, name) : hostPath;
  EntryAttributes read;
  windows::ReadAttributes(path, followLink, read);
  // The entry is reached by its whole path, which a walk's levels below the top do not give.
  read.hostPath = open != nullptr ? path : std::move(hostPath);
  read.directory = directory;
  read.name = name;
  return read;
}

HostResult<std::vector<std::string>> HostListDirectory(const std::string& path) {
  HostResult<std::vector<std::string>> result;
  const std::string pattern = HostJoinPath(path.empty() ? "." : path, "*");
  WIN32_FIND_DATAW found{};
  HANDLE search =
      FindFirstFileExW(ApiPath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A directory with no entries at all (a drive's empty root) is not a failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return result;
    return HostErrorOr(LastDosError(kFileNotFound), kFileNotFound);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") result.Value().push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  const DWORD ended = GetLastError();
  FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) return HostErrorOr(DosError(ended, 0), kDiskReadError);
  return result;
}

std::string HostJoinPath(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/' || directory.back() == ':'))
    return directory + std::string(name);
  return directory + "\\" + std::string(name);
}

}  // namespace platform
