// The one 4096-byte window through which revlines looks at its input file. A byte outside the window
// moves it, with one seek and one read, so that it is centred on that byte: up to 2048 bytes before
// it and up to 2047 after. Runs of bytes are handed out whole where the window holds them, so the
// typing loop touches the file exactly as a byte-by-byte walk through ByteAt would.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/platform/files.h"
#include "common/platform/platform.h"

namespace revlines {

inline constexpr int64_t kWindowSize = 4096;
inline constexpr int64_t kBytesBeforeRequested = 2048;
inline constexpr uint8_t kCarriageReturn = 13;
// Readable bytes after the window's last, so that a short run can be copied as one fixed-size block.
inline constexpr int64_t kWindowSlack = platform::kInPlaceSlack;
inline constexpr int kDiskReadError = 100;

struct ReadWindow {
  platform::RecordFile* file = nullptr;  // opened with record size 1
  // The window's bytes, where the file's last read left them (the host's own cache of the file, most
  // often), so that a refill copies nothing.
  const uint8_t* WindowBuffer = nullptr;
  int64_t WindowStart = 0;
  int64_t WindowEnd = -1;  // the position of the last valid byte; -1: empty
  uint16_t BytesRead = 0;  // by the last fill
  // Called with the code when a seek or read fails, or a read finds the file shorter than its size
  // said (100); it must not return.
  void (*Failed)(int code) = platform::IoCheckStop;
};

// Binds the window to an open file and marks it empty.
void StartWindow(ReadWindow& window, platform::RecordFile& file);
// Centres the window on position; a failing seek or read, or a file that no longer reaches position,
// goes to window.Failed.
void Refill(ReadWindow& window, int64_t position);

inline bool Holds(const ReadWindow& window, int64_t position) {
  return position >= window.WindowStart && position <= window.WindowEnd;
}

// The byte at position, 0 <= position < file size.
inline uint8_t ByteAt(ReadWindow& window, int64_t position) {
  if (!Holds(window, position)) Refill(window, position);
  return window.WindowBuffer[position - window.WindowStart];
}

// The backward scan: from scanPosition down, the first position above 0 that holds a carriage
// return, or 0 when none does (position 0 itself is never read).
int64_t ScanBackward(ReadWindow& window, int64_t scanPosition);

// The lines that lie wholly inside the window, typed 64 bytes of the scan at a time: from scanPosition
// down, each carriage return found in the window ends the scan for a line from there to lineEnd,
// which sink(bytes, count) is handed, the last line first. No byte outside the window is looked at,
// so the window moves as it would for the same lines scanned and copied one byte at a time. Leaves
// scanPosition at the highest byte not yet looked at and lineEnd at the end of the line not yet
// typed; lineEnd must be at or above scanPosition. The kWindowSlack bytes after each line may be read.
template <typename Sink>
void TypeLinesInWindow(ReadWindow& window, int64_t& scanPosition, int64_t& lineEnd, Sink&& sink) {
  if (!Holds(window, scanPosition) || lineEnd > window.WindowEnd) return;
  const int64_t lowest = window.WindowStart > 1 ? window.WindowStart : 1;
  // Offsets in the buffer, kept in locals: the sink's stores could otherwise be taken to change them.
  const uint8_t* const buffer = window.WindowBuffer;
  const int64_t lowestOffset = lowest - window.WindowStart;
  int64_t endOffset = lineEnd - window.WindowStart;
  int64_t blockEnd = scanPosition + 1 - window.WindowStart;
  while (blockEnd - 64 >= lowestOffset) {
    const int64_t blockStart = blockEnd - 64;
    uint64_t returns = platform::ByteMask64(buffer + blockStart, kCarriageReturn);
    while (returns != 0) {
      const int highest = 63 - std::countl_zero(returns);
      const int64_t lineStart = blockStart + highest;
      sink(buffer + lineStart, static_cast<size_t>(endOffset - lineStart + 1));
      endOffset = lineStart - 1;
      returns &= ~(uint64_t{1} << highest);
    }
    blockEnd = blockStart;
  }
  lineEnd = window.WindowStart + endOffset;
  scanPosition = window.WindowStart + blockEnd - 1;
}

// The forward copy: hands the bytes from first to last inclusive, in order, to sink(bytes, count);
// kWindowSlack bytes after each run may be read but are not part of it.
template <typename Sink>
void CopyForward(ReadWindow& window, int64_t first, int64_t last, Sink&& sink) {
  int64_t position = first;
  while (position <= last) {
    if (!Holds(window, position)) Refill(window, position);
    const int64_t runEnd = last < window.WindowEnd ? last : window.WindowEnd;
    sink(window.WindowBuffer + (position - window.WindowStart), static_cast<size_t>(runEnd - position + 1));
    position = runEnd + 1;
  }
}

}  // namespace revlines
