// timegate run in memory under a clock standing at 9 h 05 min 03.07 s on Saturday 8 May 2004: how
// the time and date results combine, the day check, and the order in which arguments are examined.
#include "timegate/timegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "unit/screen_fixture.h"

namespace {

// Runs the whole program against the in-memory host with a fixed clock, so every expected result
// follows from the arguments alone.
class TimegateTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host.clock = {
        .year = 2004, .month = 5, .day = 8, .dayOfWeek = 6, .hour = 9, .minute = 5, .second = 3, .hundredths = 7};
  }
  int Run(std::vector<std::string> arguments) { return RunProgram(timegate::kProgram, std::move(arguments)); }
  // Compares whole rows, so a message that wraps onto a second row, or has other text beside it,
  // is not found.
  static bool ScreenHolds(const std::string& line) {
    for (int row = 1; row <= 25; ++row)
      if (Row(row) == line) return true;
    return false;
  }
};

TEST_F(TimegateTest, BannerTextIsFiftyEightCharacters) {
  EXPECT_EQ(timegate::kProgram.texts.bannerText.size(), 58u);
  EXPECT_TRUE(timegate::kProgram.texts.bannerText.starts_with("Timegate (v1.5 1/12/92) "));
  program_frame::StartProgram(timegate::kProgram);
  // The banner is four columns wider than its 58 characters of text.
  EXPECT_EQ(program_frame::BannerWidth(), 62);
}

TEST_F(TimegateTest, EveryPairOfTimeAndDateResultsCombines) {
  // Not given, after, before and equal, in that order.
  const char* const times[] = {nullptr, "T10:00", "T9:00", "T9:05:03:07"};
  const char* const dates[] = {nullptr, "D9/5/104", "D7/5/104", "D8/5/104"};
  // Rows are times and columns dates; 0 means not reached, 1 passed and 2 equal. With both given,
  // they must agree to give anything but 0: T9:00 has passed, but with today's date, which is
  // equal, the result is 0.
  const int expected[4][4] = {
      {0, 0, 1, 2},
      {0, 0, 0, 0},
      {1, 0, 1, 0},
      {2, 0, 0, 2},
  };
  for (int t = 0; t < 4; ++t) {
    for (int d = 0; d < 4; ++d) {
      std::vector<std::string> arguments;
      if (times[t] != nullptr) arguments.push_back(times[t]);
      if (dates[d] != nullptr) arguments.push_back(dates[d]);
      arguments.push_back("/D");
      // The empty name means no day argument. A matching day leaves the result of a time or date
      // as it was, so SATURDAY with T9:00 still gives 1, while FRIDAY forces 0.
      for (const std::string name : {"", "SATURDAY", "FRIDAY"}) {
        std::vector<std::string> withDay = arguments;
        // The day goes in front so that /D stays last and is what pop_back removes.
        if (!name.empty()) withDay.insert(withDay.begin(), name);
        if (withDay.size() > 3) withDay.pop_back();  // no room for /D beside a day, a time and a date
        SCOPED_TRACE(testing::PrintToString(withDay));
        // Today's name alone is a match; another day's name is never one.
        const int result = name == "FRIDAY" ? 0 : name == "SATURDAY" && t == 0 && d == 0 ? 2 : expected[t][d];
        EXPECT_EQ(Run(withDay), result);
      }
    }
  }
}

TEST_F(TimegateTest, ResultLineGoesToTheScreen) {
  EXPECT_EQ(Run({"/d", "T9:00"}), 1);
  // The line end after the result scrolls it from row 25 up to row 24 and leaves the cursor at the
  // start of row 25.
  EXPECT_EQ(Row(24), "TIMEGATE error return result = 1");
  EXPECT_EQ(platform::CursorRow(), 25);
  EXPECT_EQ(platform::CursorColumn(), 1);
  EXPECT_TRUE(host.standardOutput.empty());
}

TEST_F(TimegateTest, WithoutSlashDNothingIsWritten) {
  EXPECT_EQ(Run({"T9:00"}), 1);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_TRUE(host.events.empty());
}

TEST_F(TimegateTest, LaterArgumentOfTheSameKindReplacesTheEarlier) {
  EXPECT_EQ(Run({"T10:00", "T9:00"}), 1);
  EXPECT_EQ(Run({"T9:00", "T10:00"}), 0);
  EXPECT_EQ(Run({"D9/5/104", "D8/5/104"}), 2);
  // A day that does not match is not remembered once a later day replaces it.
  EXPECT_EQ(Run({"FRIDAY", "SATURDAY"}), 2);
}

TEST_F(TimegateTest, ArgumentsAreExaminedLeftToRightAndAnErrorEndsAtOnce) {
  // The information request ends the run with 0 before X is seen; in the other order X is an error
  // and gives 1.
  EXPECT_EQ(Run({"/!", "X"}), 0);
  EXPECT_EQ(Row(1), "                            - GENERAL INFORMATION -");
  EXPECT_EQ(Run({"X", "/!"}), 1);
  EXPECT_EQ(Run({"T25:00", "D0/0/0", "/!"}), 1);
  EXPECT_TRUE(ScreenHolds("Error: Time incorrect - T25:00"));
}

TEST_F(TimegateTest, TooManyParametersExaminesNoArgument) {
  // Four arguments are one over the limit. The count is checked first, or the leading /! would
  // show the information and give 0.
  EXPECT_EQ(Run({"/!", "T9:00", "D8/5/104", "SATURDAY"}), 1);
  EXPECT_TRUE(ScreenHolds("Error: Too many parameters"));
  EXPECT_FALSE(ScreenHolds("                            - GENERAL INFORMATION -"));
  EXPECT_EQ(host.events, (std::vector<std::string>{"tone 900", "pause 300", "silence"}));
}

TEST_F(TimegateTest, EmptyArgumentIsAnInvalidParameter) {
  EXPECT_EQ(Run({""}), 1);
  EXPECT_TRUE(ScreenHolds("Error: Invalid parameter -"));  // rows are read without trailing blanks
}

TEST_F(TimegateTest, MessageIsCutToTwoHundredFiftyFiveCharacters) {
  EXPECT_EQ(Run({std::string(300, 'Q')}), 1);
  size_t shown = 0;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = Row(row);
    shown += std::count(text.begin(), text.end(), 'Q');
  }
  // The cut applies to the message with its 20-character lead but without "Error: ", leaving 235
  // of the 300 letters. They are counted over all rows because the text wraps.
  EXPECT_EQ(shown, 255u - std::string("Invalid parameter - ").size());
}

}  // namespace

namespace {

TEST_F(TimegateTest, RunAcrossMidnightComparesOneReadingOfTheClock) {
  // The clock passes midnight between two readings: a second reading would give Sunday's date.
  const platform::ClockReading saturdayNight = {
      .year = 2004, .month = 5, .day = 8, .dayOfWeek = 6, .hour = 23, .minute = 59, .second = 59, .hundredths = 99};
  const platform::ClockReading sunday = {.year = 2004, .month = 5, .day = 9, .dayOfWeek = 0};
  // Readings are handed out in order, Saturday night first. Were the date taken from a second
  // reading, 8 May would have passed while the time was equal, and the result would be 0 instead
  // of 2.
  host.laterClockReadings = {saturdayNight, sunday};
  host.clock = sunday;
  EXPECT_EQ(Run({"T23:59:59:99", "D8/5/104"}), 2);
  // Counting the readings also catches an extra one that happens not to change the result.
  EXPECT_EQ(host.clockReadings, 1);
}

}  // namespace
