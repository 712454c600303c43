// Small text routines: upper case, the n-th occurrence of a needle, and the two ways of taking a
// number out of a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text_helpers {

// a to z made A to Z; every other byte unchanged.
std::string UpperCaseText(std::string_view text);
// The first signed number in the text ("-" and the digits after it, or digits); 0 when there is none
// or it does not fit in 32 bits.
int32_t NumberIn(std::string_view text);
int OccurrenceCount(std::string_view needle, std::string_view text);
// 1-based position of the n-th needle; 0 when n is 0 or there are fewer.
int NthPosition(uint8_t n, std::string_view needle, std::string_view text);
// The first run of decimal digits as a number; -1 when there is none or it exceeds 2147483647.
int32_t DigitsInText(std::string_view text);
// The text cut to 255 characters (whole UTF-8 characters), as every text of the suite is.
std::string ShortText(std::string_view text);

}  // namespace text_helpers
