// A read cache beneath one file opened for reading only, as a disk cache sits beneath a DOS program:
// a few aligned blocks, each filled with one positioned read, serve the small seeks and reads of a
// program that walks a file through a narrow window (revlines re-reads most bytes twice). Its
// memory is fixed whatever the file size. A read as large as a block bypasses it.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class BlockCache {
 public:
  static constexpr int64_t kBlockSize = int64_t{16} * 1024;
  static constexpr int kBlockCount = 3;

  // Reads up to count bytes at offset into buffer: the count read (0 at the end), or -1 with a DOS
  // error code in error. It reads again where it is interrupted or short of the count.
  using ReadAt = int64_t (*)(int handle, int64_t offset, void* buffer, int64_t count, int& error);

  BlockCache(int handle, ReadAt readAt) : handle_(handle), readAt_(readAt) {}

  // Up to count bytes from position on, as a plain read there would give them.
  int64_t Read(int64_t position, void* buffer, int64_t count, int& error);

 private:
  struct Block {
    int64_t start = -1;  // -1: holds nothing
    int64_t length = 0;  // the bytes the file had there; less than a block at its end
    uint64_t lastUse = 0;
  };

  // The block that starts at start, holding offset where the file reaches it; nullptr with error
  // set when the read failed.
  const Block* Fetch(int64_t start, int64_t offset, int& error);
  uint8_t* BytesOf(const Block& block) { return bytes_.get() + (&block - blocks_) * kBlockSize; }

  int handle_;
  ReadAt readAt_;
  std::unique_ptr<uint8_t[]> bytes_;  // kBlockCount blocks, made at the first read
  Block blocks_[kBlockCount];
  uint64_t uses_ = 0;
};

}  // namespace platform
