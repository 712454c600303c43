#include "timegate/time_date_arguments.h"

#include <string>

#include "common/text_helpers.h"

namespace timegate {
namespace {

// The number after the separator at a 1-based position; with no separator (position 0) the
// number is read from the start, so it repeats the first field.
int32_t FieldAfter(int position, std::string_view text) {
  return text_helpers::NumberIn(text.substr(static_cast<size_t>(position)));
}

bool InRange(int32_t value, int32_t lowest, int32_t highest) { return value >= lowest && value <= highest; }

}  // namespace

bool ParseTime(std::string_view text, date_time::ClockValue& time) {
  const int32_t hour = text_helpers::NumberIn(text);
  int32_t fields[3] = {0, 0, 0};  // minute, second, hundredths
  for (uint8_t n = 1; n <= 3; ++n) {
    const int position = text_helpers::NthPosition(n, ":", text);
    if (position != 0) fields[n - 1] = FieldAfter(position, text);
  }
  if (!InRange(hour, 0, 23) || !InRange(fields[0], 0, 59) || !InRange(fields[1], 0, 59) || !InRange(fields[2], 0, 99))
    return false;
  time = date_time::TimeValue(static_cast<uint16_t>(hour), static_cast<uint16_t>(fields[0]),
                              static_cast<uint16_t>(fields[1]), static_cast<uint16_t>(fields[2]));
  return true;
}

bool ParseDate(std::string_view text, date_time::ClockValue& date) {
  const int32_t day = text_helpers::NumberIn(text);
  const int32_t month = FieldAfter(text_helpers::NthPosition(1, "/", text), text);
  // The sum is taken wide so that a year field near the 32-bit limit cannot overflow.
  const int64_t year = int64_t{FieldAfter(text_helpers::NthPosition(2, "/", text), text)} + 1900;
  if (year < 1980 || year > 2157 || !DateIsValid(static_cast<int32_t>(year), month, day)) return false;
  date = date_time::DateValue(static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day));
  return true;
}

bool DateIsValid(int32_t year, int32_t month, int32_t day) {
  if (!InRange(month, 1, 12) || !InRange(year, 1980, 2157)) return false;
  return InRange(day, 1, date_time::DaysInMonth(month, year));
}

bool DayNumber(std::string_view argument, int& day) {
  static const char* const kDayNames[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
  const std::string upper = text_helpers::UpperCaseText(argument);
  for (int number = 0; number < 7; ++number) {
    if (upper == kDayNames[number]) {
      day = number;
      return true;
    }
  }
  return false;
}

}  // namespace timegate
