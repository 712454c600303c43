#include "common/platform/linux/terminfo.h"

#include <cstddef>
#include <cstdint>

namespace platform {

int ColoursInTerminfoEntry(std::string_view entry) {
  // A little-endian 16-bit word of the header; -1 past the end.
  auto word = [&](size_t at) -> int32_t {
    if (at + 1 >= entry.size()) return -1;
    return static_cast<uint8_t>(entry[at]) | (static_cast<uint8_t>(entry[at + 1]) << 8);
  };
  const int32_t magic = word(0);
  if (magic != 0432 && magic != 01036) return -1;
  const size_t numberSize = magic == 01036 ? 4 : 2;
  const int32_t namesSize = word(2), booleans = word(4), numbers = word(6);
  if (namesSize < 0 || booleans < 0 || numbers < 0) return -1;
  // The numbers start on an even offset after the names and the booleans.
  size_t at = 12 + static_cast<size_t>(namesSize) + static_cast<size_t>(booleans);
  if (at % 2) ++at;
  constexpr size_t kColoursIndex = 13;
  if (static_cast<size_t>(numbers) <= kColoursIndex) return -1;
  at += kColoursIndex * numberSize;
  if (at + numberSize > entry.size()) return -1;
  uint32_t value = 0;
  for (size_t byte = 0; byte < numberSize; ++byte)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(entry[at + byte])) << (8 * byte);
  // Negative numbers mark a capability that is absent or cancelled.
  const int32_t number = numberSize == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
  return number < 0 ? -1 : number;
}

}  // namespace platform
