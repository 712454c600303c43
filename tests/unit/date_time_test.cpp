// Clock values, their fields, day numbers and the six texts, and the texts of the clock now.
#include "common/date_time.h"

#include <gtest/gtest.h>

#include "common/platform/platform.h"
#include "support/memory_system.h"

namespace {

namespace dt = date_time;

class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { dt::StartDateTime(); }
  void TearDown() override { dt::TwentyFourHourClock = false; }
};

TEST_F(DateTimeTest, DayNumbersAndDaysOfTheWeek) {
  const struct {
    uint16_t year, month, day;
    int dayNumber, dayOfWeek;
  } cases[] = {
      {1980, 1, 1, 0, 2},      {1980, 12, 31, 365, 3},   {1981, 1, 1, 366, 4},  {2000, 2, 29, 7364, 2},
      {2000, 3, 1, 7365, 3},   {2004, 5, 8, 8894, 6},    {1999, 3, 2, 7000, 2}, {2001, 11, 11, 7985, 0},
      {2003, 12, 31, 8765, 3}, {2099, 12, 31, 43829, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.month) + "/" + std::to_string(c.year));
    const dt::ClockValue value = dt::DateValue(c.year, c.month, c.day);
    EXPECT_EQ(value, c.dayNumber * 8640000.0);
    EXPECT_EQ(dt::DayOfWeek(value), c.dayOfWeek);
    const dt::DateFields fields = dt::SplitDate(value);
    EXPECT_EQ(fields.year, c.year);
    EXPECT_EQ(fields.month, c.month);
    EXPECT_EQ(fields.day, c.day);
    // A time of day added to a date leaves its date and day of the week alone.
    const dt::ClockValue withTime = value + dt::TimeValue(23, 59, 59, 99);
    EXPECT_EQ(dt::SplitDate(withTime).day, c.day);
    EXPECT_EQ(dt::DayOfWeek(withTime), c.dayOfWeek);
  }
  EXPECT_EQ(dt::DateValue(2004, 5, 8), 76844160000.0);
}

TEST_F(DateTimeTest, EveryDayFrom1980To2099SplitsBackToItsOwnDate) {
  int dayNumber = 0;
  for (uint16_t year = 1980; year <= 2099; ++year)
    for (uint16_t month = 1; month <= 12; ++month)
      for (int day = 1; day <= dt::DaysInMonth(month, year); ++day, ++dayNumber) {
        const dt::ClockValue value = dt::DateValue(year, month, static_cast<uint16_t>(day));
        ASSERT_EQ(value, dayNumber * 8640000.0) << day << "/" << month << "/" << year;
        const dt::DateFields fields = dt::SplitDate(value);
        ASSERT_EQ(fields.year * 10000 + fields.month * 100 + fields.day, year * 10000 + month * 100 + day);
      }
  EXPECT_EQ(dayNumber, 43830);
}

TEST_F(DateTimeTest, MonthLengthsWithEveryFourthYearALeapYear) {
  const struct {
    int month, year, length;
  } cases[] = {{1, 2003, 31},  {2, 2003, 28},  {2, 2004, 29},  {2, 2000, 29}, {2, 1980, 29}, {3, 2003, 31},
               {4, 2003, 30},  {5, 2003, 31},  {6, 2003, 30},  {7, 2003, 31}, {8, 2003, 31}, {9, 2003, 30},
               {10, 2003, 31}, {11, 2003, 30}, {12, 2003, 31}, {0, 2004, 28}, {13, 2004, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
    EXPECT_EQ(dt::DaysInMonth(c.month, c.year), c.length);
  }
}

TEST_F(DateTimeTest, TimeValuesAndTheirFields) {
  EXPECT_EQ(dt::TimeValue(0, 0, 0, 0), 0.0);
  EXPECT_EQ(dt::TimeValue(9, 5, 3, 7), 3270307.0);
  EXPECT_EQ(dt::TimeValue(23, 59, 59, 99), 8639999.0);
  const dt::TimeFields nine = dt::SplitTime(3270307.0);
  EXPECT_EQ(nine.hour, 9);
  EXPECT_EQ(nine.minute, 5);
  EXPECT_EQ(nine.second, 3);
  EXPECT_EQ(nine.hundredths, 7);
  const dt::TimeFields last = dt::SplitTime(8639999.0);
  EXPECT_EQ(last.hour * 1000000 + last.minute * 10000 + last.second * 100 + last.hundredths, 23595999);
  // Whole days go first: the next midnight is 0 h again, and so is a date value.
  const dt::TimeFields midnight = dt::SplitTime(8640000.0);
  EXPECT_EQ(midnight.hour + midnight.minute + midnight.second + midnight.hundredths, 0);
  const dt::TimeFields onADate = dt::SplitTime(dt::DateValue(2099, 12, 31) + 3270307.0);
  EXPECT_EQ(onADate.hour * 1000000 + onADate.minute * 10000 + onADate.second * 100 + onADate.hundredths, 9050307);
}

TEST_F(DateTimeTest, TimeTextsInTheThreeFormats) {
  const struct {
    uint16_t hour, minute, second, hundredths;
    const char *normal, *mid, *brief, *normal24, *mid24, *brief24;
  } cases[] = {
      {9, 5, 3, 7, " 9:05:03:07 am", " 9:05:03am", " 9:05am", " 9:05:03:07", " 9:05:03", " 9:05"},
      {0, 0, 0, 0, "12:00:00:00 am", "12:00:00am", "12:00am", " 0:00:00:00", " 0:00:00", " 0:00"},
      {12, 0, 0, 0, "12:00:00:00 pm", "12:00:00pm", "12:00pm", "12:00:00:00", "12:00:00", "12:00"},
      {12, 30, 0, 0, "12:30:00:00 pm", "12:30:00pm", "12:30pm", "12:30:00:00", "12:30:00", "12:30"},
      {13, 0, 0, 0, " 1:00:00:00 pm", " 1:00:00pm", " 1:00pm", "13:00:00:00", "13:00:00", "13:00"},
      {11, 59, 59, 99, "11:59:59:99 am", "11:59:59am", "11:59am", "11:59:59:99", "11:59:59", "11:59"},
      {23, 59, 59, 99, "11:59:59:99 pm", "11:59:59pm", "11:59pm", "23:59:59:99", "23:59:59", "23:59"},
      {10, 10, 10, 10, "10:10:10:10 am", "10:10:10am", "10:10am", "10:10:10:10", "10:10:10", "10:10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normal);
    const dt::ClockValue value = dt::TimeValue(c.hour, c.minute, c.second, c.hundredths);
    dt::TwentyFourHourClock = false;
    EXPECT_EQ(dt::TimeText(value), c.normal);
    EXPECT_EQ(dt::MidTimeText(value), c.mid);
    EXPECT_EQ(dt::ShortTimeText(value), c.brief);
    dt::TwentyFourHourClock = true;
    EXPECT_EQ(dt::TimeText(value), c.normal24);
    EXPECT_EQ(dt::MidTimeText(value), c.mid24);
    EXPECT_EQ(dt::ShortTimeText(value), c.brief24);
  }
}

TEST_F(DateTimeTest, DateTextsInTheThreeFormats) {
  const struct {
    uint16_t year, month, day;
    const char *normal, *mid, *brief;
  } cases[] = {
      {2004, 5, 8, "Saturday May 8th, 2004", "Sat  8/ 5/04", " 8/ 5/04"},
      {1999, 3, 2, "Tuesday March 2nd, 1999", "Tue  2/ 3/99", " 2/ 3/99"},
      {2001, 11, 11, "Sunday November 11th, 2001", "Sun 11/11/01", "11/11/01"},
      {2003, 12, 31, "Wednesday December 31st, 2003", "Wed 31/12/03", "31/12/03"},
      {1980, 1, 1, "Tuesday January 1st, 1980", "Tue  1/ 1/80", " 1/ 1/80"},
      {2000, 2, 29, "Tuesday February 29th, 2000", "Tue 29/ 2/00", "29/ 2/00"},
      {2000, 1, 1, "Saturday January 1st, 2000", "Sat  1/ 1/00", " 1/ 1/00"},
      {2000, 10, 23, "Monday October 23rd, 2000", "Mon 23/10/00", "23/10/00"},
      {2099, 12, 31, "Thursday December 31st, 2099", "Thu 31/12/99", "31/12/99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normal);
    const dt::ClockValue value = dt::DateValue(c.year, c.month, c.day);
    EXPECT_EQ(dt::DateText(value), c.normal);
    EXPECT_EQ(dt::MidDateText(value), c.mid);
    EXPECT_EQ(dt::ShortDateText(value), c.brief);
  }
}

TEST_F(DateTimeTest, DaySuffixesFromFirstToThirtyFirst) {
  for (uint16_t day = 1; day <= 31; ++day) {
    SCOPED_TRACE(day);
    const char* suffix = "th";
    if (day == 1 || day == 21 || day == 31) suffix = "st";
    if (day == 2 || day == 22) suffix = "nd";
    if (day == 3 || day == 23) suffix = "rd";
    const std::string text = dt::DateText(dt::DateValue(2003, 12, day));
    EXPECT_EQ(text.substr(text.find("December ")), "December " + std::to_string(day) + suffix + ", 2003");
  }
}

TEST_F(DateTimeTest, NamesOutsideTheirRangeAreEmpty) {
  EXPECT_EQ(dt::DayName(0), "Sunday");
  EXPECT_EQ(dt::DayName(6), "Saturday");
  EXPECT_EQ(dt::DayName(7), "");
  EXPECT_EQ(dt::DayName(-1), "");
  EXPECT_EQ(dt::MonthName(1), "January");
  EXPECT_EQ(dt::MonthName(12), "December");
  EXPECT_EQ(dt::MonthName(0), "");
  EXPECT_EQ(dt::MonthName(13), "");
}

TEST_F(DateTimeTest, StartGivesTheTwelveHourClock) {
  dt::TwentyFourHourClock = true;
  dt::StartDateTime();
  EXPECT_FALSE(dt::TwentyFourHourClock);
}

TEST_F(DateTimeTest, TextsOfTheClockNow) {
  platform::MemorySystem host;
  // The clock's own day of the week is wrong on purpose: the date texts work it out themselves.
  host.clock = {
      .year = 2004, .month = 5, .day = 8, .dayOfWeek = 1, .hour = 9, .minute = 5, .second = 3, .hundredths = 7};
  platform::InstallSystem(host);
  EXPECT_EQ(dt::CurrentTimeValue(), 3270307.0);
  EXPECT_EQ(dt::CurrentDateValue(), 76844160000.0);
  dt::ClockValue date = 0, time = 0;
  dt::CurrentDateAndTimeValues(date, time);
  EXPECT_EQ(date, 76844160000.0);
  EXPECT_EQ(time, 3270307.0);
  EXPECT_EQ(dt::CurrentTimeText(), " 9:05:03:07 am");
  EXPECT_EQ(dt::CurrentMidTimeText(), " 9:05:03am");
  EXPECT_EQ(dt::CurrentShortTimeText(), " 9:05am");
  EXPECT_EQ(dt::CurrentDateText(), "Saturday May 8th, 2004");
  EXPECT_EQ(dt::CurrentMidDateText(), "Sat  8/ 5/04");
  EXPECT_EQ(dt::CurrentShortDateText(), " 8/ 5/04");
  host.clock = {
      .year = 2099, .month = 12, .day = 31, .dayOfWeek = 4, .hour = 23, .minute = 59, .second = 59, .hundredths = 99};
  EXPECT_EQ(dt::CurrentTimeText(), "11:59:59:99 pm");
  EXPECT_EQ(dt::CurrentDateText(), "Thursday December 31st, 2099");
}

}  // namespace
