/*
 * Searches, converts and cuts texts without keeping any state. Letters and digits are recognised
 * by plain ASCII comparison, so the locale has no influence and the bytes of longer UTF-8
 * characters never pass for either. A text without a usable number gives a fixed value, 0 or -1,
 * and not an exception.
 */
#include "common/text_helpers.h"

#include <limits>

namespace text_helpers {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string UpperCaseText(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

int32_t NumberIn(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && !IsDigit(text[start]) && text[start] != '-') ++start;
  if (start == text.size()) return 0;
  const bool negative = text[start] == '-';
  size_t at = negative ? start + 1 : start;
  // The first "-" or digit decides and the search does not go on: "x-12y" gives -12, but "a-b12"
  // gives 0.
  if (at == text.size() || !IsDigit(text[at])) return 0;
  int64_t value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    // One more than the maximum is let through here so that -2147483648 can be read; the check
    // after the loop turns down the positive 2147483648. Stopping early also keeps a long row of
    // digits from overflowing value.
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return 0;
  return static_cast<int32_t>(value);
}

int OccurrenceCount(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  int count = 0;
  // The search resumes one byte on, so overlapping matches count: "aa" is found twice in "aaa".
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

int NthPosition(uint8_t n, std::string_view needle, std::string_view text) {
  if (n == 0 || OccurrenceCount(needle, text) < n) return 0;
  size_t position = text.find(needle);
  for (int i = 1; i < n; ++i) position = text.find(needle, position + needle.size());
  return position == std::string_view::npos ? 0 : static_cast<int>(position) + 1;
}

// A minus sign is passed over like any other character, so "a-5" gives 5.
int32_t DigitsInText(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && !IsDigit(text[at])) ++at;
  if (at == text.size()) return -1;
  int64_t value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > std::numeric_limits<int32_t>::max()) return -1;
  }
  return static_cast<int32_t>(value);
}

std::string ShortText(std::string_view text) {
  size_t characters = 0;
  size_t at = 0;
  while (at < text.size()) {
    // Tested only when another character follows, so a text of exactly 255 characters stays whole.
    if (characters == 255) return std::string(text.substr(0, at));
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ++characters;
  }
  return std::string(text);
}

}  // namespace text_helpers
