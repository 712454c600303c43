// The files of the Windows host: Win32 handles kept as the suite's file numbers, opened with the
// sharing DOS asked for, read and written whole.
#include <algorithm>

#include "common/platform/host.h"
#include "common/platform/windows/windows_host.h"

namespace platform {

namespace windows {

bool WriteAll(HANDLE handle, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes, piece, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

int ReadFailure() { return GetLastError() == ERROR_INVALID_HANDLE ? kInvalidHandle : kDiskReadError; }
int WriteFailure() {
  const DWORD error = GetLastError();
  return error == ERROR_INVALID_HANDLE  ? kInvalidHandle
         : error == ERROR_WRITE_PROTECT ? kWriteProtected
                                        : kDiskWriteError;
}

}  // namespace windows

using windows::ApiPath;
using windows::kShareAll;
using windows::LastDosError;
using windows::ReadFailure;
using windows::RunningHost;
using windows::WriteAll;
using windows::WriteFailure;

HANDLE WindowsHost::File(FileHandle file) const {
  return file >= 0 && static_cast<size_t>(file) < files.size() ? files[static_cast<size_t>(file)]
                                                               : INVALID_HANDLE_VALUE;
}

// An opened handle as the suite's file, or the failure; a directory is not a file to DOS.
HostResult<FileHandle> WindowsHost::Keep(HANDLE handle, int whenUnknown) {
  if (handle == INVALID_HANDLE_VALUE) return HostErrorOr(LastDosError(whenUnknown), whenUnknown);
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileInformationByHandle(handle, &facts) && (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return HostError(kAccessDenied);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == INVALID_HANDLE_VALUE) {
      files[i] = handle;
      return {static_cast<FileHandle>(i)};
    }
  }
  files.push_back(handle);
  return {static_cast<FileHandle>(files.size() - 1)};
}

namespace {

// A DOS sharing mode as what the file shares with others: deny write shares reading only, so a file
// another program holds open for writing is refused (a sharing violation, 5), as DOS refused an open
// whose sharing conflicts. Compatibility mode and deny none share everything.
DWORD ShareMode(FileSharing sharing) {
  switch (sharing) {
    case FileSharing::DenyAll: return 0;
    case FileSharing::DenyWrite: return FILE_SHARE_READ;
    case FileSharing::DenyRead: return FILE_SHARE_WRITE;
    case FileSharing::Compatibility:
    case FileSharing::DenyNone: break;
  }
  return kShareAll;
}

}  // namespace

HostResult<FileHandle> HostOpenFile(const std::string& path, bool reading, bool writing, FileSharing sharing) {
  const DWORD access = (reading ? GENERIC_READ : 0) | (writing ? GENERIC_WRITE : 0);
  return RunningHost().Keep(CreateFileW(ApiPath(path).c_str(), access, ShareMode(sharing), nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr),
                            kFileNotFound);
}

HostResult<FileHandle> HostOpenRegularFile(const std::string& path, bool reading, bool writing, FileSharing sharing) {
  const HostResult<FileHandle> opened = HostOpenFile(path, reading, writing, sharing);
  if (opened.Failed() || GetFileType(RunningHost().File(opened.Value())) == FILE_TYPE_DISK) return opened;
  (void)HostCloseFile(opened.Value());  // refused before anything was read or written
  return HostError(kAccessDenied);
}

HostResult<FileHandle> HostCreateFile(const std::string& path, bool mustBeNew) {
  return RunningHost().Keep(CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                        mustBeNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                            kDiskWriteError);
}

HostResult<int64_t> HostReadFile(FileHandle file, void* buffer, int64_t count) {
  HANDLE handle = RunningHost().File(file);
  if (handle == INVALID_HANDLE_VALUE) return HostError(kInvalidHandle);
  int64_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    const DWORD piece = static_cast<DWORD>(std::min<int64_t>(count - total, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(handle, bytes + total, piece, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) break;
      return HostErrorOr(ReadFailure(), kDiskReadError);
    }
    if (got == 0) break;
    total += got;
  }
  return {total};
}

// The system's own file cache serves the reads of a window; no bytes are kept here.
HostResult<InPlaceBytes> HostReadFileInPlace(FileHandle /*file*/, int64_t /*count*/) { return {}; }

HostResult<> HostWriteFile(FileHandle file, const void* buffer, int64_t count) {
  HANDLE handle = RunningHost().File(file);
  if (handle == INVALID_HANDLE_VALUE) return HostError(kInvalidHandle);
  if (!WriteAll(handle, buffer, static_cast<size_t>(count))) return HostErrorOr(WriteFailure(), kDiskWriteError);
  return {};
}

HostResult<> HostSeekFile(FileHandle file, int64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  if (!SetFilePointerEx(RunningHost().File(file), to, nullptr, FILE_BEGIN))
    return HostErrorOr(ReadFailure(), kDiskReadError);
  return {};
}

HostResult<int64_t> HostFileSize(FileHandle file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(RunningHost().File(file), &size)) return HostErrorOr(ReadFailure(), kDiskReadError);
  return {size.QuadPart};
}

HostResult<> HostCloseFile(FileHandle file) {
  WindowsHost& host = RunningHost();
  HANDLE handle = host.File(file);
  if (handle == INVALID_HANDLE_VALUE) return HostError(kInvalidHandle);
  host.files[static_cast<size_t>(file)] = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) return HostErrorOr(WriteFailure(), kDiskWriteError);
  return {};
}

}  // namespace platform
