#include "common/platform/linux/errno_codes.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/platform/host.h"

namespace platform::linux_host {

int DosError(int error, const std::string& path, bool writing) {
  switch (error) {
    case 0: return 0;
    case ENOENT: {
      const size_t slash = path.find_last_of('/');
      const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      struct stat facts {};
      return stat(parent.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case EROFS: return kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    default: return writing ? kDiskWriteError : kDiskReadError;
  }
}

int DosErrorAt(int error, bool writing) { return error == ENOENT ? kFileNotFound : DosError(error, "", writing); }

int PinnedCallError(int error) { return error == ENOSYS ? kAccessDenied : DosErrorAt(error, true); }

}  // namespace platform::linux_host
