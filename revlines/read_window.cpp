#include "revlines/read_window.h"

namespace revlines {

void StartWindow(ReadWindow& window, platform::RecordFile& file) {
  window.file = &file;
  window.WindowBuffer = nullptr;
  window.WindowStart = 0;
  window.WindowEnd = -1;
  window.BytesRead = 0;
}

void Refill(ReadWindow& window, int64_t position) {
  window.WindowStart = position - kBytesBeforeRequested;
  if (window.WindowStart < 0) window.WindowStart = 0;
  if (!window.file->Seek(window.WindowStart, platform::IoCheck::Tested)) window.Failed(platform::LastIoError());
  const int64_t got = window.file->ReadBlockInPlace(window.WindowBuffer, kWindowSize, platform::IoCheck::Tested);
  const int error = platform::LastIoError();
  if (error != 0) window.Failed(error);
  window.BytesRead = static_cast<uint16_t>(got);
  window.WindowEnd = window.WindowStart + got - 1;
  // The file holds less than its size said (it was cut while being typed, or it is a sysfs file):
  // the byte asked for is not there, and nothing but the file's own bytes is ever typed.
  if (position > window.WindowEnd) window.Failed(kDiskReadError);
}

int64_t ScanBackward(ReadWindow& window, int64_t scanPosition) {
  while (scanPosition > 0) {
    if (!Holds(window, scanPosition)) Refill(window, scanPosition);
    const int64_t lowest = window.WindowStart > 1 ? window.WindowStart : 1;
    const uint8_t* buffer = window.WindowBuffer;
    if (const uint8_t* found = platform::LastByteIn(buffer + (lowest - window.WindowStart),
                                                    buffer + (scanPosition - window.WindowStart) + 1, kCarriageReturn))
      return window.WindowStart + (found - buffer);
    scanPosition = lowest - 1;
  }
  return 0;
}

}  // namespace revlines
