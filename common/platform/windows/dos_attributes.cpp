// DOS attributes on Windows are the file system's own: read-only, hidden, system, archive and
// directory are the same bits in Windows's attribute word. A symbolic link or junction is read and
// changed through, as DOS would see the entry it stands for.
#include "common/platform/directory.h"
#include "common/platform/windows/win32.h"

namespace platform {
namespace {

using windows::kShareAll;
using windows::LastDosError;
using windows::Wide;

constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kWriteProtected = 150;
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kSettableBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// The bits besides the DOS ones that a change of attributes keeps as they were.
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The entry a path names, a link followed, opened only to read or change its attributes.
HANDLE OpenEntry(const std::string& hostPath, DWORD access) {
  return CreateFileW(Wide(hostPath).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

}  // namespace

int ReadEntryAttributes(const std::string& hostPath, EntryAttributes& read) {
  read = EntryAttributes{};
  read.hostPath = hostPath;
  const DWORD own = GetFileAttributesW(Wide(hostPath).c_str());
  if (own == INVALID_FILE_ATTRIBUTES) {
    read.error = LastDosError(kFileNotFound);
    return read.error;
  }
  read.exists = true;
  DWORD attributes = own;
  if (own & FILE_ATTRIBUTE_REPARSE_POINT) {
    read.isSymbolicLink = true;
    HANDLE target = OpenEntry(hostPath, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION facts{};
    const bool found = target != INVALID_HANDLE_VALUE && GetFileInformationByHandle(target, &facts);
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    if (!found) {
      // A link to nothing reads as a file of no attributes that cannot be read.
      read.error = kFileNotFound;
      read.attributes = FILE_ATTRIBUTE_ARCHIVE;
      return read.error;
    }
    attributes = facts.dwFileAttributes;
  }
  read.attributes = static_cast<uint16_t>(attributes & kDosBits);
  read.hostState = attributes;
  return 0;
}

int SetEntryAttributes(const EntryAttributes& read, uint16_t attributes) {
  if (read.error != 0) return read.error;
  if (attributes & (kVolumeLabelAttribute | kDirectoryAttribute)) return kAccessDenied;
  // Opening for a change answers whether one would fail, so a set that changes nothing still fails
  // where a real one would; it writes nothing.
  HANDLE entry = OpenEntry(read.hostPath, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (entry == INVALID_HANDLE_VALUE) return LastDosError(kAccessDenied);
  int error = 0;
  DWORD volumeFlags = 0;
  if (GetVolumeInformationByHandleW(entry, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
      (volumeFlags & FILE_READ_ONLY_VOLUME)) {
    error = kWriteProtected;
  } else if ((attributes & kSettableBits) != (read.hostState & kSettableBits)) {
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    const DWORD wanted = (read.hostState & kKeptBits) | (attributes & kSettableBits);
    // An attribute word of 0 would mean "leave as it is": no bits at all is "normal".
    basic.FileAttributes = wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic)) error = LastDosError(kAccessDenied);
  }
  CloseHandle(entry);
  return error;
}

}  // namespace platform
