// Whole reads and writes of a descriptor, as the Linux system calls make them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::linux_host {

// Reads until count bytes or the end, at offset, or at the file's position when offset is negative;
// the count read, or -1 with the DOS error (100, or 6 for a bad handle) in error. The buffer holds
// count bytes: the fortified reads then check that none goes past it.
#if __has_cpp_attribute(gnu::access)
#define DOSUTILS_FILLS_COUNT_BYTES [[gnu::access(write_only, 3, 4)]]
#else
#define DOSUTILS_FILLS_COUNT_BYTES
#endif
DOSUTILS_FILLS_COUNT_BYTES int64_t ReadAll(int fd, int64_t offset, void* buffer, int64_t count, int& error);

// Writes all size bytes; false with errno set when it could not.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace platform::linux_host
