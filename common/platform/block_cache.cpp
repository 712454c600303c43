/*
 * Serves small reads from one buffered span, refilled when a request is not wholly inside it; Read
 * copies out what ReadInPlace finds.
 */
#include "common/platform/block_cache.h"

#include <algorithm>
#include <cstring>

namespace platform {

const uint8_t* BlockCache::ReadInPlace(int64_t position, int64_t count, int64_t& got, int& error) {
  error = 0;
  const int64_t end = position + count;
  // A span that ends short of the bytes asked for is read again, full or not: the file may have grown.
  if (length_ < 0 || position < start_ || end > start_ + length_) {
    int64_t spanStart = position - position % kPageSize;
    // Moving back, the span ends at the page edge after the request: 128 bytes at 100000 end at
    // 100128, rounded up to 102400, so it starts at 53248.
    if (length_ >= 0 && position < start_) {
      const int64_t spanEnd = (end + kPageSize - 1) / kPageSize * kPageSize;
      spanStart = std::max<int64_t>(0, spanEnd - kSpanSize);
    }
    if (!bytes_) bytes_ = std::make_unique<uint8_t[]>(kSpanSize + kSlack);
    const int64_t read = readAt_(handle_, spanStart, bytes_.get(), kSpanSize, error);
    if (read < 0) {
      // The failed read may have overwritten part of the buffer, so the old span must not be used
      // again.
      length_ = -1;
      return nullptr;
    }
    start_ = spanStart;
    length_ = read;
  }
  got = std::clamp<int64_t>(start_ + length_ - position, 0, count);
  return bytes_.get() + (position - start_);
}

int64_t BlockCache::Read(int64_t position, void* buffer, int64_t count, int& error) {
  if (count > kLargestCachedRead) return readAt_(handle_, position, buffer, count, error);
  int64_t got = 0;
  const uint8_t* bytes = ReadInPlace(position, count, got, error);
  if (bytes == nullptr) return -1;
  std::memcpy(buffer, bytes, static_cast<size_t>(got));
  return got;
}

}  // namespace platform
