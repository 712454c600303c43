// dayclock: shows the time and/or the date, each in a normal, mid-sized or short format, behind an
// optional message, on one line of standard output (so it can be redirected to a file). With /R the
// line is redrawn in place until a key is pressed. Exit codes: 0 after the display and after the
// general information screen ("!"), 1 after the instructions ("?", or after an error report), 3 when
// the clock reads a date the suite cannot hold (before 1980 or after 2099).
#include "dayclock/dayclock.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "common/date_time.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_helpers.h"
#include "common/text_screen.h"

namespace dayclock {
namespace {

// Style codes of the time and of the date.
constexpr uint8_t kNone = 0;
constexpr uint8_t kShort = 1;
constexpr uint8_t kMidSized = 2;
constexpr uint8_t kNormal = 3;

struct DayclockOptions {
  std::string Message;  // the message words, each followed by one space
  uint8_t TimeStyle = kNormal;
  uint8_t DateStyle = kNormal;
  bool Refresh = false;
};

DayclockOptions Options;

// The error report of a bad switch: the message, then the argument as typed.
[[noreturn]] void ReportBadSwitch(const std::string& message, const std::string& argument) {
  program_frame::ReportError(message + argument);
}

// /M and /S: the style for both parts that are shown, or with T or D as third character for that
// part alone, shown or not.
void SetStyle(const std::string& argument, uint8_t style) {
  if (argument.size() == 2) {
    if (Options.TimeStyle != kNone) Options.TimeStyle = style;
    if (Options.DateStyle != kNone) Options.DateStyle = style;
    return;
  }
  switch (std::toupper(static_cast<unsigned char>(argument[2]))) {
    case 'T': Options.TimeStyle = style; break;
    case 'D': Options.DateStyle = style; break;
    default: ReportBadSwitch("Invalid parameter - ", argument);
  }
}

// One word of the command line: a switch, or a word of the message. An error, "?" and "!" end the
// program.
void ExamineArgument(const std::string& argument) {
  if (argument == "!") program_frame::ShowGeneralInformation();
  if (argument == "?") program_frame::ShowInstructions();
  if (argument.empty() || argument[0] != '/') {
    Options.Message = text_helpers::ShortText(Options.Message + argument);
    Options.Message = text_helpers::ShortText(Options.Message + " ");
    return;
  }
  const bool bare = argument.size() == 2;
  const char letter =
      argument.size() < 2 ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(argument[1])));
  switch (letter) {
    case 'N':
      Options.TimeStyle = kNormal;
      Options.DateStyle = kNormal;
      return;
    case 'D':
    case 'T':
    case 'R':
      if (!bare) ReportBadSwitch("Invalid parameter - ", argument);
      if (letter == 'D') Options.TimeStyle = kNone;
      if (letter == 'T') Options.DateStyle = kNone;
      if (letter == 'R') Options.Refresh = true;
      return;
    case 'M': SetStyle(argument, kMidSized); return;
    case 'S': SetStyle(argument, kShort); return;
    default: ReportBadSwitch("Invalid switch ", argument);
  }
}

std::string TimeTextOfStyle() {
  switch (Options.TimeStyle) {
    case kShort: return date_time::CurrentShortTimeText();
    case kMidSized: return date_time::CurrentMidTimeText();
    default: return date_time::CurrentTimeText();
  }
}

std::string DateTextOfStyle() {
  switch (Options.DateStyle) {
    case kShort: return date_time::CurrentShortDateText();
    case kMidSized: return date_time::CurrentMidDateText();
    default: return date_time::CurrentDateText();
  }
}

// The message, the time, " - " and the date, as far as they are asked for; no line end. The time
// is read before the date.
void WriteClockLine() {
  if (!Options.Message.empty()) text_screen::Write(Options.Message);
  if (Options.TimeStyle != kNone) text_screen::Write(TimeTextOfStyle());
  if (Options.TimeStyle != kNone && Options.DateStyle != kNone) text_screen::Write(" - ");
  if (Options.DateStyle != kNone) text_screen::Write(DateTextOfStyle());
}

// The wait between two passes of the refresh loop: until a key is waiting or the clock has moved
// on from the reading taken before the pass; true when a key is waiting. The wait ends just after
// the clock's next hundredth begins: every change of the clock is shown, yet the loop wakes once a
// hundredth, neither keeping a processor busy nor flooding a redirected standard output. The wait
// looks at the keyboard as it waits, and once where the clock moved on during the pass.
bool WaitForNextHundredth(date_time::ClockValue shown) {
  if (date_time::CurrentTimeValue() != shown) return platform::KeyWaiting();
  const auto hundredths = static_cast<uint8_t>(date_time::SplitTime(shown).hundredths);
  do {
    if (platform::WaitForKeyWhileHundredth(hundredths)) return true;
  } while (date_time::CurrentTimeValue() == shown);
  return false;
}

// On a screen narrower than the line, the line wraps onto the rows below its first, and the carriage
// return only goes back to the start of its last row: the cursor goes up to the row the line began
// on. Rows an earlier, longer pass wrote below it (the screen was narrower then) are cleared.
void ReturnToLineStart(int64_t lineStart, int& rowsBelow) {
  const int rows = static_cast<int>(platform::CursorLineNumber() - lineStart);
  const int row = platform::CursorRow();
  for (int below = rows + 1; below <= rowsBelow; ++below) {
    platform::MoveCursor(1, row + below - rows);
    if (platform::CursorRow() == row + below - rows) platform::ClearToLineEnd();
  }
  rowsBelow = rows;
  platform::MoveCursor(1, std::max(1, row - rows));
}

// Redraws the clock line in place until a key is pressed; the key is discarded with every other
// waiting one, so it reaches nobody else.
void RefreshClockLine() {
  text_screen::SetCursorMode(1);
  const int64_t lineStart = platform::CursorLineNumber();
  int rowsBelow = 0;
  bool keyWaiting = platform::KeyWaiting();
  while (!keyWaiting) {
    const date_time::ClockValue shown = date_time::CurrentTimeValue();
    ReturnToLineStart(lineStart, rowsBelow);
    WriteClockLine();
    platform::ClearToLineEnd();
    text_screen::Write("\r");
    // Each pass is sent at once, its line and carriage return together: one write, and on a terminal
    // only the characters that changed.
    platform::StandardFlush();
    keyWaiting = WaitForNextHundredth(shown);
  }
  text_screen::SetCursorMode(0);
  text_screen::FlushKeyboard();
}

void Run() {
  Options = DayclockOptions{};
  const int count = platform::ArgumentCount();
  for (int i = 1; i <= count; ++i) ExamineArgument(text_helpers::ShortText(platform::Argument(i)));
  text_screen::UseStandardStreams();
  // A clock that is not set is reported before any part of the line is written.
  if (Options.TimeStyle != kNone || Options.DateStyle != kNone) date_time::CheckClock();
  if (Options.Refresh)
    RefreshClockLine();
  else
    WriteClockLine();
  if (count == 0) text_screen::Write(" (Enter \"dayclock ?\" for instructions)");
  text_screen::LineEnd();
  platform::ExitWithCode(0);
}

}  // namespace

const program_frame::Program kProgram = {
    .texts =
        {
            .bannerText = "Dayclock (v2.7 8/5/04) Copyright (c) 1992 - 2004 Pelko Software Ltd",
            .usageLine = "Usage: dayclock [!?] [message] [/N] [/D] [/M[T/D]] [/R] [/S[T/D]] [/T]",
            .helpLines =
                {
                    "Displays the time and/or date prefixed by an optional message. Output can be",
                    "redirected (>). The switches are interpreted as follows:",
                    "",
                    "!       - Display general program and Pelko information.",
                    "?       - Display these instructions",
                    "/N      - Normal format",
                    "/D      - Date only",
                    "/M[T/D] - Mid sized format, T - Time only, D - Date only",
                    "/R      - Refresh display until a key is pressed",
                    "/S[T/D] - Short format, T - Time only, D - Date only",
                    "/T      - Time only",
                },
        },
    .moduleStarts = {date_time::StartDateTime},
    .run = Run,
    .helpArgument = "?",
};

}  // namespace dayclock
