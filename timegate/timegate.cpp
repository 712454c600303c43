// timegate: compares a time of day (Thh:mm:ss:hd), a date (Ddd/mm/yr) and/or a day name given on the
// command line with the clock, so that a batch file can test the outcome as ErrorLevel. Exit code 2
// when every given part equals the clock, 1 when every given part lies before it, 0 otherwise (a day
// name that is not today always gives 0); /D shows the result first. With no arguments it shows its
// instructions (exit code 1); an incorrect argument is reported (exit code 1); /! shows the general
// information screen (exit code 0); a clock before 1980 or after 2099 is reported (exit code 3),
// never compared as another date.
#include <string>

#include "common/date_time.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_helpers.h"
#include "common/text_screen.h"
#include "timegate/time_date_arguments.h"
#include "timegate/timegate.h"

namespace timegate {
namespace {

// What the command line asked for.
struct TimegateRequest {
  bool ShowResult = false;
  bool DayGiven = false;
  int Day = 0;
  bool TimeGiven = false;
  date_time::ClockValue GivenTime = 0;
  bool DateGiven = false;
  date_time::ClockValue GivenDate = 0;
};

TimegateRequest Request;

constexpr int kMostArguments = 3;
// How a given part stands to the clock; the result of the whole check is 0, 1 or 2 as well.
constexpr int16_t kNotGiven = -1, kAfter = 0, kBefore = 1, kEqual = 2;
constexpr int16_t kNoMatch = 0;

// The argument and its message, cut as every text of the suite is.
[[noreturn]] void ReportArgument(const std::string& message, const std::string& argument) {
  program_frame::ReportError(message + argument);
}

// One argument, already upper case, into Request; an incorrect one ends the program.
void ExamineArgument(const std::string& argument) {
  if (argument == "/!") program_frame::ShowGeneralInformation();
  if (argument == "/D") {
    Request.ShowResult = true;
    return;
  }
  if (DayNumber(argument, Request.Day)) {
    Request.DayGiven = true;
    return;
  }
  const std::string_view rest = std::string_view(argument).substr(argument.empty() ? 0 : 1);  // after T or D
  if (argument.starts_with('T')) {
    if (!ParseTime(rest, Request.GivenTime)) ReportArgument("Time incorrect - ", argument);
    Request.TimeGiven = true;
  } else if (argument.starts_with('D')) {
    if (!ParseDate(rest, Request.GivenDate)) ReportArgument("Date incorrect - ", argument);
    Request.DateGiven = true;
  } else {
    ReportArgument("Invalid parameter - ", argument);
  }
}

// How a given value stands to the current one.
int16_t CompareWithNow(bool given, date_time::ClockValue value, date_time::ClockValue now) {
  if (!given) return kNotGiven;
  if (value > now) return kAfter;
  if (value < now) return kBefore;
  return kEqual;
}

// 2 when every given part is equal, 1 when every given part lies before now, else 0.
int16_t CombinedResult(int16_t timeResult, int16_t dateResult) {
  if (timeResult == kNotGiven) return dateResult == kNotGiven ? kNoMatch : dateResult;
  if (dateResult == kNotGiven || dateResult == timeResult) return timeResult;
  return kNoMatch;
}

int16_t Comparison() {
  // One reading of the clock, so that a run across midnight never pairs a time with the next day.
  date_time::ClockValue currentDate = 0, currentTime = 0;
  date_time::CurrentDateAndTimeValues(currentDate, currentTime);
  int16_t result = CombinedResult(CompareWithNow(Request.TimeGiven, Request.GivenTime, currentTime),
                                  CompareWithNow(Request.DateGiven, Request.GivenDate, currentDate));
  if (Request.DayGiven) {
    if (date_time::DayOfWeek(currentDate) != Request.Day)
      result = kNoMatch;
    else if (!Request.TimeGiven && !Request.DateGiven)
      result = kEqual;
  }
  return result;
}

void Run() {
  const int count = platform::ArgumentCount();
  if (count == 0) program_frame::ShowInstructions();
  if (count > kMostArguments) program_frame::ReportError("Too many parameters");
  Request = TimegateRequest{};
  for (int index = 1; index <= count; ++index)
    ExamineArgument(text_helpers::UpperCaseText(text_helpers::ShortText(platform::Argument(index))));
  const int16_t result = Comparison();
  if (Request.ShowResult) {
    text_screen::Write("TIMEGATE error return result = " + std::to_string(result));
    text_screen::LineEnd();
  }
  platform::ExitWithCode(result);
}

}  // namespace

const program_frame::Program kProgram = {
    .texts =
        {
            .bannerText = "Timegate (v1.5 1/12/92) Copyright (c) 1992, Pelko Software",
            .usageLine = "Usage: timegate [Thh:mm[:ss:hd]] [Ddd/mm/yr] [\"Day\"] [/!D]",
            .helpLines =
                {
                    "Checks the time and/or date passed and returns with an error return code set",
                    "to 2 if it is equal to, 1 if equal or before, or 0 if after the current time",
                    "and/or date. If \"day\" is entered instead of or as well as time/date then a",
                    "check is made to see if the current day matches. ie. Monday, Tuesday, etc.",
                    "",
                    "Note: If seconds and/or hundredths of seconds are not entered then they",
                    "      default to 00. Therefore exact time check (=2) is virtually",
                    "      impossible to achieve.",
                    "",
                    "/! - Display general program and Pelko information.",
                    "/D - Display result.",
                },
        },
    .moduleStarts = {date_time::StartDateTime},
    .run = Run,
};

}  // namespace timegate
