// A read cache beneath one file opened for reading only, as a disk cache sits beneath a DOS program:
// one span of the file, read with one positioned read from a page edge, serves the small seeks and
// reads of a program that walks a file through a narrow window (revlines re-reads most bytes twice).
// The span follows the walk's direction: one that moves back is read so that it ends just after the
// bytes asked for, one that moves on so that it starts just before them. The bytes may be handed out
// where the span holds them, so that a window needs no copy of its own. Its memory is fixed whatever
// the file size. A read of more than a quarter of a span bypasses it.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class BlockCache {
 public:
  static constexpr int64_t kPageSize = 4096;
  static constexpr int64_t kSpanSize = int64_t{48} * 1024;
  static constexpr int64_t kLargestCachedRead = kSpanSize / 4;
  // Readable bytes after any run that ReadInPlace gives.
  static constexpr int64_t kSlack = 128;

  // Reads up to count bytes at offset into buffer: the count read (0 at the end), or -1 with a DOS
  // error code in error. It reads again where it is interrupted or short of the count.
  using ReadAt = int64_t (*)(int handle, int64_t offset, void* buffer, int64_t count, int& error);

  BlockCache(int handle, ReadAt readAt) : handle_(handle), readAt_(readAt) {}

  // Up to count bytes from position on, as a plain read there would give them.
  int64_t Read(int64_t position, void* buffer, int64_t count, int& error);
  // The same bytes left in the span, count at most kLargestCachedRead: where they start, valid until
  // the next call, with their number in got (0 at the end); nullptr with error set when the read failed.
  const uint8_t* ReadInPlace(int64_t position, int64_t count, int64_t& got, int& error);

 private:
  int64_t start_ = 0;
  int64_t length_ = -1;  // the bytes the file had in the span; -1: nothing read yet
  int handle_;
  ReadAt readAt_;
  std::unique_ptr<uint8_t[]> bytes_;  // kSpanSize and kSlack, made at the first read
};

}  // namespace platform
