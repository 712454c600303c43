// Tests of the end-to-end helpers themselves, with shell scripts standing in for the programs.

#include "support/pty_screen.h"
#include "support/run_program.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using test_support::PtyOptions;
using test_support::PtySession;
using test_support::RunOptions;
using test_support::RunProgram;

RunOptions Script(const std::string& script) {
  RunOptions options;
  options.arguments = {"-c", script};
  return options;
}

TEST(HarnessRun, KeepsExitCodeOutputAndTranscriptApart) {
  auto result = RunProgram("/bin/sh", Script("printf out; printf err >&2; exit 3"));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.standardOutput, "out");
  EXPECT_EQ(result.transcript, "err");

  result = RunProgram("/bin/sh", Script("kill -TERM $$"));
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.signal, SIGTERM);
}

// A test runner started with signals ignored (a script's background job ignores SIGINT and SIGQUIT,
// nohup SIGHUP) starts its programs with every signal at its default all the same.
TEST(HarnessRun, StartsProgramsWithSignalsAtTheirDefault) {
  for (int number : {SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(number, &ignore, &previous);
    const auto result = RunProgram("/bin/sh", Script("kill -" + std::to_string(number) + " $$; echo survived"));
    PtyOptions terminal;
    terminal.arguments = {"-c", "kill -" + std::to_string(number) + " $$; echo survived"};
    PtySession session;
    const bool started = session.Start("/bin/sh", terminal);
    sigaction(number, &previous, nullptr);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.signal, number);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    ASSERT_TRUE(started);
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.Signal(), number) << session.ScreenText();
  }
}

TEST(HarnessRun, PassesStandardInputWithoutDeadlock) {
  RunOptions options = Script("cat; cat >&2");
  // More than a pipe holds, so input and both outputs have to flow at the same time.
  options.standardInput = std::string(1 << 20, 'x');
  auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, *options.standardInput);
  EXPECT_EQ(result.transcript, "");

  result = RunProgram("/bin/sh", Script("cat"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
}

TEST(HarnessRun, SetsEnvironmentDirectoryAndNoTerminal) {
  setenv("NO_COLOR", "1", 1);
  RunOptions options = Script(
      "echo \"${NO_COLOR-none} ${HOME-none} $GREETING\"; pwd;"
      " if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo no tty; fi");
  options.environment = {{"GREETING", "hello"}};
  options.unsetEnvironment = {"HOME"};
  options.workingDirectory = "/";
  auto result = RunProgram("/bin/sh", options);
  unsetenv("NO_COLOR");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "none none hello\n/\nno tty\n");
  EXPECT_EQ(result.transcript, "");
}

// What the machine's user has set for terminals does not reach the programs: their terminal
// descriptions are the system's, and a test gives any other.
TEST(HarnessRun, LeavesTheMachinesTerminalSettingsOut) {
  const char* names[] = {"TERM", "TERMINFO", "TERMINFO_DIRS"};
  std::vector<std::optional<std::string>> kept;
  for (const char* name : names) {
    const char* value = getenv(name);
    kept.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    setenv(name, "/somewhere", 1);
  }
  const auto result =
      RunProgram("/bin/sh", Script("echo \"${TERM-none} ${TERMINFO-none} ${TERMINFO_DIRS-none} $HOME\""));
  for (size_t index = 0; index < kept.size(); ++index) {
    if (kept[index])
      setenv(names[index], kept[index]->c_str(), 1);
    else
      unsetenv(names[index]);
  }
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "none none none /nonexistent\n");
  EXPECT_EQ(result.transcript, "");
}

TEST(HarnessRun, ReportsFailedWritesAndClosedPipes) {
  RunOptions options = Script("echo x");
  options.standardOutputPath = "/dev/full";
  auto result = RunProgram("/bin/sh", options);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_NE(result.transcript, "");

  options.standardOutputPath.clear();
  options.closedStandardOutput = true;
  result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.signal, SIGPIPE);
}

TEST(HarnessRun, FrozenClockStandsStill) {
  RunOptions options = Script("date '+%F %T.%N'; sleep 0.05; date '+%T.%N'");
  options.frozenClock = "2004-05-08 09:05:03.075";
  auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "2004-05-08 09:05:03.075000000\n09:05:03.075000000\n");
  EXPECT_EQ(result.transcript, "");
}

// The names in /dev/shm.
std::set<std::string> SharedMemoryNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) names.insert(entry.path().filename());
  return names;
}

// Whether libfaketime's shared memory or semaphore of the process is in /dev/shm, and was not there
// before the run (another user's program of the same process id may have left its own).
bool ClockLeftoversOf(const std::string& processId, const std::set<std::string>& before) {
  for (const std::string& name : {"faketime_shm_" + processId, "sem.faketime_sem_" + processId}) {
    if (access(("/dev/shm/" + name).c_str(), F_OK) == 0 && before.count(name) == 0) return true;
  }
  return false;
}

TEST(HarnessRun, FrozenClockLeavesNothingInSharedMemory) {
  // The shell starts the clock and hands it to the program, which ends without taking it down.
  const std::string script = "echo $$; exec \"$0\" /T";
  RunOptions options = Script(script);
  options.arguments.push_back(test_support::ProgramPath("dayclock"));
  options.frozenClock = "2004-05-08 09:05:03.075";
  std::set<std::string> before = SharedMemoryNames();
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  const std::string processId = result.standardOutput.substr(0, result.standardOutput.find('\n'));
  EXPECT_EQ(result.standardOutput, processId + "\n 9:05:03:07 am\r\n");
  EXPECT_EQ(result.transcript, "");
  EXPECT_FALSE(ClockLeftoversOf(processId, before));

  PtyOptions terminal;
  terminal.arguments = {"-c", script, test_support::ProgramPath("dayclock")};
  terminal.frozenClock = options.frozenClock;
  PtySession session;
  before = SharedMemoryNames();
  ASSERT_TRUE(session.Start("/bin/sh", terminal));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_FALSE(ClockLeftoversOf(session.Row(24), before)) << session.ScreenText();
}

TEST(HarnessRun, KillsProgramPastItsTime) {
  RunOptions options = Script("sleep 10");
  options.timeoutMilliseconds = 200;
  test_support::RunResult result{};
  EXPECT_NONFATAL_FAILURE(result = RunProgram("/bin/sh", options), "did not finish");
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.signal, SIGKILL);
}

TEST(HarnessRun, ReportsAProgramThatCannotStart) {
  test_support::RunResult result{};
  EXPECT_NONFATAL_FAILURE(result = RunProgram("no-such-program", RunOptions{}), "cannot start");
  EXPECT_EQ(result.exitCode, 127);
}

TEST(HarnessPty, ScreenStartsAtTheBottomRow) {
  PtyOptions options;
  options.arguments = {"-c", "printf 'A\\r\\n\\033[1;7;34mB\\033[0m\\033[?25l'"};
  PtySession session;
  ASSERT_TRUE(session.Start("/bin/sh", options));
  ASSERT_TRUE(session.WaitForExit(5000)) << session.ScreenText();
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_EQ(session.ScreenText(), std::string(23, '\n') + "A\nB") << session.RawOutput();
  EXPECT_EQ(session.CharAt(1, 25), U'B');
  EXPECT_EQ(session.CursorColumn(), 2);
  EXPECT_EQ(session.CursorRow(), 25);
  EXPECT_FALSE(session.CursorVisible());

  auto plain = session.AttributesAt(1, 24);
  EXPECT_FALSE(plain.bold || plain.reverse);
  EXPECT_EQ(plain.foreground, -1);
  EXPECT_EQ(plain.background, -1);
  auto marked = session.AttributesAt(1, 25);
  EXPECT_TRUE(marked.bold);
  EXPECT_TRUE(marked.reverse);
  EXPECT_EQ(marked.foreground, 4);
  EXPECT_EQ(marked.background, -1);
}

TEST(HarnessPty, HasTheGivenSizeAndTerminalType) {
  PtyOptions options;
  options.columns = 100;
  options.rows = 30;
  options.arguments = {"-c", "echo $TERM; stty size; test -r /dev/tty && echo tty"};
  PtySession session;
  ASSERT_TRUE(session.Start("/bin/sh", options));
  ASSERT_TRUE(session.WaitForExit(5000)) << session.ScreenText();
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_EQ(session.Row(27), "xterm-256color");
  EXPECT_EQ(session.Row(28), "30 100");
  EXPECT_EQ(session.Row(29), "tty");
  EXPECT_EQ(session.CursorRow(), 30);
  EXPECT_EQ(session.CursorColumn(), 1);
}

TEST(HarnessPty, KeysReachTheProgram) {
  PtyOptions options;
  options.arguments = {"-c", "read x; echo got:$x; exit 4"};
  PtySession session;
  ASSERT_TRUE(session.Start("/bin/sh", options));
  session.SendKeys("hello\r");
  EXPECT_TRUE(session.WaitForText("got:hello", 5000)) << session.ScreenText();
  ASSERT_TRUE(session.WaitForExit(5000));
  EXPECT_EQ(session.ExitCode(), 4);
  EXPECT_EQ(session.Signal(), 0);
}

}  // namespace
