#include "common/platform/linux/file_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common/platform/host.h"

namespace platform::linux_host {

int64_t ReadAll(int fd, int64_t offset, void* buffer, int64_t count, int& error) {
  int64_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    const auto wanted = static_cast<size_t>(count - total);
    const ssize_t got = offset < 0 ? read(fd, bytes + total, wanted) : pread(fd, bytes + total, wanted, offset + total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // A read that fails after the open succeeded is a read error whatever errno says, since a file
      // system may give any (sysfs gives ENOENT); only a bad handle is its own code.
      error = errno == EBADF ? kInvalidHandle : kDiskReadError;
      return -1;
    }
    if (got == 0) break;
    total += got;
  }
  error = 0;
  return total;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    // A parent may have left the descriptor non-blocking: a full pipe or terminal is waited on.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd room {
        fd, POLLOUT, 0
      };
      if (poll(&room, 1, -1) >= 0 || errno == EINTR) continue;
      return false;
    }
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace platform::linux_host
