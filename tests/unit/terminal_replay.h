// Replays what the console sent to a terminal: the relative motions, clears and characters the
// terminal rendering uses, so a test can see where each character landed and in what order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ReplayedWrite {
  char32_t character;
  int column, row;  // 1-based
};

// Cursor starts in column 1 of the bottom row, as the console assumes.
inline std::vector<ReplayedWrite> ReplayTerminal(std::string_view bytes, int columns = 80, int rows = 25) {
  std::vector<ReplayedWrite> writes;
  int column = 0, row = rows - 1;
  bool pendingWrap = false;
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      std::string parameter;
      while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) parameter += bytes[j++];
      const char final = j < bytes.size() ? bytes[j] : 0;
      const int n = parameter.empty() || parameter[0] == '?' ? 1 : std::stoi(parameter);
      switch (final) {
        case 'A': row = std::max(0, row - n), pendingWrap = false; break;
        case 'B': row = std::min(rows - 1, row + n), pendingWrap = false; break;
        case 'C': column = std::min(columns - 1, column + n), pendingWrap = false; break;
        case 'D': column = std::max(0, column - n), pendingWrap = false; break;
        case 'H': row = column = 0, pendingWrap = false; break;
        default: break;
      }
      i = j + 1;
      continue;
    }
    if (c == '\r') {
      column = 0, pendingWrap = false, ++i;
      continue;
    }
    if (c == '\n') {
      row = std::min(rows - 1, row + 1), ++i;
      continue;
    }
    if (c == '\a') {
      ++i;
      continue;
    }
    char32_t character = c;
    int length = 1;
    if (c >= 0xF0)
      character = c & 0x07, length = 4;
    else if (c >= 0xE0)
      character = c & 0x0F, length = 3;
    else if (c >= 0xC0)
      character = c & 0x1F, length = 2;
    for (int k = 1; k < length; ++k) character = (character << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    i += length;
    if (pendingWrap) {
      column = 0, pendingWrap = false;
      row = std::min(rows - 1, row + 1);
    }
    writes.push_back({character, column + 1, row + 1});
    if (column == columns - 1)
      pendingWrap = true;
    else
      ++column;
  }
  return writes;
}

}  // namespace test_support
