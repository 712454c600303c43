// The time, date and day arguments of timegate: what is accepted, the values given, and what is
// left alone when an argument is incorrect.
#include "timegate/time_date_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using date_time::ClockValue;

constexpr ClockValue kUntouched = -12345;
constexpr ClockValue kDay = 8640000;

struct ParseCase {
  std::string argument;  // as typed, the letter included
  bool valid;
  ClockValue value;  // when valid
};

void ExpectParse(const ParseCase& c, bool (*parse)(std::string_view, ClockValue&)) {
  SCOPED_TRACE(c.argument);
  ClockValue value = kUntouched;
  EXPECT_EQ(parse(std::string_view(c.argument).substr(1), value), c.valid);
  EXPECT_EQ(value, c.valid ? c.value : kUntouched);
}

TEST(TimegateArguments, ParseTimeFieldsAndRanges) {
  const ParseCase cases[] = {
      {"T", true, 0},
      {"T9", true, 9 * 360000},
      {"T9:5", true, 9 * 360000 + 5 * 6000},
      {"T09:05", true, 9 * 360000 + 5 * 6000},
      {"T9:05:03:07", true, 9 * 360000 + 5 * 6000 + 3 * 100 + 7},
      {"T23:59:59:99", true, 8639999},
      {"T0:0:0:0", true, 0},
      {"T12.30", true, 12 * 360000},  // the hour stops at the dot, and there is no colon
      {"TUE", true, 0},               // no number at all
      {"T24", false, 0},
      {"T12:60", false, 0},
      {"T12:00:60", false, 0},
      {"T12:00:00:100", false, 0},
      {"T256", false, 0},
      {"T:30", false, 0},  // the hour is the first number, 30
      {"T-1", false, 0},
      {"T9:-5", false, 0},
  };
  for (const ParseCase& c : cases) ExpectParse(c, timegate::ParseTime);
}

TEST(TimegateArguments, ParseDateFieldsYearsAndMonthLengths) {
  const ParseCase cases[] = {
      {"D29/2/100", true, 7364 * kDay},
      {"D29/2/99", false, 0},
      {"D31/4/92", false, 0},
      {"D30/4/92", true, 4503 * kDay},
      {"D8/5/104", true, 8894 * kDay},
      {"D08/05/104", true, 8894 * kDay},
      {"D8/5/04", false, 0},    // 1904
      {"D8/5/2004", false, 0},  // 3904
      {"D1/1/80", true, 0},
      {"D31/12/79", false, 0},
      {"D31/12/257", true, 65014 * kDay},  // 2157; every fourth year is a leap year, 2100 too
      {"D1/1/258", false, 0},
      {"D8/5", false, 0},  // the missing year repeats the day: 1908
      {"D8", false, 0},
      {"D", false, 0},
      {"D0/5/104", false, 0},
      {"D8/0/104", false, 0},
      {"D8/13/104", false, 0},
      {"D1/1/2147483647", false, 0},  // the year is counted from 1900 without overflowing
      {"D1/1/-2147483648", false, 0},
  };
  for (const ParseCase& c : cases) ExpectParse(c, timegate::ParseDate);
}

TEST(TimegateArguments, DateIsValidChecksMonthDayAndYear) {
  const struct {
    int32_t year, month, day;
    bool valid;
  } cases[] = {
      {2000, 2, 29, true},  {1999, 2, 29, false},  {1999, 2, 28, true},  {2100, 2, 29, true},
      {2004, 4, 31, false}, {2004, 4, 30, true},   {2004, 12, 31, true}, {2004, 1, 32, false},
      {2004, 0, 1, false},  {2004, 13, 1, false},  {2004, 5, 0, false},  {2004, 5, -1, false},
      {1980, 1, 1, true},   {1979, 12, 31, false}, {2157, 12, 31, true}, {2158, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(timegate::DateIsValid(c.year, c.month, c.day), c.valid);
  }
}

TEST(TimegateArguments, DayNamesInAnyCaseAndNothingElse) {
  const struct {
    const char* argument;
    int day;  // -1: not a day name
  } cases[] = {
      {"sunday", 0},      {"monday", 1},   {"Monday", 1},   {"MONDAY", 1},   {"mOnDaY", 1}, {"TUESDAY", 2},
      {"Wednesday", 3},   {"thursday", 4}, {"FRIDAY", 5},   {"saturday", 6}, {"MON", -1},   {"Mon.", -1},
      {"\"MONDAY\"", -1}, {"MONDAYS", -1}, {" MONDAY", -1}, {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    int day = 99;
    EXPECT_EQ(timegate::DayNumber(c.argument, day), c.day >= 0);
    EXPECT_EQ(day, c.day >= 0 ? c.day : 99);
  }
}

}  // namespace
