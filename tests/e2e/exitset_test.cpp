// exitset as a process: exit codes, the instructions on a terminal and in the transcript, and the
// general information screen.
#include <gtest/gtest.h>

#include "support/pty_screen.h"
#include "support/run_program.h"

namespace {

using test_support::PtyOptions;
using test_support::PtySession;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::WithArguments;

const std::string kBoxTop = "        ╓" + [] {
  std::string line;
  for (int i = 0; i < 62; ++i) line += "─";
  return line;
}() + "╖";

const std::string kInstructionsTranscript =
    kBoxTop + "\n" + "        ║ Exitset (v1.3 1/12/92) Copyright (c) 1992 Pelko Software Ltd ║\n" + "        ╙" +
    kBoxTop.substr(kBoxTop.find("─"), kBoxTop.rfind("╖") - kBoxTop.find("─")) + "╜\n" +
    "\n"
    "                              Usage: exitset n [!]\n"
    "\n"
    "Sets the return code or batch file \"ErrorLevel\" to \"n\", where 0 <=n<= 255.\n"
    "! - Display general program and Pelko information.\n"
    "\n";

TEST(ExitsetRun, ExitCodeIsTheFirstRunOfDigitsModulo256) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
  } cases[] = {
      {{"0"}, 0},
      {{"7"}, 7},
      {{"255"}, 255},
      {{"256"}, 0},
      {{"300"}, 44},
      {{"-5"}, 5},
      {{"x12y34"}, 12},
      {{"007"}, 7},
      {{"abc"}, 255},
      {{"/!"}, 255},
      {{"2147483648"}, 255},
      {{"99999999999"}, 255},
      {{"65535"}, 255},
      {{"65536"}, 0},
      {{"5", "7"}, 5},
      {{""}, 255},
      {{"!5"}, 5},
      // The argument is a text of 255 characters: digits after them do not count.
      {{std::string(255, 'x') + "7"}, 255},
      {{std::string(254, 'x') + "78"}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = RunProgram("exitset", WithArguments(c.arguments));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
  }
}

TEST(ExitsetRun, NoArgumentShowsTheInstructionsInTheTranscript) {
  const auto result = RunProgram("exitset", RunOptions{});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, kInstructionsTranscript);
}

TEST(ExitsetRun, ExclamationMarkShowsGeneralInformationWhateverFollows) {
  const auto result = RunProgram("exitset", WithArguments({"!", "5"}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript.substr(0, 93),
            "                            - GENERAL INFORMATION -\n\nThis program is one of many from the Pel");
  EXPECT_NE(result.transcript.find("\n   Telephone "), std::string::npos);
  EXPECT_EQ(result.transcript.back(), '\n');
}

TEST(ExitsetRun, WriteFailureOnTheConsoleIsTheExitCode) {
  // The transcript cannot be written: the instructions are lost, and the exit code says so.
  const auto result =
      RunProgram("/bin/sh", WithArguments({"-c", "exec \"$0\" 2>/dev/full", test_support::ProgramPath("exitset")}));
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
}

TEST(ExitsetTerminal, InstructionsOnAnEightyByTwentyFiveScreen) {
  PtySession session;
  ASSERT_TRUE(session.Start("exitset", PtyOptions{}));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 1);
  // Nine rows written from the bottom row: the screen scrolled, the cursor is on the last row.
  EXPECT_EQ(session.Row(16), kBoxTop);
  EXPECT_EQ(session.CharAt(9, 16), U'╓');
  EXPECT_EQ(session.CharAt(72, 16), U'╖');
  EXPECT_EQ(session.CharAt(9, 17), U'║');
  EXPECT_EQ(session.CharAt(11, 17), U'E');
  EXPECT_EQ(session.CharAt(72, 18), U'╜');
  EXPECT_EQ(session.Row(19), "");
  EXPECT_EQ(session.Row(20), "                              Usage: exitset n [!]");
  EXPECT_EQ(session.Row(21), "");
  EXPECT_EQ(session.Row(22), "Sets the return code or batch file \"ErrorLevel\" to \"n\", where 0 <=n<= 255.");
  EXPECT_EQ(session.Row(23), "! - Display general program and Pelko information.");
  EXPECT_EQ(session.Row(24), "");
  EXPECT_EQ(session.Row(25), "");
  EXPECT_EQ(session.CursorRow(), 25);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_TRUE(session.CursorVisible());
  // A colour terminal: highlighting leaves the attribute alone.
  EXPECT_FALSE(session.AttributesAt(11, 17).bold);
}

TEST(ExitsetTerminal, MonochromeTerminalHighlightsBannerAndUsage) {
  PtySession session;
  PtyOptions options;
  options.environment = {{"NO_COLOR", "1"}};
  ASSERT_TRUE(session.Start("exitset", options));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_TRUE(session.AttributesAt(11, 17).bold);
  EXPECT_TRUE(session.AttributesAt(31, 20).bold);
  EXPECT_FALSE(session.AttributesAt(1, 22).bold);
}

TEST(ExitsetTerminal, GeneralInformationClearsTheScreen) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"!"};
  ASSERT_TRUE(session.Start("exitset", options));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_EQ(session.Row(1), "                            - GENERAL INFORMATION -");
  EXPECT_EQ(session.Row(2), "");
  EXPECT_EQ(session.Row(3), "This program is one of many from the Pelko range developed over several");
  EXPECT_EQ(session.Row(13), "   Pelko Software");
  EXPECT_EQ(session.Row(18), "Bug reports, suggestions for enhancements or new programs most welcome.");
  EXPECT_EQ(session.Row(23), "entirely at your own risk.");
  EXPECT_EQ(session.CursorRow(), 24);
  EXPECT_EQ(session.CursorColumn(), 1);
}

// On a terminal narrower than the text, the terminal keeps its cursor in the last column after a
// full row until the next character comes; that character must still land in the next row's first
// column.
TEST(ExitsetTerminal, TextWiderThanTheTerminalWrapsToTheFirstColumnOfTheNextRow) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"!"};
  options.columns = 72;
  ASSERT_TRUE(session.Start("exitset", options));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  const std::vector<std::string> rows = {
      "carefully designed to minimise memory usage, disk I/O and provide a cons",
      "istent",
      "command line interface.",
      "",
      "If you like this program and use it, please send your name and address,",
      "your",
      "preferred diskette size and format and a donation (in dollars or pounds,",
      " to",
      "cover postage and handling). In return you will receive printed document",
      "ation,",
  };
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(session.Row(static_cast<int>(i) + 1), rows[i]) << i + 1;
  EXPECT_EQ(session.Row(24), "entirely at your own risk.");
  EXPECT_EQ(session.Row(25), "");
  EXPECT_EQ(session.CursorRow(), 25);
  EXPECT_EQ(session.CursorColumn(), 1);
}

// A program that shows nothing sends the terminal nothing but its cursor's visibility: a line the
// shell left unfinished before it stays as it was, and what the shell writes next follows it.
TEST(ExitsetTerminal, SilentProgramsLeaveAnUnfinishedShellLineAlone) {
  const struct {
    const char* program;
    const char* argument;
    int exitCode;
  } cases[] = {{"exitset", "5", 5}, {"vidkind", "x", 9}, {"timegate", "T9", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    PtySession session;
    PtyOptions options;
    options.arguments = {"-c", "printf abc; \"$0\" \"$1\"; code=$?; printf 'X\\n'; exit $code",
                         test_support::ProgramPath(c.program), c.argument};
    options.frozenClock = "2004-05-08 09:05:03.075";
    ASSERT_TRUE(session.Start("/bin/sh", options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), c.exitCode);
    EXPECT_EQ(session.RawOutput(), "abc\x1b[?25hX\r\n");
    EXPECT_EQ(session.Row(24), "abcX");
  }
}

}  // namespace
