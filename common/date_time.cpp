#include "common/date_time.h"

#include <cmath>

#include "common/platform/platform.h"

namespace date_time {
namespace {

constexpr double kHundredthsPerHour = 360000.0;
constexpr double kHundredthsPerMinute = 6000.0;
constexpr double kHundredthsPerSecond = 100.0;

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

bool IsLeapYear(int year) { return year % 4 == 0; }
int YearLength(int year) { return IsLeapYear(year) ? 366 : 365; }

// The whole days in a value, as the 16-bit day count every date from 1980 to 2157 fits in.
uint16_t DayCount(ClockValue value) {
  return static_cast<uint16_t>(static_cast<int64_t>(std::trunc(value / kHundredthsPerDay)));
}

// A number in decimal, with pad in front when it is below 10.
std::string TwoPlaces(int number, char pad) {
  std::string text = std::to_string(number);
  if (number < 10) text.insert(text.begin(), pad);
  return text;
}

std::string DaySuffix(int day) {
  switch (day) {
    case 1:
    case 21:
    case 31: return "st, ";
    case 2:
    case 22: return "nd, ";
    case 3:
    case 23: return "rd, ";
    default: return "th, ";
  }
}

}  // namespace

void StartDateTime() { TwentyFourHourClock = false; }

ClockValue TimeValue(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths) {
  ClockValue value = hundredths;
  value += second * kHundredthsPerSecond;
  value += minute * kHundredthsPerMinute;
  value += hour * kHundredthsPerHour;
  return value;
}

ClockValue DateValue(uint16_t year, uint16_t month, uint16_t day) {
  int days = day - 1;
  for (int m = 1; m < month; ++m) days += DaysInMonth(m, year);
  for (int y = year - 1; y >= 1980; --y) days += YearLength(y);
  return static_cast<uint16_t>(days) * kHundredthsPerDay;
}

TimeFields SplitTime(ClockValue value) {
  const double days = std::trunc(value / kHundredthsPerDay);
  double rest = value - days * kHundredthsPerDay;
  TimeFields fields;
  const double hour = std::trunc(rest / kHundredthsPerHour);
  rest -= hour * kHundredthsPerHour;
  const double minute = std::trunc(rest / kHundredthsPerMinute);
  rest -= minute * kHundredthsPerMinute;
  const double second = std::trunc(rest / kHundredthsPerSecond);
  rest -= second * kHundredthsPerSecond;
  fields.hour = static_cast<uint16_t>(static_cast<int64_t>(hour));
  fields.minute = static_cast<uint16_t>(static_cast<int64_t>(minute));
  fields.second = static_cast<uint16_t>(static_cast<int64_t>(second));
  fields.hundredths = static_cast<uint16_t>(static_cast<int64_t>(rest));
  return fields;
}

DateFields SplitDate(ClockValue value) {
  const int days = DayCount(value);
  DateFields fields;
  int total = 0, start = 0;
  while (total <= days) {
    start = total;
    total += YearLength(fields.year);
    if (total <= days) ++fields.year;
  }
  const int dayOfYear = days - start + 1;
  total = 0;
  start = 0;
  while (total < dayOfYear) {
    start = total;
    total += DaysInMonth(fields.month, fields.year);
    if (total < dayOfYear) ++fields.month;
  }
  fields.day = static_cast<uint16_t>(dayOfYear - start);
  return fields;
}

int DayOfWeek(ClockValue value) { return (DayCount(value) + 2) % 7; }

int DaysInMonth(int month, int year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return month == 2 && IsLeapYear(year) ? 29 : 28;
  }
}

namespace {

// A clock before 1980 (a machine without a clock battery starts in 1970) or after 2099 would turn
// into a plausible wrong date and day: it is reported, and the program ends with kClockOutOfRange.
platform::ClockReading Checked(const platform::ClockReading& now) {
  if (now.year >= kFirstYear && now.year <= kLastYear) return now;
  platform::ConsoleWrite("Error: Clock date out of range - " + TwoPlaces(now.day, '0') + "/" +
                         TwoPlaces(now.month, '0') + "/" + std::to_string(now.year));
  platform::ConsoleLineEnd();
  platform::ExitWithCode(kClockOutOfRange);
}

}  // namespace

ClockValue CurrentTimeValue() {
  const platform::ClockReading now = Checked(platform::ReadSystemTime());
  return TimeValue(now.hour, now.minute, now.second, now.hundredths);
}

void CheckClock() { Checked(platform::ReadSystemDate()); }

ClockValue CurrentDateValue() {
  const platform::ClockReading now = Checked(platform::ReadSystemDate());
  return DateValue(now.year, now.month, now.day);
}

void CurrentDateAndTimeValues(ClockValue& date, ClockValue& time) {
  const platform::ClockReading now = Checked(platform::ReadSystemTime());
  date = DateValue(now.year, now.month, now.day);
  time = TimeValue(now.hour, now.minute, now.second, now.hundredths);
}

std::string DayName(int day) { return day >= 0 && day <= 6 ? kDayNames[day] : ""; }
std::string MonthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

std::string TimeText(ClockValue value) {
  const TimeFields time = SplitTime(value);
  const bool afterNoon = time.hour > 11;
  int hour = time.hour;
  if (!TwentyFourHourClock) {
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  std::string text = TwoPlaces(hour, ' ');
  text += ":" + TwoPlaces(time.minute, '0');
  text += ":" + TwoPlaces(time.second, '0');
  text += ":" + TwoPlaces(time.hundredths, '0');
  if (!TwentyFourHourClock) text += afterNoon ? " pm" : " am";
  return text;
}

std::string MidTimeText(ClockValue value) { return TimeText(value).erase(8, 4); }
std::string ShortTimeText(ClockValue value) { return TimeText(value).erase(5, 7); }

std::string DateText(ClockValue value) {
  const DateFields date = SplitDate(value);
  return DayName(DayOfWeek(value)) + " " + MonthName(date.month) + " " + std::to_string(date.day) +
         DaySuffix(date.day) + std::to_string(date.year);
}

std::string MidDateText(ClockValue value) { return DateText(value).substr(0, 3) + " " + ShortDateText(value); }

std::string ShortDateText(ClockValue value) {
  const DateFields date = SplitDate(value);
  const std::string year = std::to_string(date.year);
  return TwoPlaces(date.day, ' ') + "/" + TwoPlaces(date.month, ' ') + "/" + (year.size() > 2 ? year.substr(2, 2) : "");
}

std::string CurrentTimeText() { return TimeText(CurrentTimeValue()); }
std::string CurrentMidTimeText() { return MidTimeText(CurrentTimeValue()); }
std::string CurrentShortTimeText() { return ShortTimeText(CurrentTimeValue()); }
std::string CurrentDateText() { return DateText(CurrentDateValue()); }
std::string CurrentMidDateText() { return MidDateText(CurrentDateValue()); }
std::string CurrentShortDateText() { return ShortDateText(CurrentDateValue()); }

}  // namespace date_time
