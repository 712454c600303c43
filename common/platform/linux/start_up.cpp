// The Linux process as it starts: its standard handles, its signals, its terminal and its command
// line; the host the frame starts.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "common/platform/host.h"
#include "common/platform/linux/linux_system.h"
#include "common/platform/linux/signals.h"

namespace platform::linux_host {

namespace {

// A standard handle closed at start is opened on /dev/null the way that makes its use fail (0 for
// writing, 1 and 2 for reading), so that no file opened later takes its number and its data.
void OpenClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

LinuxSystem::LinuxSystem(int argc, char** argv) {
  OpenClosedStandardHandles();
  // A write past the file size limit then fails with EFBIG and is reported, instead of killing.
  (void)signal(SIGXFSZ, SIG_IGN);  // It cannot fail for a valid signal number.
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  terminalFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  InstallSignalHandlers();
  FindFacts();
}

}  // namespace platform::linux_host

namespace platform {

void HostStopUnstarted(std::string_view line, int code) {
  const iovec parts[] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>("\n"), 1}};
  ssize_t ignored = writev(2, parts, 2);  // the process ends with the code either way
  (void)ignored;
  _exit(code);
}

void StartHost(int argc, char** argv) {
  static linux_host::LinuxSystem system(argc, argv);
  posix::UseSystem(system);
}

}  // namespace platform
