// The time, date and day arguments of timegate turned into the values it compares with the clock.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/date_time.h"

namespace timegate {

// The text after the T: hh[:mm[:ss[:hd]]], each field any count of digits, a missing one 0. False
// for a field out of range, and time is then left as it was.
bool ParseTime(std::string_view text, date_time::ClockValue& time);
// The text after the D: dd/mm/yr, the year counted from 1900. False for a date that does not exist
// or lies outside 1980 to 2157, and date is then left as it was.
bool ParseDate(std::string_view text, date_time::ClockValue& date);
bool DateIsValid(int32_t year, int32_t month, int32_t day);
// A whole day name in any letter case gives its number, 0 Sunday to 6 Saturday; false for anything
// else (abbreviations included), and day is then left as it was.
bool DayNumber(std::string_view argument, int& day);

}  // namespace timegate
