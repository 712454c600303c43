// timegate as a process under a clock frozen at 9 h 05 min 03.07 s on Saturday 8 May 2004: exit
// codes, the result line, the error reports and the instructions in the transcript.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/repeated.h"
#include "support/run_program.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;

test_support::RunResult RunAtNineFive(std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.frozenClock = "2004-05-08 09:05:03.075";
  return RunProgram("timegate", options);
}

struct ExitCase {
  std::vector<std::string> arguments;
  int exitCode;
};

using test_support::Repeated;

// The banner box (62 wide, columns 10 to 71), the usage line and the help lines.
const std::string kInstructions = "         ╓" + Repeated("─", 60) + "╖\n" +
                                  "         ║ Timegate (v1.5 1/12/92) Copyright (c) 1992, Pelko Software ║\n" +
                                  "         ╙" + Repeated("─", 60) + "╜\n" +
                                  "\n"
                                  "           Usage: timegate [Thh:mm[:ss:hd]] [Ddd/mm/yr] [\"Day\"] [/!D]\n"
                                  "\n"
                                  "Checks the time and/or date passed and returns with an error return code set\n"
                                  "to 2 if it is equal to, 1 if equal or before, or 0 if after the current time\n"
                                  "and/or date. If \"day\" is entered instead of or as well as time/date then a\n"
                                  "check is made to see if the current day matches. ie. Monday, Tuesday, etc.\n"
                                  "\n"
                                  "Note: If seconds and/or hundredths of seconds are not entered then they\n"
                                  "      default to 00. Therefore exact time check (=2) is virtually\n"
                                  "      impossible to achieve.\n"
                                  "\n"
                                  "/! - Display general program and Pelko information.\n"
                                  "/D - Display result.\n";

TEST(TimegateRun, ExitCodeAgainstTheClock) {
  const ExitCase cases[] = {
      {{"T9:00"}, 1},
      {{"T10:00"}, 0},
      {{"T9:05:03:07"}, 2},
      {{"D7/5/104"}, 1},
      {{"D8/5/104"}, 2},
      {{"D9/5/104"}, 0},
      {{"D7/5/104", "T9:00"}, 1},
      {{"D7/5/104", "T10:00"}, 0},
      {{"D8/5/104", "T9:00"}, 0},
      {{"D8/5/104", "T9:05:03:07"}, 2},
      {{"saturday"}, 2},
      {{"FRIDAY"}, 0},
      {{"SATURDAY", "T9:00"}, 1},
      {{"SATURDAY", "T10:00"}, 0},
      {{"FRIDAY", "T9:00"}, 0},
      {{"TUE"}, 1},  // a time argument, midnight, not a day name
      {{"TUESDAY"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto result = RunAtNineFive(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
  }
}

// A leap second (23:59:60 under a time zone that counts them) is compared as 23:59:59.
TEST(TimegateRun, LeapSecondComparesAsTheFiftyNinth) {
  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) GTEST_SKIP() << "no time zone with leap seconds here";
  const ExitCase cases[] = {{{"T23:59:59:50", "D31/12/116"}, 2}, {{"T23:59:59:51"}, 0}, {{"T0:00"}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RunOptions options;
    options.arguments = c.arguments;
    options.frozenClock = "2016-12-31 23:59:60.505";
    options.environment = {{"TZ", "right/UTC"}};
    const auto result = RunProgram("timegate", options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
  }
}

TEST(TimegateRun, SlashDShowsTheResultLine) {
  const ExitCase cases[] = {
      {{"/D"}, 0},
      {{"/d", "T9:00"}, 1},
      {{"D8/5/104", "/D"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto result = RunAtNineFive(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "TIMEGATE error return result = " + std::to_string(c.exitCode) + "\n");
  }
}

TEST(TimegateRun, NoArgumentsShowTheInstructions) {
  const auto result = RunAtNineFive({});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, kInstructions);
}

TEST(TimegateRun, FourArgumentsAreTooManyParameters) {
  const auto result = RunAtNineFive({"T9:00", "D8/5/104", "SATURDAY", "/D"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "Error: Too many parameters\n" + kInstructions);
}

TEST(TimegateRun, IncorrectArgumentsAreReportedUpperCased) {
  const struct {
    std::vector<std::string> arguments;
    std::string errorLine;
  } cases[] = {
      {{"/!D"}, "Error: Invalid parameter - /!D"},
      {{"?"}, "Error: Invalid parameter - ?"},
      {{"/?"}, "Error: Invalid parameter - /?"},
      {{"mon"}, "Error: Invalid parameter - MON"},
      {{"xyz"}, "Error: Invalid parameter - XYZ"},
      {{"t25:00"}, "Error: Time incorrect - T25:00"},
      {{"d8/5/2004"}, "Error: Date incorrect - D8/5/2004"},
      {{"D7/5/04"}, "Error: Date incorrect - D7/5/04"},
      {{"T9:00", "x\x1b[2J", "/!"}, "Error: Invalid parameter - X←[2J"},  // shown, never obeyed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto result = RunAtNineFive(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.errorLine + "\n" + kInstructions);
  }
}

TEST(TimegateRun, SlashExclamationShowsGeneralInformation) {
  const auto result = RunAtNineFive({"/!", "T9:00"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_TRUE(result.transcript.starts_with("                            - GENERAL INFORMATION -\n\n"));
  EXPECT_NE(result.transcript.find("\n   Telephone "), std::string::npos);
}

TEST(TimegateRun, ResultLineThatCannotBeWrittenIsTheExitCode) {
  RunOptions options;
  options.arguments = {"-c", "exec \"$0\" /D 2>/dev/full", test_support::ProgramPath("timegate")};
  options.frozenClock = "2004-05-08 09:05:03.075";
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
}

// A clock that is not set (1970) is reported with its own exit code, never compared as 1 January
// 1980, whatever the arguments ask.
TEST(TimegateRun, ClockBefore1980IsReportedNotCompared) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"D1/1/80", "/D"}, {"T0:00"}, {"Tuesday"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    RunOptions options;
    options.arguments = arguments;
    options.frozenClock = "1970-01-01 00:00:10.000";
    const auto result = RunProgram("timegate", options);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Error: Clock date out of range - 01/01/1970\n");
  }
}

}  // namespace
