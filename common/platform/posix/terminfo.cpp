#include "common/platform/posix/terminfo.h"

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

// The layout of a compiled entry: where its numbers and its string offsets begin, and their counts.
struct EntryLayout {
  bool valid = false;
  size_t numberSize = 2;
  size_t numbersAt = 0;
  size_t numbers = 0;
  size_t stringsAt = 0;
  size_t strings = 0;
};

// A little-endian 16-bit word of the entry; -1 past the end.
int32_t Word(std::string_view entry, size_t at) {
  if (at + 1 >= entry.size()) return -1;
  return static_cast<uint8_t>(entry[at]) | (static_cast<uint8_t>(entry[at + 1]) << 8);
}

EntryLayout LayoutOf(std::string_view entry) {
  EntryLayout layout;
  const int32_t magic = Word(entry, 0);
  if (magic != 0432 && magic != 01036) return layout;
  layout.numberSize = magic == 01036 ? 4 : 2;
  const int32_t namesSize = Word(entry, 2), booleans = Word(entry, 4), numbers = Word(entry, 6),
                strings = Word(entry, 8);
  if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0) return layout;
  // The numbers start on an even offset after the names and the booleans.
  layout.numbersAt = 12 + static_cast<size_t>(namesSize) + static_cast<size_t>(booleans);
  if (layout.numbersAt % 2) ++layout.numbersAt;
  layout.numbers = static_cast<size_t>(numbers);
  layout.stringsAt = layout.numbersAt + layout.numbers * layout.numberSize;
  layout.strings = static_cast<size_t>(strings);
  layout.valid = true;
  return layout;
}

// Whether the entry has the string capability of this index: its offset is neither absent (-1) nor
// cancelled (-2), nor past the end of the entry.
bool HasString(std::string_view entry, const EntryLayout& layout, size_t index) {
  if (index >= layout.strings) return false;
  const int32_t offset = Word(entry, layout.stringsAt + 2 * index);
  return offset >= 0 && offset < 0x8000;
}

// The string capability of this index, without its padding ("$<5>"); nullopt where the entry does
// not have it, or it takes parameters, which the console never sends.
std::optional<std::string> StringOf(std::string_view entry, const EntryLayout& layout, size_t index) {
  if (!HasString(entry, layout, index)) return std::nullopt;
  const size_t tableAt = layout.stringsAt + 2 * layout.strings;
  const size_t at = tableAt + static_cast<size_t>(Word(entry, layout.stringsAt + 2 * index));
  const size_t end = entry.find('\0', at);
  if (at >= entry.size() || end == std::string_view::npos) return std::nullopt;
  std::string text;
  for (size_t i = at; i < end; ++i) {
    if (entry[i] == '%') return std::nullopt;
    if (entry[i] == '$' && i + 1 < end && entry[i + 1] == '<') {
      const size_t close = entry.find('>', i);
      if (close == std::string_view::npos || close > end) return std::nullopt;
      i = close;
      continue;
    }
    text += entry[i];
  }
  return text;
}

}  // namespace

int ColoursInTerminfoEntry(std::string_view entry) {
  const EntryLayout layout = LayoutOf(entry);
  constexpr size_t kColoursIndex = 13;
  if (!layout.valid || layout.numbers <= kColoursIndex) return -1;
  const size_t at = layout.numbersAt + kColoursIndex * layout.numberSize;
  if (at + layout.numberSize > entry.size()) return -1;
  uint32_t value = 0;
  for (size_t byte = 0; byte < layout.numberSize; ++byte)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(entry[at + byte])) << (8 * byte);
  // Negative numbers mark a capability that is absent or cancelled.
  const int32_t number = layout.numberSize == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
  return number < 0 ? -1 : number;
}

bool TerminfoEntryIsPlain(std::string_view entry) {
  const EntryLayout layout = LayoutOf(entry);
  if (!layout.valid) return false;
  // The indexes of the string capabilities in every compiled entry.
  constexpr size_t kEraseToLineEnd = 6, kCursorAddress = 10, kCursorRight = 17, kCursorUp = 19, kCursorRightBy = 112,
                   kCursorUpBy = 114;
  const auto has = [&](size_t index) { return HasString(entry, layout, index); };
  const bool moves =
      has(kCursorAddress) || ((has(kCursorUp) || has(kCursorUpBy)) && (has(kCursorRight) || has(kCursorRightBy)));
  return !moves || !has(kEraseToLineEnd);
}

}  // namespace platform

namespace platform {

bool TerminfoEntryIsAnsi(std::string_view entry) {
  const EntryLayout layout = LayoutOf(entry);
  constexpr size_t kEraseToLineEnd = 6;
  return layout.valid && StringOf(entry, layout, kEraseToLineEnd) == "\x1b[K";
}

std::optional<TerminalStrings> TerminfoDrawingStrings(std::string_view entry) {
  const EntryLayout layout = LayoutOf(entry);
  if (!layout.valid) return std::nullopt;
  // The indexes of the string capabilities in every compiled entry.
  constexpr size_t kClear = 5, kEraseToLineEnd = 6, kEraseDown = 7, kDown = 11, kHide = 13, kLeft = 14, kShow = 16,
                   kRight = 17, kUp = 19, kBlink = 26, kBold = 27, kNormal = 39;
  const auto string = [&](size_t index) { return StringOf(entry, layout, index); };
  const std::optional<std::string> up = string(kUp), down = string(kDown), right = string(kRight), left = string(kLeft),
                                   erase = string(kEraseToLineEnd), eraseDown = string(kEraseDown);
  if (!up || !down || !right || !left || !erase || !eraseDown || up->empty() || down->empty() || right->empty() ||
      left->empty() || erase->empty())
    return std::nullopt;
  TerminalStrings strings;
  strings.up = *up;
  strings.down = *down;
  strings.right = *right;
  strings.left = *left;
  strings.eraseToLineEnd = *erase;
  strings.eraseDown = *eraseDown;
  strings.clearScreen = string(kClear).value_or("");
  strings.normal = string(kNormal).value_or("");
  // Without a way back to normal, no other attribute can be used.
  if (!strings.normal.empty()) {
    strings.bold = string(kBold).value_or("");
    strings.blink = string(kBlink).value_or("");
  }
  strings.hideCursor = string(kHide).value_or("");
  strings.showCursor = string(kShow).value_or("");
  if (strings.hideCursor.empty() || strings.showCursor.empty()) strings.hideCursor = strings.showCursor = "";
  return strings;
}

}  // namespace platform
