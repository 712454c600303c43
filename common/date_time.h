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

// The module's one setting; false (12-hour clock with am/pm) after StartDateTime.
inline bool TwentyFourHourClock = false;

void StartDateTime();

struct TimeFields {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct DateFields {
  uint16_t year = 1980, month = 1, day = 1;
};

ClockValue TimeValue(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths);
ClockValue DateValue(uint16_t year, uint16_t month, uint16_t day);
TimeFields SplitTime(ClockValue value);
DateFields SplitDate(ClockValue value);
int DayOfWeek(ClockValue value);  // 0 Sunday to 6 Saturday
int DaysInMonth(int month, int year);
ClockValue CurrentTimeValue();
ClockValue CurrentDateValue();
// One reading of the clock as both values, so that a run across midnight never mixes two days.
void CurrentDateAndTimeValues(ClockValue& date, ClockValue& time);
std::string DayName(int day);      // 0 to 6; empty for any other number
std::string MonthName(int month);  // 1 to 12; empty for any other number

std::string TimeText(ClockValue value);
std::string MidTimeText(ClockValue value);
std::string ShortTimeText(ClockValue value);
std::string DateText(ClockValue value);
std::string MidDateText(ClockValue value);
std::string ShortDateText(ClockValue value);
std::string CurrentTimeText();
std::string CurrentMidTimeText();
std::string CurrentShortTimeText();
std::string CurrentDateText();
std::string CurrentMidDateText();
std::string CurrentShortDateText();

}  // namespace date_time
