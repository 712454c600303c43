// Clock values (counts of hundredths of a second held in a double) made from the platform clock and
// from given fields, split back into fields, and shown as the three time and three date texts.
#pragma once

#include <cstdint>
#include <string>

namespace date_time {

// Hundredths of a second, always a whole number: a time value counts from midnight, a date value
// is whole days since 1 January 1980 times 8640000.
using ClockValue = double;

inline constexpr double kHundredthsPerDay = 8640000.0;

// The years whose dates the module holds exactly (its leap years are every fourth), as the DOS clock
// does. A clock reading outside them ends the program with a message and this exit code.
inline constexpr int kFirstYear = 1980;
inline constexpr int kLastYear = 2099;
inline constexpr int kClockOutOfRange = 3;

// The module's one setting; false (12-hour clock with am/pm) after StartDateTime.
inline bool TwentyFourHourClock = false;

// The module's start step: the 12-hour clock.
void StartDateTime();

struct TimeFields {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct DateFields {
  uint16_t year = 1980, month = 1, day = 1;
};

// The fields are not checked: out-of-range fields simply add up.
ClockValue TimeValue(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths);
// Days since 1 January 1980 (a 16-bit count) times 8640000; a year before 1980 adds no years.
ClockValue DateValue(uint16_t year, uint16_t month, uint16_t day);
// The time of day of a value; whole days are removed first, so a date plus a time splits too.
TimeFields SplitTime(ClockValue value);
// The date of a value's whole days; a time of day added to it is ignored.
DateFields SplitDate(ClockValue value);
int DayOfWeek(ClockValue value);  // 0 Sunday to 6 Saturday
// 31, 30, or for February 29 in a year divisible by 4, else 28; any other month gives 28.
int DaysInMonth(int month, int year);
// Ends the program with "Error: Clock date out of range - " and the date (exit code kClockOutOfRange)
// when the clock reads a year outside kFirstYear to kLastYear; every reading below checks the same.
void CheckClock();
// The time of day now, read afresh from the clock.
ClockValue CurrentTimeValue();
// Today, read afresh from the clock; the clock's own day of week is not used.
ClockValue CurrentDateValue();
// One reading of the clock as both values, so that a run across midnight never mixes two days.
void CurrentDateAndTimeValues(ClockValue& date, ClockValue& time);
std::string DayName(int day);      // 0 to 6; empty for any other number
std::string MonthName(int month);  // 1 to 12; empty for any other number

// " 9:05:03:07 am" (" 9:05:03:07" with the 24-hour clock).
std::string TimeText(ClockValue value);
// " 9:05:03am".
std::string MidTimeText(ClockValue value);
// " 9:05am".
std::string ShortTimeText(ClockValue value);
// "Saturday May 8th, 2004".
std::string DateText(ClockValue value);
// "Sat  8/ 5/04".
std::string MidDateText(ClockValue value);
// " 8/ 5/04".
std::string ShortDateText(ClockValue value);
// The texts of the clock now; a time text reads only the time, a date text only the date.
std::string CurrentTimeText();
std::string CurrentMidTimeText();
std::string CurrentShortTimeText();
std::string CurrentDateText();
std::string CurrentMidDateText();
std::string CurrentShortDateText();

}  // namespace date_time
