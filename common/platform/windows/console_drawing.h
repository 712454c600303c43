// How the Windows host's renderer hands the console the screen's changes: the virtual screen's
// output buffer holds a run of drawing steps in this form, and the host carries them out with the
// console API when the output is sent. Numbers are two bytes, low byte first.
#pragma once

#include <cstdint>
#include <string>

namespace platform::windows {

enum DrawingStep : char {
  kDrawCell = 'c',        // column, row, UTF-16 character, attribute byte
  kScrollScreen = 's',    // attribute byte: the whole screen up one row, a new row below
  kClearScreen = 'x',     // attribute byte: every row blank, the screen at the window's top
  kEraseToLineEnd = 'e',  // column, row, attribute byte
  kPlaceCursor = 'p',     // column, row
  kShowCursor = 'v',      // 0 hidden, 1 visible
  kSoundBell = 'b',
};

inline void AppendNumber(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

inline int NumberAt(const std::string& in, size_t at) {
  return static_cast<uint8_t>(in[at]) | static_cast<uint8_t>(in[at + 1]) << 8;
}

}  // namespace platform::windows
