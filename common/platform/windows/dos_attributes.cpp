// DOS attributes on Windows are the file system's own: read-only, hidden, system, archive and
// directory are the same bits in Windows's attribute word. A symbolic link or junction is read and
// changed through, as DOS would see the entry it stands for.
#include "common/platform/directory.h"
#include "common/platform/windows/win32.h"

namespace platform {
namespace {

using windows::ApiPath;
using windows::kShareAll;
using windows::LastDosError;

constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kSettableBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// The bits besides the DOS ones that a change of attributes keeps as they were.
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

namespace windows {

void ReadAttributes(const std::string& path, bool followLink, EntryAttributes& read) {
  read = EntryAttributes{};
  read.hostPath = path;
  read.followLink = followLink;
  const DWORD own = GetFileAttributesW(ApiPath(path).c_str());
  if (own == INVALID_FILE_ATTRIBUTES) {
    read.error = LastDosError(kFileNotFound);
    return;
  }
  read.exists = true;
  read.isSymbolicLink = (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  HANDLE entry = CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  BY_HANDLE_FILE_INFORMATION facts{};
  const bool found = entry != INVALID_HANDLE_VALUE && GetFileInformationByHandle(entry, &facts);
  if (entry != INVALID_HANDLE_VALUE) CloseHandle(entry);
  if (!found) {
    // A link to nothing reads as a file that cannot be read.
    read.error = kFileNotFound;
    read.attributes = FILE_ATTRIBUTE_ARCHIVE;
    return;
  }
  read.attributes = static_cast<uint16_t>(facts.dwFileAttributes & kDosBits);
  read.state.fileAttributes = facts.dwFileAttributes;
  read.volume = facts.dwVolumeSerialNumber;
  read.fileIndex = static_cast<uint64_t>(facts.nFileIndexHigh) << 32 | facts.nFileIndexLow;
}

}  // namespace windows

EntryAttributes ReadEntryAttributes(const std::string& hostPath) {
  EntryAttributes read;
  windows::ReadAttributes(hostPath, true, read);
  return read;
}

HostResult<> SetEntryAttributes(const EntryAttributes& read, uint16_t attributes) {
  if (read.error != 0) return HostError(read.error);
  if (attributes & (kVolumeLabelAttribute | kDirectoryAttribute)) return HostError(kAccessDenied);
  // Opening for a change answers whether one would fail, so a set that changes nothing still fails
  // where a real one would; it writes nothing.
  HANDLE entry = CreateFileW(
      ApiPath(read.hostPath).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (read.followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (entry == INVALID_HANDLE_VALUE) return HostError(LastDosError(kAccessDenied));
  HostResult<> changed;
  DWORD volumeFlags = 0;
  BY_HANDLE_FILE_INFORMATION facts{};
  const bool same = GetFileInformationByHandle(entry, &facts) && facts.dwVolumeSerialNumber == read.volume &&
                    (static_cast<uint64_t>(facts.nFileIndexHigh) << 32 | facts.nFileIndexLow) == read.fileIndex;
  if (!same) {
    // Another file has taken the name since it was read: it is not the one to change.
    changed = HostError(kFileNotFound);
  } else if (GetVolumeInformationByHandleW(entry, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
             (volumeFlags & FILE_READ_ONLY_VOLUME)) {
    changed = HostError(kWriteProtected);
  } else if ((attributes & kSettableBits) != (read.state.fileAttributes & kSettableBits)) {
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    const DWORD wanted = (read.state.fileAttributes & kKeptBits) | (attributes & kSettableBits);
    // An attribute word of 0 would mean "leave as it is": no bits at all is "normal".
    basic.FileAttributes = wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic)) {
      changed = HostError(LastDosError(kAccessDenied));
    } else {
      // A file system may take the change and keep none of it (a directory's read-only bit, a file
      // of /proc under Wine, Wine's archive bit on a Linux file system): what it kept is read back.
      BY_HANDLE_FILE_INFORMATION kept{};
      if (!GetFileInformationByHandle(entry, &kept))
        changed = HostError(LastDosError(kAccessDenied));
      else if ((kept.dwFileAttributes & kSettableBits) != (attributes & kSettableBits))
        changed = HostError(kAccessDenied);
    }
  }
  CloseHandle(entry);
  return changed;
}

}  // namespace platform
