// The one 4096-byte window through which revlines looks at its input file. A byte outside the window
// moves it, with one seek and one read, so that it is centred on that byte: up to 2048 bytes before
// it and up to 2047 after. Runs of bytes are handed out whole where the window holds them, so the
// typing loop touches the file exactly as a byte-by-byte walk through ByteAt would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/platform/files.h"
#include "common/platform/platform.h"

namespace revlines {

inline constexpr int64_t kWindowSize = 4096;
inline constexpr int64_t kBytesBeforeRequested = 2048;
inline constexpr uint8_t kCarriageReturn = 13;
// Readable bytes after the window's last, so that a short run can be copied as one fixed-size block.
inline constexpr int64_t kWindowSlack = 128;
inline constexpr int kDiskReadError = 100;

struct ReadWindow {
  platform::RecordFile* file = nullptr;  // opened with record size 1
  uint8_t WindowBuffer[kWindowSize + kWindowSlack] = {};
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
int64_t ScanBackwardThroughWindows(ReadWindow& window, int64_t scanPosition);

inline int64_t ScanBackward(ReadWindow& window, int64_t scanPosition) {
  // Most lines end within the window, well above its first byte, and are short.
  if (Holds(window, scanPosition) && scanPosition - window.WindowStart >= 2 * 64 + 1) {
    const uint8_t* buffer = window.WindowBuffer;
    const uint8_t* end = buffer + (scanPosition - window.WindowStart) + 1;
    if (const uint8_t* found = platform::LastByteInLast64(end, kCarriageReturn))
      return window.WindowStart + (found - buffer);
    if (const uint8_t* found = platform::LastByteInLast64(end - 64, kCarriageReturn))
      return window.WindowStart + (found - buffer);
    scanPosition -= int64_t{2} * 64;
  }
  return ScanBackwardThroughWindows(window, scanPosition);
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
