// The colour count read from compiled terminfo entries in both formats: present, absent, cancelled,
// and entries cut short or not terminfo at all.
#include "common/platform/linux/terminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A compiled entry: the header, names (an odd length, so the numbers need their padding byte), one
// boolean, and the numbers, each 2 or 4 bytes little-endian.
std::string Entry(int magic, const std::vector<int64_t>& numbers) {
  const size_t numberSize = magic == 01036 ? 4 : 2;
  const std::string names = "test|a test terminal";
  std::string entry;
  auto word = [&entry](int value) {
    entry += static_cast<char>(value & 0xFF);
    entry += static_cast<char>((value >> 8) & 0xFF);
  };
  word(magic);
  word(static_cast<int>(names.size() + 1));
  word(1);
  word(static_cast<int>(numbers.size()));
  word(0);
  word(0);
  entry += names + '\0';
  entry += '\1';
  if (entry.size() % 2) entry += '\0';
  for (int64_t number : numbers)
    for (size_t byte = 0; byte < numberSize; ++byte) entry += static_cast<char>((number >> (8 * byte)) & 0xFF);
  return entry;
}

std::vector<int64_t> WithColours(int64_t colours) {
  std::vector<int64_t> numbers(15, -1);
  numbers[0] = 80;
  numbers[13] = colours;
  return numbers;
}

TEST(TerminfoColours, CountOfEitherFormatAndNoneForWhatIsNotACount) {
  const struct {
    const char* what;
    std::string entry;
    int colours;
  } cases[] = {
      {"eight", Entry(0432, WithColours(8)), 8},
      {"256", Entry(0432, WithColours(256)), 256},
      {"extended", Entry(01036, WithColours(1 << 24)), 1 << 24},
      {"absent", Entry(0432, WithColours(-1)), -1},
      // A cancelled count once read as 65534 colours, a VGA.
      {"cancelled", Entry(0432, WithColours(-2)), -1},
      {"cancelled, extended", Entry(01036, WithColours(-2)), -1},
      {"fewer numbers", Entry(0432, std::vector<int64_t>(13, 1)), -1},
      {"cut short", Entry(0432, WithColours(8)).substr(0, 40), -1},
      {"not terminfo", std::string("\x1a\x02") + std::string(60, '\0'), -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::ColoursInTerminfoEntry(c.entry), c.colours);
  }
}

}  // namespace
