// Win32 errors as the DOS error codes the suite reports.
#include "common/platform/host.h"
#include "common/platform/windows/win32.h"

namespace platform::windows {

int DosError(DWORD error, int whenUnknown) {
  switch (error) {
    case ERROR_SUCCESS: return whenUnknown;
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE: return kAccessDenied;
    case ERROR_INVALID_HANDLE: return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_INVALID_DRIVE: return kInvalidDrive;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kNameTaken;
    case ERROR_WRITE_PROTECT: return kWriteProtected;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskWriteError;
    default: return whenUnknown;
  }
}

}  // namespace platform::windows
