#include "common/platform/linux/errno_codes.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform::linux_host {

int DosError(int error, const std::string& path, bool writing) {
  switch (error) {
    case 0: return 0;
    case ENOENT: {
      const size_t slash = path.find_last_of('/');
      const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      struct stat facts {};
      return stat(parent.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EROFS: return 150;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    default: return writing ? 101 : 100;
  }
}

int DosErrorAt(int error, bool writing) { return error == ENOENT ? 2 : DosError(error, "", writing); }

int PinnedCallError(int error) { return error == ENOSYS ? 5 : DosErrorAt(error, true); }

}  // namespace platform::linux_host
