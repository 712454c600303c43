// Preloaded into a program by a test: a read of a file whose name ends in ".unreadable" fails with
// the errno given in READ_FAILURE_ERRNO, as reads of some device and sysfs files do after their open
// succeeded.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static auto* const realRead = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  constexpr char kSuffix[] = ".unreadable";
  constexpr size_t kSuffixLength = sizeof kSuffix - 1;
  const char* number = std::getenv("READ_FAILURE_ERRNO");
  if (number != nullptr && length >= static_cast<ssize_t>(kSuffixLength) &&
      std::memcmp(path + length - kSuffixLength, kSuffix, kSuffixLength) == 0) {
    errno = std::atoi(number);
    return -1;
  }
  return realRead(fd, buffer, count);
}
