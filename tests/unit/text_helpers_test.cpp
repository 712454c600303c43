/*
 * Checks the text helpers on literal inputs, calling them directly with no fixture or shared
 * state, so each test stands alone.
 */
#include "common/text_helpers.h"

#include <gtest/gtest.h>

namespace {

using namespace text_helpers;

TEST(TextHelpers, NumberInAndDigitsInTextDiffer) {
  // NumberIn gives 0 when it finds no number that fits, the same as for a real zero, while
  // DigitsInText gives -1. The minus counts for NumberIn alone, so "-2147483648" fits the one but
  // its bare digits overflow the other.
  const struct {
    const char* text;
    int32_t numberIn, digitsInText;
  } cases[] = {
      {"12abc", 12, 12},
      {"-5", -5, 5},
      {"abc", 0, -1},
      {"x12y34", 12, 12},
      {"2147483648", 0, -1},
      {"", 0, -1},
      {":30", 30, 30},
      {"-", 0, -1},
      {"5-3", 5, 5},
      {"x7", 7, 7},
      {"-4", -4, 4},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", -2147483647 - 1, -1},
      {"007", 7, 7},
      {"a-b9", 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberIn(c.text), c.numberIn);
    EXPECT_EQ(DigitsInText(c.text), c.digitsInText);
  }
}

TEST(TextHelpers, NthPositionOfANeedle) {
  EXPECT_EQ(NthPosition(3, ":", "12:30:15:50"), 9);
  EXPECT_EQ(NthPosition(1, ":", "12:30:15:50"), 3);
  EXPECT_EQ(NthPosition(4, ":", "12:30:15:50"), 0);
  EXPECT_EQ(NthPosition(0, ":", "12:30:15:50"), 0);
  EXPECT_EQ(NthPosition(2, "/", "8/5/104"), 4);
  EXPECT_EQ(OccurrenceCount("/", "8/5/104"), 2);
  // Overlapping matches count: "aa" starts at positions 1, 2 and 3.
  EXPECT_EQ(OccurrenceCount("aa", "aaaa"), 3);
}

TEST(TextHelpers, UpperCaseTouchesOnlyAToZ) {
  EXPECT_EQ(UpperCaseText("monday"), "MONDAY");
  EXPECT_EQ(UpperCaseText("-ah /d"), "-AH /D");
  EXPECT_EQ(UpperCaseText("@`az{[AZ"), "@`AZ{[AZ");
  EXPECT_EQ(UpperCaseText("caf\xc3\xa9 \x82"), "CAF\xc3\xa9 \x82");
}

TEST(TextHelpers, ShortTextKeepsTheFirst255Characters) {
  EXPECT_EQ(ShortText(std::string(300, 'x')).size(), 255u);
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xc3\xa9";
  // The limit counts characters, not bytes: 255 characters of two bytes each make 510.
  EXPECT_EQ(ShortText(accented).size(), 510u);
  EXPECT_EQ(ShortText("abc"), "abc");
}

}  // namespace
