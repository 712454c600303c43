// Replacing a file whole on Windows: the new contents go to a fresh file beside the old one, which
// then takes the old one's place with ReplaceFileW, keeping its security and creation time, so a
// failure leaves the old file as it was. The old file's hidden, system and archive bits are given to
// the new one afterwards, since not every ReplaceFileW keeps them. A file that is more than one name
// (hard links) or that a link stands for is written in place instead, so that it stays the file the
// user has, and so is one on a disk with no room for a second copy. Paths are made whole first:
// ReplaceFileW refuses a name without a folder.
#include "common/platform/files.h"
#include "common/platform/host.h"
#include "common/platform/windows/win32.h"

namespace platform {
namespace {

using windows::ApiPath;
using windows::kShareAll;
using windows::LastDosError;

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Writes bytes at a place in the file.
bool WriteAt(HANDLE file, int64_t place, std::string_view bytes) {
  LARGE_INTEGER to{};
  to.QuadPart = place;
  if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Writes contents over the file and cuts it to their length. What goes past the old end is written
// first, where the file needs new room: a full disk fails there, the file is cut back, and the old
// contents are whole. The old room then takes the rest, which needs none. The file is flushed, so
// that a failure to reach the disk is seen.
int WriteInPlace(HANDLE file, std::string_view contents) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return LastDosError(kDiskWriteError);
  const auto old = static_cast<size_t>(std::min<LONGLONG>(size.QuadPart, static_cast<LONGLONG>(contents.size())));
  if (!WriteAt(file, static_cast<int64_t>(old), contents.substr(old))) {
    const int error = LastDosError(kDiskWriteError);
    LARGE_INTEGER end{};
    end.QuadPart = size.QuadPart;
    if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) SetEndOfFile(file);  // the failure is the write's
    return error;
  }
  if (!WriteAt(file, 0, contents.substr(0, old))) return LastDosError(kDiskWriteError);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(contents.size());
  if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file) || !FlushFileBuffers(file))
    return LastDosError(kDiskWriteError);
  return 0;
}

// Opens the old file and writes it in place.
ReplaceResult RewriteInPlace(const std::wstring& target, std::string_view contents) {
  HANDLE old = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (old == INVALID_HANDLE_VALUE) return ReplaceReached(ReplaceStage::Preparing, LastDosError(kAccessDenied));
  const int error = WriteInPlace(old, contents);
  const bool closed = CloseHandle(old);
  return ReplaceReached(ReplaceStage::Writing, error != 0 ? error : closed ? 0 : LastDosError(kDiskWriteError));
}

// A file beside the target under a name that nothing had; its name in temporary.
HostResult<FileHandle> CreateBeside(const std::string& target, std::string& temporary) {
  for (int attempt = 0;; ++attempt) {
    temporary = target + ".new" + (attempt ? std::to_string(attempt) : "");
    const HostResult<FileHandle> created = HostCreateFile(temporary, true);
    if (created.Error() != kNameTaken) return created;
  }
}

ReplaceResult Abandon(FileHandle file, const std::string& temporary, int error) {
  if (file >= 0) (void)HostCloseFile(file);  // the failure reported is the one that abandoned the copy
  DeleteFileW(ApiPath(temporary).c_str());
  windows::RemoveOnBreak({});
  return ReplaceReached(ReplaceStage::Writing, error);
}

// The path of an existing file with its name in the letter case the directory holds, so that the
// replacement takes the old name, whatever case the path was typed in.
std::string AsStored(const std::string& hostPath) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(ApiPath(hostPath).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return hostPath;
  FindClose(search);
  const size_t cut = hostPath.find_last_of("\\/:");
  return (cut == std::string::npos ? "" : hostPath.substr(0, cut + 1)) + windows::Narrow(found.cFileName);
}

}  // namespace

ReplaceResult ReplaceFile(const std::string& typedPath, std::string_view contents) {
  const DWORD own = GetFileAttributesW(ApiPath(typedPath).c_str());
  const bool oldExists = own != INVALID_FILE_ATTRIBUTES;
  const std::string hostPath = oldExists ? AsStored(typedPath) : typedPath;
  const std::wstring target = ApiPath(hostPath);
  if (oldExists) {
    // Read-only refuses writing to every user: one with the right to write anyway (an administrator,
    // or root under Wine) must not have the file replaced.
    if (own & FILE_ATTRIBUTE_READONLY) return ReplaceReached(ReplaceStage::Preparing, kAccessDenied);
    // Where the old file could not be written, the new one is reported as it would be if it were
    // written in its place: a read-only file gives "File access denied".
    HANDLE old = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) return ReplaceReached(ReplaceStage::Preparing, LastDosError(kAccessDenied));
    BY_HANDLE_FILE_INFORMATION facts{};
    const bool shared = !GetFileInformationByHandle(old, &facts) || facts.nNumberOfLinks > 1 ||
                        (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(old);
    if (shared) return RewriteInPlace(target, contents);
  }
  // No room for a second copy: the old file's own room takes the new contents.
  const auto noRoom = [&](int error) { return oldExists && error == kDiskWriteError; };
  std::string temporary;
  const HostResult<FileHandle> created = CreateBeside(hostPath, temporary);
  if (created.Failed())
    return noRoom(created.Error()) ? RewriteInPlace(target, contents)
                                   : ReplaceReached(ReplaceStage::Preparing, created.Error());
  windows::RemoveOnBreak(ApiPath(temporary));
  const HostResult<> written = HostWriteFile(created.Value(), contents.data(), static_cast<int64_t>(contents.size()));
  if (written.Failed()) {
    const ReplaceResult abandoned = Abandon(created.Value(), temporary, written.Error());
    return noRoom(written.Error()) ? RewriteInPlace(target, contents) : abandoned;
  }
  const HostResult<> closed = HostCloseFile(created.Value());
  if (closed.Failed()) return Abandon(-1, temporary, closed.Error());
  const std::wstring fresh = ApiPath(temporary);
  const bool replaced = oldExists ? ReplaceFileW(target.c_str(), fresh.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                  : MoveFileExW(fresh.c_str(), target.c_str(), 0);
  if (!replaced) return Abandon(-1, temporary, LastDosError(kDiskWriteError));
  windows::RemoveOnBreak({});
  if (oldExists) {
    // The new contents are in place; attributes that cannot be given back are a failure all the same.
    const DWORD wanted = own & kKeptAttributes;
    const DWORD now = GetFileAttributesW(target.c_str());
    if (now == INVALID_FILE_ATTRIBUTES) return ReplaceReached(ReplaceStage::Writing, LastDosError(kAccessDenied));
    if ((now & kKeptAttributes) != wanted) {
      const DWORD set = (now & ~kKeptAttributes & ~DWORD{FILE_ATTRIBUTE_NORMAL}) | wanted;
      if (!SetFileAttributesW(target.c_str(), set != 0 ? set : FILE_ATTRIBUTE_NORMAL))
        return ReplaceReached(ReplaceStage::Writing, LastDosError(kAccessDenied));
      const DWORD kept = GetFileAttributesW(target.c_str());
      if (kept == INVALID_FILE_ATTRIBUTES || (kept & kKeptAttributes) != wanted)
        return ReplaceReached(ReplaceStage::Writing, kAccessDenied);
    }
  }
  return ReplaceReached(ReplaceStage::Writing, 0);
}

}  // namespace platform
