// The read cache beneath a read-only file: what it gives, copied or in place, equals a plain read at
// the same position, whatever the order of the reads, with about one positioned read per span of the
// file; a read error reaches the caller; a file that grows is read again past its old end.
#include "common/platform/block_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using platform::BlockCache;

std::string fileData;
int positionedReads = 0;
int64_t failingByte = -1;

int64_t ReadFromMemory(int, int64_t offset, void* buffer, int64_t count, int& error) {
  ++positionedReads;
  if (failingByte >= offset && failingByte < offset + count) {
    error = 100;
    return -1;
  }
  error = 0;
  const int64_t size = static_cast<int64_t>(fileData.size());
  const int64_t got = std::clamp<int64_t>(size - offset, 0, count);
  if (got > 0) fileData.copy(static_cast<char*>(buffer), static_cast<size_t>(got), static_cast<size_t>(offset));
  return got;
}

class BlockCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fileData.clear();
    positionedReads = 0;
    failingByte = -1;
  }
  // What the cache gives for count bytes at position, as text.
  std::string Read(BlockCache& cache, int64_t position, int64_t count) {
    std::string got(static_cast<size_t>(count), '\0');
    int error = 0;
    const int64_t length = cache.Read(position, got.data(), count, error);
    EXPECT_EQ(error, 0);
    got.resize(static_cast<size_t>(std::max<int64_t>(length, 0)));
    return got;
  }
};

TEST_F(BlockCacheTest, WindowWalksGiveThePlainReadsBytesWithAboutOneReadPerSpan) {
  std::mt19937 random(11);
  for (int i = 0; i < 200000; ++i) fileData += static_cast<char>(random());
  const auto size = static_cast<int64_t>(fileData.size());
  BlockCache cache(3, ReadFromMemory);
  // Backwards through the file in 4096-byte windows that overlap by half, as revlines walks it. A
  // window that runs past the end asks the file again, as a plain read would.
  int windowsPastTheEnd = 0;
  // The bytes are taken where the cache holds them, with the slack after them read too.
  for (int64_t start = size - 2048; start > -4096; start -= 2047) {
    const int64_t from = std::max<int64_t>(start, 0);
    int64_t got = 0;
    int error = 0;
    const uint8_t* bytes = cache.ReadInPlace(from, 4096, got, error);
    ASSERT_NE(bytes, nullptr);
    const volatile uint8_t lastOfSlack = bytes[got + BlockCache::kSlack - 1];
    (void)lastOfSlack;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(got)),
              fileData.substr(static_cast<size_t>(from), 4096))
        << from;
    if (from + 4096 > size) ++windowsPastTheEnd;
  }
  // Each span after the first overlaps the one before by less than a window and a page.
  EXPECT_LE(positionedReads, size / (BlockCache::kSpanSize - 2 * BlockCache::kPageSize) + 1 + windowsPastTheEnd);
  // Reads anywhere, past the end and across block edges included.
  for (int i = 0; i < 2000; ++i) {
    const int64_t at = static_cast<int64_t>(random() % (fileData.size() + 100));
    const int64_t count = static_cast<int64_t>(random() % (2 * BlockCache::kLargestCachedRead));
    const std::string plain = at < size ? fileData.substr(static_cast<size_t>(at), static_cast<size_t>(count)) : "";
    ASSERT_EQ(Read(cache, at, count), plain) << at << " " << count;
  }
}

TEST_F(BlockCacheTest, FileThatGrowsIsReadAgainPastItsOldEnd) {
  fileData = "first";
  BlockCache cache(3, ReadFromMemory);
  EXPECT_EQ(Read(cache, 0, 100), "first");
  EXPECT_EQ(Read(cache, 5, 100), "");
  fileData += " and more";
  EXPECT_EQ(Read(cache, 5, 100), " and more");
  EXPECT_EQ(Read(cache, 0, 5), "first");
}

TEST_F(BlockCacheTest, ReadErrorReachesTheCaller) {
  fileData.assign(3 * BlockCache::kSpanSize, 'x');
  failingByte = BlockCache::kSpanSize;
  BlockCache cache(3, ReadFromMemory);
  char buffer[100];
  int error = 0;
  EXPECT_EQ(cache.Read(BlockCache::kSpanSize - 50, buffer, 100, error), -1);
  EXPECT_EQ(error, 100);
  EXPECT_EQ(Read(cache, 0, 10), "xxxxxxxxxx");
}

}  // namespace
