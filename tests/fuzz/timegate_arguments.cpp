// timegate's command line: the first byte chooses the console, the rest are the words. A time or a
// date that parses prints back, through its fields, as a text that parses to the same value; the
// program ends with 0, 1 or 2 (or 3 for a clock it cannot use), and its console gets only its own
// bytes.
#include <string>

#include "common/date_time.h"
#include "fuzz/fuzz_run.h"
#include "timegate/time_date_arguments.h"
#include "timegate/timegate.h"

namespace {

void CheckTimeRoundTrip(std::string_view text) {
  date_time::ClockValue time = -1;
  if (!timegate::ParseTime(text, time)) return;
  const date_time::TimeFields fields = date_time::SplitTime(time);
  if (fields.hour > 23 || fields.minute > 59 || fields.second > 59 || fields.hundredths > 99)
    fuzz::Broken("a parsed time has a field out of range");
  const std::string printed = std::to_string(fields.hour) + ":" + std::to_string(fields.minute) + ":" +
                              std::to_string(fields.second) + ":" + std::to_string(fields.hundredths);
  date_time::ClockValue again = -1;
  if (!timegate::ParseTime(printed, again) || again != time) fuzz::Broken("time " + printed + " does not read back");
  if (date_time::TimeValue(fields.hour, fields.minute, fields.second, fields.hundredths) != time)
    fuzz::Broken("time " + printed + " is not the value parsed");
}

void CheckDateRoundTrip(std::string_view text) {
  date_time::ClockValue date = -1;
  if (!timegate::ParseDate(text, date)) return;
  const date_time::DateFields fields = date_time::SplitDate(date);
  if (!timegate::DateIsValid(fields.year, fields.month, fields.day)) fuzz::Broken("a parsed date does not exist");
  const std::string printed =
      std::to_string(fields.day) + "/" + std::to_string(fields.month) + "/" + std::to_string(fields.year - 1900);
  date_time::ClockValue again = -1;
  if (!timegate::ParseDate(printed, again) || again != date) fuzz::Broken("date " + printed + " does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, data[0]);
  host.arguments = fuzz::Arguments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 4);
  // The program parses what follows the T or the D.
  for (const std::string& argument : host.arguments) {
    const std::string_view rest = std::string_view(argument).substr(argument.empty() ? 0 : 1);
    CheckTimeRoundTrip(rest);
    CheckDateRoundTrip(rest);
  }
  const int code = fuzz::Run(host, timegate::kProgram);
  if (code < 0 || code > 3) fuzz::Broken("exit code " + std::to_string(code));
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
