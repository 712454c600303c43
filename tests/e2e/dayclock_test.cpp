// dayclock as a process under a clock standing at 9 h 05 min 03.07 s on Saturday 8 May 2004: every
// switch form, the errors and instructions on the console, the refresh loop on a terminal, with its
// key, Ctrl-C and SIGTERM, and without one.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/pty_screen.h"
#include "support/repeated.h"
#include "support/run_program.h"

namespace {

using test_support::PtyOptions;
using test_support::PtySession;
using test_support::RunOptions;
using test_support::RunProgram;

constexpr const char* kStandingClock = "2004-05-08 09:05:03.075";
constexpr const char* kRunningClock = "@2004-05-08 09:05:03.075";

RunOptions AtNineOFive(std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.frozenClock = kStandingClock;
  return options;
}

using test_support::Repeated;

const std::string kInstructionsTranscript =
    "    ╓" + Repeated("─", 69) + "╖\n" +
    "    ║ Dayclock (v2.7 8/5/04) Copyright (c) 1992 - 2004 Pelko Software Ltd ║\n" + "    ╙" + Repeated("─", 69) +
    "╜\n" +
    "\n"
    "     Usage: dayclock [!?] [message] [/N] [/D] [/M[T/D]] [/R] [/S[T/D]] [/T]\n"
    "\n"
    "Displays the time and/or date prefixed by an optional message. Output can be\n"
    "redirected (>). The switches are interpreted as follows:\n"
    "\n"
    "!       - Display general program and Pelko information.\n"
    "?       - Display these instructions\n"
    "/N      - Normal format\n"
    "/D      - Date only\n"
    "/M[T/D] - Mid sized format, T - Time only, D - Date only\n"
    "/R      - Refresh display until a key is pressed\n"
    "/S[T/D] - Short format, T - Time only, D - Date only\n"
    "/T      - Time only\n";

const std::string kGeneralInformationStart =
    "                            - GENERAL INFORMATION -\n\nThis program is one of many";

int Count(const std::string& text, char wanted) {
  int count = 0;
  for (char c : text) count += c == wanted;
  return count;
}

TEST(DayclockRun, EveryFormOfTheLineUnderAStandingClock) {
  const std::string normal = " 9:05:03:07 am - Saturday May 8th, 2004";
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      // The examples of the command line.
      {{}, normal + " (Enter \"dayclock ?\" for instructions)"},
      {{"/S"}, " 9:05am -  8/ 5/04"},
      {{"/M"}, " 9:05:03am - Sat  8/ 5/04"},
      {{"/MD"}, " 9:05:03:07 am - Sat  8/ 5/04"},
      {{"/T", "/MT"}, " 9:05:03am"},
      {{"Time", "is", "/T", "/S"}, "Time is  9:05am"},
      {{"Today", "is", "/D"}, "Today is Saturday May 8th, 2004"},
      {{"/D", "/MT"}, " 9:05:03am - Saturday May 8th, 2004"},
      // Message words alone: no hint; a word holding spaces stays one word.
      {{"Hello", "world"}, "Hello world " + normal},
      {{"two  spaces"}, "two  spaces " + normal},
      // Neither time nor date.
      {{"/D", "/T"}, ""},
      {{"Note:", "/T", "/D"}, "Note: "},
      // The normal formats back, whatever follows the N.
      {{"/S", "/n"}, normal},
      {{"/S", "/Normal"}, normal},
      {{"/D", "/T", "/N"}, normal},
      // Letter case and the characters after the third of /M and /S do not matter.
      {{"/mtd"}, " 9:05:03am - Saturday May 8th, 2004"},
      {{"/MTX"}, " 9:05:03am - Saturday May 8th, 2004"},
      {{"/sd"}, normal.substr(0, 17) + " 8/ 5/04"},
      {{"/m"}, " 9:05:03am - Sat  8/ 5/04"},
      // A bare /M or /S keeps a part that is not shown hidden; with T or D it brings it back.
      {{"/D", "/S"}, " 8/ 5/04"},
      {{"/T", "/M"}, " 9:05:03am"},
      {{"/D", "/ST"}, " 9:05am - Saturday May 8th, 2004"},
      {{"/T", "/SD", "/MT"}, " 9:05:03am -  8/ 5/04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = RunProgram("dayclock", AtNineOFive(c.arguments));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.line + "\r\n");
    EXPECT_EQ(result.transcript, "");
  }
}

TEST(DayclockRun, ManyArgumentsCostLinearTime) {
  // Examined at a cost that grew with the square of their number, these took most of a minute, past
  // the run's time limit.
  RunOptions options = AtNineOFive(std::vector<std::string>(100000, "x"));
  options.arguments.push_back("/T");
  const auto result = RunProgram("dayclock", options);
  EXPECT_EQ(result.exitCode, 0);
  std::string message;
  for (int i = 0; i < 127; ++i) message += "x ";
  EXPECT_EQ(result.standardOutput, message + "x 9:05:03:07 am\r\n");
  EXPECT_EQ(result.transcript, "");
}

TEST(DayclockRun, BadSwitchesAreReportedOnTheConsoleWithTheInstructions) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"/DX"}, "Invalid parameter - /DX"},
      {{"/MX"}, "Invalid parameter - /MX"},
      {{"/sx"}, "Invalid parameter - /sx"},
      {{"/Rx"}, "Invalid parameter - /Rx"},
      {{"/TT"}, "Invalid parameter - /TT"},
      {{"/X"}, "Invalid switch /X"},
      {{"/"}, "Invalid switch /"},
      {{"/?"}, "Invalid switch /?"},
      {{"/!"}, "Invalid switch /!"},
      {{"//"}, "Invalid switch //"},
      {{"/S", "Hello", "/x", "/D"}, "Invalid switch /x"},
      {{"/R", "/mq"}, "Invalid parameter - /mq"},
      {{"/X", "!"}, "Invalid switch /X"},
      {{"/X", "?"}, "Invalid switch /X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = RunProgram("dayclock", AtNineOFive(c.arguments));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Error: " + c.message + "\n" + kInstructionsTranscript);
  }
}

TEST(DayclockRun, BareQuestionMarkShowsTheInstructions) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"?"}, {"/S", "Hi", "?", "/X"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const auto result = RunProgram("dayclock", AtNineOFive(arguments));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, kInstructionsTranscript);
  }
}

TEST(DayclockRun, ExclamationMarkShowsGeneralInformationWhenItIsReached) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"!"}, {"/S", "Hi", "!"}, {"!", "/X"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const auto result = RunProgram("dayclock", AtNineOFive(arguments));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript.substr(0, kGeneralInformationStart.size()), kGeneralInformationStart);
    EXPECT_NE(result.transcript.find("\n   Telephone "), std::string::npos);
  }
}

TEST(DayclockRun, RefreshWithStandardInputAtItsEndWritesOnlyTheLineEnd) {
  // Standard input is /dev/null: at its end from the start, which counts as a key waiting.
  const auto result = RunProgram("dayclock", AtNineOFive({"Now", "/R"}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "\r\n");
  EXPECT_EQ(result.transcript, "");
}

TEST(DayclockRun, RefreshWithKeysAlreadyWaitingOnStandardInputWritesOnlyTheLineEnd) {
  const std::string keys = ::testing::TempDir() + "/dayclock_keys." + std::to_string(getpid());
  {
    std::ofstream file(keys, std::ios::binary);
    file << "q\r";
  }
  RunOptions options = AtNineOFive({"-c", "\"$0\" Now /R < \"$1\"", test_support::ProgramPath("dayclock"), keys});
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "\r\n");
  EXPECT_EQ(result.transcript, "");
  std::remove(keys.c_str());
}

// On Windows, standard input is read by a thread of its own. When its end came just before the program
// ended, the thread ended as the process did, and Wine now and then killed the process (exit code 137).
// The race was lost about once in twenty runs, so the run is repeated.
TEST(DayclockRun, InputEndingJustBeforeTheExitLeavesTheExitCodeAlone) {
  const std::string keys = ::testing::TempDir() + "/dayclock_end_keys." + std::to_string(getpid());
  {
    std::ofstream file(keys, std::ios::binary);
    file << "q";
  }
  for (int run = 0; run < 40; ++run) {
    RunOptions options = AtNineOFive({"-c", "\"$0\" /R /S < \"$1\"", test_support::ProgramPath("dayclock"), keys});
    const auto result = RunProgram("/bin/sh", options);
    ASSERT_EQ(result.exitCode, 0) << "run " << run;
    ASSERT_EQ(result.standardOutput, "\r\n");
    ASSERT_EQ(result.transcript, "");
  }
  std::remove(keys.c_str());
}

// The refresh loop once redrew the line as fast as it could run: a processor kept busy, and a
// redirected standard output growing by hundreds of megabytes a second. It now waits for the next
// hundredth of a second between passes.
TEST(DayclockRun, RefreshLoopWaitsForTheNextHundredthInsteadOfSpinning) {
  RunOptions options;
  // Standard input stays open, with nothing in it, for a second, then ends: the key that stops the loop.
  options.arguments = {"-c", "sleep 1 | \"$0\" /R /T", test_support::ProgramPath("dayclock")};
  options.frozenClock = kRunningClock;
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.transcript, "");
  const int passes = Count(result.standardOutput, '\r') - 1;
  EXPECT_GE(passes, 10);
  EXPECT_LE(passes, 150);
  // Every pass is one whole line and its carriage return.
  EXPECT_TRUE(std::regex_match(result.standardOutput, std::regex("(( \\d|1\\d):\\d\\d:\\d\\d:\\d\\d [ap]m\r)+\r\n")))
      << result.standardOutput.substr(0, 200);
}

TEST(DayclockRun, StandingClockIsDrawnOnceUntilItMoves) {
  RunOptions options = AtNineOFive({"-c", "sleep 0.5 | \"$0\" /R /S", test_support::ProgramPath("dayclock")});
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, " 9:05am -  8/ 5/04\r\r\n");
  EXPECT_EQ(result.transcript, "");
}

TEST(DayclockRun, KeyboardThatNeverRunsDryIsEmptiedOfWhatWasWaiting) {
  for (const char* script : {"yes | \"$0\" /R", "\"$0\" /R </dev/zero"}) {
    SCOPED_TRACE(script);
    RunOptions options = AtNineOFive({"-c", script, test_support::ProgramPath("dayclock")});
    const auto result = RunProgram("/bin/sh", options);
    EXPECT_EQ(result.exitCode, 0);
    // The keys may come a moment after the first pass has drawn the line.
    EXPECT_TRUE(std::regex_match(result.standardOutput, std::regex("( 9:05:03:07 am - Saturday May 8th, 2004\r)?\r\n")))
        << result.standardOutput;
    EXPECT_EQ(result.transcript, "");
  }
}

TEST(DayclockRun, FailingStandardOutputEndsWithRuntimeError101) {
  RunOptions options = AtNineOFive({"/S"});
  options.standardOutputPath = "/dev/full";
  const auto result = RunProgram("dayclock", options);
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.transcript, "Runtime error 101\n");
}

const std::regex kRunningLine(" 9:05:0\\d:\\d\\d am - Saturday May 8th, 2004");

TEST(DayclockTerminal, RefreshRedrawsOneLineInPlaceUntilAKeyIsPressed) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"/R"};
  options.frozenClock = kRunningClock;
  // The line the clock is drawn on holds a longer text, which must not show behind the clock.
  options.oldText = "Checking the time now, please wait a moment ...\r";
  ASSERT_TRUE(session.Start("dayclock", options));
  ASSERT_TRUE(session.WaitForText("Saturday May 8th, 2004", 10000));
  EXPECT_FALSE(session.CursorVisible());
  EXPECT_TRUE(std::regex_match(session.Row(25), kRunningLine)) << session.Row(25);
  const std::string first = session.Row(25);
  // The line is sent a piece at a time: look between two passes, where the cursor is back at its start.
  EXPECT_TRUE(session.WaitUntil(
      [&] { return session.CursorColumn() == 1 && session.Row(25) != first && Count(session.RawOutput(), '\r') >= 5; },
      10000));
  EXPECT_TRUE(std::regex_match(session.Row(25), kRunningLine)) << session.Row(25);
  EXPECT_NE(session.Row(25), first);
  EXPECT_EQ(session.Row(24), "");
  EXPECT_EQ(session.CursorRow(), 25);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_GE(Count(session.RawOutput(), '\r'), 5);
  EXPECT_FALSE(session.Exited());

  session.SendKeys("q");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_TRUE(session.CursorVisible());
  // The last line stays, followed by a line end.
  EXPECT_TRUE(std::regex_match(session.Row(24), kRunningLine)) << session.Row(24);
  EXPECT_EQ(session.Row(25), "");
  EXPECT_EQ(session.CursorRow(), 25);
  EXPECT_EQ(session.CursorColumn(), 1);
}

// Standard output that is not the terminal stays where it was sent, even when it is a character
// device too, or a second terminal: nothing of the line reaches the screen.
TEST(DayclockTerminal, StandardOutputElsewhereDrawsNothingOnTheScreen) {
  const std::string file = ::testing::TempDir() + "/dayclock_out." + std::to_string(getpid());
  test_support::SecondTerminal second;
  const struct {
    std::string path;
    std::string written;
  } cases[] = {{"/dev/null", ""}, {file, " 9:05:03:07 am\r\n"}, {second.Name(), " 9:05:03:07 am\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PtySession session;
    PtyOptions options;
    options.arguments = {"/T"};
    options.frozenClock = kStandingClock;
    options.standardOutputPath = c.path;
    ASSERT_TRUE(session.Start("dayclock", options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), 0);
    EXPECT_EQ(session.ScreenText(), std::string(24, '\n'));
    EXPECT_EQ(session.CursorRow(), 25);
    EXPECT_EQ(session.CursorColumn(), 1);
    if (c.path == second.Name()) {
      EXPECT_EQ(second.TakeOutput(), c.written);
      continue;
    }
    std::ifstream in(c.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.written);
  }
  std::remove(file.c_str());
}

TEST(DayclockTerminal, ShorterLineAfterMidnightLeavesNothingOfTheLongerOne) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"/R"};
  options.frozenClock = "@2003-12-31 23:59:59.900";
  ASSERT_TRUE(session.Start("dayclock", options));
  // A pass reads the time and then the date, so one pass may show 11:59 pm with the new date: wait
  // for a line read wholly after midnight.
  ASSERT_TRUE(session.WaitForText("am - Thursday January 1st, 2004", 10000)) << session.ScreenText();
  session.SendKeys("q");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_TRUE(std::regex_match(session.Row(24), std::regex("12:00:0\\d:\\d\\d am - Thursday January 1st, 2004")))
      << session.Row(24);
  EXPECT_EQ(session.Row(25), "");
}

TEST(DayclockTerminal, KeyThatEndsTheRefreshDoesNotReachTheShell) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"-c", "\"$0\" /R; echo READY; read -r x; echo \"[$x]\"", test_support::ProgramPath("dayclock")};
  options.frozenClock = kRunningClock;
  ASSERT_TRUE(session.Start("/bin/sh", options));
  ASSERT_TRUE(session.WaitForText("m - ", 10000));
  // An arrow key: an extended key of two codes, both taken from the keyboard.
  session.SendKeys("\x1b[A");
  ASSERT_TRUE(session.WaitForText("READY", 10000));
  session.SendKeys("\r");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  const std::string screen = session.ScreenText();
  EXPECT_NE(screen.find("READY\n\n[]"), std::string::npos) << screen;
}

TEST(DayclockTerminal, CtrlZGivesTheShellItsTerminalAndFgTakesItBack) {
  PtySession session;
  PtyOptions options;
  // A shell with job control, as at a prompt: Ctrl-Z stops the job, the shell looks at the terminal's
  // mode, then fg continues the job in the foreground.
  options.arguments = {"-c", "set -m; \"$0\" /R; stty -a | grep -o -- '-*icanon'; fg >/dev/null; echo \"status $?\"",
                       test_support::ProgramPath("dayclock")};
  options.frozenClock = kRunningClock;
  ASSERT_TRUE(session.Start("/bin/bash", options));
  ASSERT_TRUE(session.WaitForText("Saturday May 8th, 2004", 10000));
  EXPECT_FALSE(session.CursorVisible());
  session.SendKeys("\x1a");
  ASSERT_TRUE(session.WaitForText("Stopped", 10000)) << session.ScreenText();
  ASSERT_TRUE(session.WaitForText("icanon", 10000)) << session.ScreenText();
  EXPECT_TRUE(std::regex_search(session.ScreenText(), std::regex("\nicanon\n"))) << session.ScreenText();
  // Continued, it hides the cursor again and redraws its line below what the shell wrote.
  EXPECT_TRUE(session.WaitUntil(
      [&] { return !session.CursorVisible() && std::regex_match(session.Row(25), kRunningLine); }, 10000))
      << session.ScreenText();
  // A key ends the loop at once: the keyboard is back in its mode.
  session.SendKeys("q");
  ASSERT_TRUE(session.WaitForText("status 0", 10000)) << session.ScreenText();
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_TRUE(session.CursorVisible());
}

// A stop the program cannot see coming (SIGSTOP from another program) is followed too: continued, it
// draws its whole line again below what the shell wrote meanwhile, not only the digits that changed.
TEST(DayclockTerminal, ContinuedAfterAStopFromOutsideRedrawsTheWholeLine) {
  const std::string pidFile = testing::TempDir() + "dayclock-stop-" + std::to_string(getpid());
  PtySession session;
  PtyOptions options;
  options.arguments = {"-c",
                       "set -m; sh -c 'echo $$ >\"$1\"; exec \"$0\" /R' \"$0\" \"$1\"; echo 'The shell wrote this'; "
                       "fg >/dev/null",
                       test_support::ProgramPath("dayclock"), pidFile};
  options.frozenClock = kRunningClock;
  ASSERT_TRUE(session.Start("/bin/bash", options));
  ASSERT_TRUE(session.WaitForText("Saturday May 8th, 2004", 10000));
  std::ifstream pidText(pidFile);
  int pid = 0;
  ASSERT_TRUE(pidText >> pid);
  std::remove(pidFile.c_str());
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(session.WaitForText("The shell wrote this", 10000)) << session.ScreenText();
  for (int i = 0; i < 1000 && !std::regex_match(session.Row(25), kRunningLine); ++i) session.Pump(10);
  EXPECT_TRUE(std::regex_match(session.Row(25), kRunningLine)) << session.ScreenText();
  EXPECT_EQ(session.Row(24), "The shell wrote this") << session.ScreenText();
  session.SendKeys("q");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
}

// A line exactly as wide as the terminal takes the cursor to the row below, which the terminal may
// still hold old text on: that row is cleared with the rest of the line's, not left showing it.
TEST(DayclockTerminal, LineAsWideAsTheTerminalLeavesNoOldTextBelowIt) {
  const std::string line = " 9:05:03:07 am - Saturday May 8th, 2004";
  const std::string xRow = test_support::Repeated("X", static_cast<int>(line.size()));
  PtySession session;
  PtyOptions options;
  options.arguments = {"/R"};
  options.columns = static_cast<int>(line.size());
  options.frozenClock = kStandingClock;
  for (int row = 1; row < 25; ++row) options.oldText += xRow + "\r\n";
  options.oldText += xRow + "\r\x1b[10A";
  ASSERT_TRUE(session.Start("dayclock", options));
  ASSERT_TRUE(session.WaitForText("Saturday", 10000));
  session.SendKeys("q");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_EQ(session.Row(14), xRow) << session.ScreenText();
  EXPECT_EQ(session.Row(15), line) << session.ScreenText();
  EXPECT_EQ(session.Row(16), "") << session.ScreenText();
}

TEST(DayclockTerminal, ResizedTerminalKeepsTheLineInPlace) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"/R"};
  options.frozenClock = kRunningClock;
  ASSERT_TRUE(session.Start("dayclock", options));
  ASSERT_TRUE(session.WaitForText("Saturday May 8th, 2004", 10000));
  // Narrower than the line, which then wraps onto two rows and is redrawn there (the first ends in a
  // blank, which a row read back leaves out).
  session.Resize(30, 25);
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        return session.CursorColumn() == 1 && std::regex_match(session.Row(24) + " " + session.Row(25), kRunningLine);
      },
      10000))
      << session.ScreenText();
  EXPECT_EQ(session.Row(23), "") << session.ScreenText();
  // Wide again: one row, and nothing left of the wrapped part.
  session.Resize(80, 25);
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        return session.CursorColumn() == 1 && std::regex_match(session.Row(24), kRunningLine) &&
               session.Row(25).empty();
      },
      10000))
      << session.ScreenText();
  EXPECT_EQ(session.Row(23), "") << session.ScreenText();
  session.SendKeys("q");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
}

// A terminal that cannot move its cursor gets the line again whole after a carriage return at each
// pass, and no escape sequence.
TEST(DayclockTerminal, PlainTerminalRedrawsTheWholeLineAfterACarriageReturn) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"Hello", "/R"};
  options.frozenClock = kRunningClock;
  options.environment = {{"TERM", "dumb"}};
  ASSERT_TRUE(session.Start("dayclock", options));
  ASSERT_TRUE(session.WaitForText("Saturday May 8th, 2004", 10000));
  session.WaitUntil([&] { return Count(session.RawOutput(), '\r') >= 5; }, 10000);
  session.SendKeys("q");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  const std::string raw = session.RawOutput();
  EXPECT_EQ(raw.find('\x1b'), std::string::npos);
  EXPECT_GE(Count(raw, '\r'), 5);
  const std::regex line("Hello  9:05:0\\d:\\d\\d am - Saturday May 8th, 2004");
  size_t start = 0;
  for (size_t end; (end = raw.find('\r', start)) != std::string::npos; start = end + 1) {
    const std::string piece = raw.substr(start, end - start);
    EXPECT_TRUE(piece.empty() || std::regex_match(piece, line)) << testing::PrintToString(piece);
  }
  EXPECT_EQ(raw.substr(start), "\n");
  EXPECT_TRUE(std::regex_match(session.Row(24), line)) << session.ScreenText();
  EXPECT_EQ(session.Row(25), "");
}

// A tmux server of its own, for a terminal that reflows its lines when its width changes (the
// emulator of the other tests keeps its rows as they are).
class Tmux {
 public:
  Tmux() : socket_("dosutils-test-" + std::to_string(getpid())) {}
  ~Tmux() { Run("kill-server"); }
  static bool Installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }
  // What the command writes to standard output.
  std::string Run(const std::string& arguments) const {
    std::string output;
    FILE* pipe = popen(("env -u TMUX tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    return output;
  }

 private:
  std::string socket_;
};

int CountOf(const std::string& text, const std::string& wanted) {
  int count = 0;
  for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) ++count;
  return count;
}

// After a resize the renderer starts its picture again from where the terminal's cursor really is:
// a terminal that moved the line's rows (tmux splits a row wider than itself in two) shows one line,
// and none of the passes drawn before the renderer knew where it was is left in its history.
TEST(DayclockTerminal, ReflowingTerminalKeepsOneLineThroughAResize) {
  if (!Tmux::Installed()) GTEST_SKIP() << "tmux is not installed";
  // From the bottom row, as a shell leaves it, and from a row with a prompt above and room below.
  for (const char* before : {"printf '\\033[25;1H'", "printf 'prompt\\n'"}) {
    SCOPED_TRACE(before);
    Tmux tmux;
    // The pane's program is started by the tmux server, not by the run helper, so its clock is set
    // here: started on a Saturday morning and left running, since the test needs the line redrawn.
    // A sanitized build is let start behind the preloaded clock, as the run helper lets it.
    const std::string pidFile = testing::TempDir() + "dayclock-tmux-" + std::to_string(getpid());
    const std::string command = std::string(before) + "; echo $$ >" + pidFile + "; exec " +
                                test_support::ClockCommandPrefix("@2026-12-26 10:11:12") +
                                test_support::ProgramPath("dayclock") + " Hello /R";
    tmux.Run("new-session -d -x 80 -y 25 -s clock \"" + command + "\"");
    const auto pane = [&tmux] { return tmux.Run("capture-pane -p -t clock"); };
    for (int i = 0; i < 2000 && pane().find(" - ") == std::string::npos; ++i) usleep(5000);
    ASSERT_NE(pane().find("Hello "), std::string::npos) << pane();
    tmux.Run("resize-window -t clock -x 30 -y 10");
    // Many passes after the resize: each redraw of a line whose row the renderer misjudged leaves
    // one more copy behind.
    std::string seen;
    for (int passes = 0, i = 0; passes < 40 && i < 4000; ++i) {
      const std::string now = pane();
      if (now != seen) ++passes;
      seen = now;
    }
    const std::string history = tmux.Run("capture-pane -p -S - -t clock");
    EXPECT_EQ(CountOf(history, "Hello "), 1) << history;
    EXPECT_TRUE(std::regex_search(history, std::regex("Hello +\\d+:\\d\\d:\\d\\d:\\d\\d [ap]m - Saturda\ny ")))
        << history;
    tmux.Run("send-keys -t clock q");
    for (int i = 0; i < 2000 && tmux.Run("list-sessions").find("clock") != std::string::npos; ++i) usleep(5000);
    std::ifstream pidText(pidFile);
    if (int pid = 0; pidText >> pid) test_support::RemoveClockLeftovers(pid);
    std::remove(pidFile.c_str());
  }
}

// Every signal that ends the program, from the keyboard (Ctrl-C, Ctrl-\\) or sent, puts the terminal
// back first: its mode, a visible cursor and the normal attribute.
TEST(DayclockTerminal, FatalSignalsLeaveTheCursorVisibleAndTheAttributeNormal) {
  const struct {
    int number;
    const char* key;  // typed, or else the signal is sent
  } cases[] = {{SIGINT, "\x03"}, {SIGQUIT, "\x1c"}, {SIGUSR1, nullptr}, {SIGUSR2, nullptr}, {SIGALRM, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.number));
    PtySession session;
    PtyOptions options;
    options.arguments = {"/R"};
    options.frozenClock = kRunningClock;
    ASSERT_TRUE(session.Start("dayclock", options));
    ASSERT_TRUE(session.WaitForText("m - ", 10000));
    EXPECT_FALSE(session.CursorVisible());
    EXPECT_FALSE(session.LineModeIsCanonical());
    if (c.key != nullptr)
      session.SendKeys(c.key);
    else
      session.SendSignal(c.number);
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.Signal(), c.number);
    EXPECT_TRUE(session.CursorVisible());
    EXPECT_TRUE(session.LineModeIsCanonical());
    const std::string output = session.RawOutput();
    EXPECT_EQ(output.substr(output.size() - 10), "\x1b[?25h\x1b[0m");
  }
}

TEST(DayclockTerminal, SigtermPutsTheTerminalModeBack) {
  const std::string pidFile = ::testing::TempDir() + "/dayclock_pid." + std::to_string(getpid());
  std::remove(pidFile.c_str());
  PtySession session;
  PtyOptions options;
  options.arguments = {"-c", "\"$0\" /R & echo $! >\"$1\"; wait $!; echo \"status $?\"; stty -a",
                       test_support::ProgramPath("dayclock"), pidFile};
  options.frozenClock = kRunningClock;
  ASSERT_TRUE(session.Start("/bin/sh", options));
  // Sent once the line is drawn, when the program has its terminal in its own mode.
  int pid = 0;
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        std::ifstream text(pidFile);
        return session.Row(25).find("Saturday May 8th, 2004") != std::string::npos && static_cast<bool>(text >> pid);
      },
      10000))
      << session.ScreenText();
  std::remove(pidFile.c_str());
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_TRUE(session.CursorVisible());
  const std::string screen = session.ScreenText();
  EXPECT_NE(screen.find("status 143"), std::string::npos) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("(^|[ \n])icanon([ \n]|$)"))) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("(^|[ \n])echo([ \n]|$)"))) << screen;
  EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
}

// A clock before 1980 (a machine without a clock battery starts in 1970) or after 2099 is reported,
// with nothing of the line written, instead of being shown as another date; the years at either end
// of what the suite holds are shown.
// Under a time zone that counts leap seconds the clock can read 23:59:60; the DOS clock has no 60th
// second, so it reads as the 59th, never as the start of the day.
TEST(DayclockRun, LeapSecondReadsAsTheFiftyNinth) {
  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) GTEST_SKIP() << "no time zone with leap seconds here";
  RunOptions options = AtNineOFive({"/N"});
  options.frozenClock = "2016-12-31 23:59:60.505";
  options.environment = {{"TZ", "right/UTC"}};
  const auto result = RunProgram("dayclock", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "11:59:59:50 pm - Saturday December 31st, 2016\r\n");
  EXPECT_EQ(result.transcript, "");
}

TEST(DayclockRun, ClockOutsideTheYearsItHoldsIsReportedNotShown) {
  const struct {
    const char* clock;
    int exitCode;
    std::string line;        // on standard output
    std::string transcript;  // on the console
  } cases[] = {
      {"1970-01-01 00:00:10.000", 3, "", "Error: Clock date out of range - 01/01/1970\n"},
      {"2100-03-01 12:00:00.000", 3, "", "Error: Clock date out of range - 01/03/2100\n"},
      {"1980-01-01 00:00:10.000", 0, "Now: Tuesday January 1st, 1980\r\n", ""},
      {"2099-12-31 23:59:59.000", 0, "Now: Thursday December 31st, 2099\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    RunOptions options = AtNineOFive({"Now:", "/D"});
    options.frozenClock = c.clock;
    const auto result = RunProgram("dayclock", options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, c.line);
    EXPECT_EQ(result.transcript, c.transcript);
  }
}

}  // namespace
