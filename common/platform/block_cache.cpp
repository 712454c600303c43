#include "common/platform/block_cache.h"

#include <algorithm>
#include <cstring>

namespace platform {

const BlockCache::Block* BlockCache::Fetch(int64_t start, int64_t offset, int& error) {
  Block* chosen = nullptr;
  for (Block& block : blocks_)
    if (block.start == start) chosen = &block;
  // A block that ended before the offset is read again: the file may have grown since.
  if (chosen != nullptr && (offset < chosen->length || chosen->length == kBlockSize)) {
    chosen->lastUse = ++uses_;
    return chosen;
  }
  if (chosen == nullptr) {
    chosen = &blocks_[0];
    for (Block& block : blocks_)
      if (block.lastUse < chosen->lastUse) chosen = &block;
  }
  if (!bytes_) bytes_ = std::make_unique<uint8_t[]>(kBlockSize * kBlockCount);
  const int64_t got = readAt_(handle_, start, BytesOf(*chosen), kBlockSize, error);
  if (got < 0) {
    chosen->start = -1;
    chosen->lastUse = 0;
    return nullptr;
  }
  chosen->start = start;
  chosen->length = got;
  chosen->lastUse = ++uses_;
  return chosen;
}

int64_t BlockCache::Read(int64_t position, void* buffer, int64_t count, int& error) {
  error = 0;
  if (count >= kBlockSize) return readAt_(handle_, position, buffer, count, error);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    const int64_t at = position + total;
    const int64_t start = at - at % kBlockSize;
    const Block* block = Fetch(start, at - start, error);
    if (block == nullptr) return -1;
    if (at - start >= block->length) break;
    const int64_t piece = std::min(count - total, block->length - (at - start));
    std::memcpy(out + total, BytesOf(*block) + (at - start), static_cast<size_t>(piece));
    total += piece;
  }
  return total;
}

}  // namespace platform
