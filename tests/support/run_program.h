#pragma once

// Runs one of the suite's programs as a child process with its standard
// streams captured, for the end-to-end tests.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct RunResult {
  int exitCode;  // -1 when the program was ended by a signal.
  int signal;    // 0 when the program exited normally.
  std::string standardOutput;
  std::string transcript;  // Everything written to standard error: the console with no terminal.
};

struct RunOptions {
  std::vector<std::string> arguments;
  std::string workingDirectory;  // Empty: the test's own.
  // Added to, or overriding, the test's environment. NO_COLOR, COLORTERM, TERM (which a
  // terminal session sets), TERMINFO and TERMINFO_DIRS are removed from the inherited environment,
  // and HOME is /nonexistent, so that only a test sets them.
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> unsetEnvironment;
  std::optional<std::string> standardInput;  // nullopt: /dev/null.
  std::string standardOutputPath;            // Empty: captured through a pipe; else opened (created) for fd 1.
  bool closedStandardOutput = false;         // fd 1 is a pipe whose read end is already closed.
  // fd 1 is a pipe of one page, left non-blocking as a careless parent leaves it, and read slowly, a
  // page at a time with a pause between, so that the program's writes find it full.
  bool slowNonBlockingStandardOutput = false;
  // Local time the program's clock shows, "YYYY-MM-DD hh:mm:ss.fff", frozen there.
  // A value starting with '@' starts the clock at that time and lets it run.
  // Done with libfaketime preloaded (LD_PRELOAD, FAKETIME) and
  // FAKETIME_DONT_FAKE_MONOTONIC=1, so the program itself is the process run.
  std::optional<std::string> frozenClock;
  int timeoutMilliseconds = 20000;
};

// Runs the program in a new session, so it has no controlling terminal and its
// console is standard error. A program name without '/' is taken from the
// build directory. A timeout kills the program's process group and adds a test
// failure; a program that cannot be started adds a test failure and gives exit
// code 127.
RunResult RunProgram(const std::string& program, const RunOptions& options);

// The options of a run that gives only the program's arguments.
inline RunOptions WithArguments(std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  return options;
}

// Why a test cannot hand files to the ordinary user 65534 and run programs as that user (with
// setpriv, which only root may), or "" when it can.
std::string WhyNoOrdinaryUser();

// The path RunProgram and PtySession execute for a program name: in the build directory, or in the
// directory DOSUTILS_PROGRAM_DIR names (the Windows programs' launchers, for the runs under Wine).
std::string ProgramPath(const std::string& program);

// A program ready to be executed in a child process; shared by RunProgram and PtySession.
struct PreparedProgram {
  std::string path;
  std::vector<std::string> arguments;  // argv, the path first.
  // The test's environment less NO_COLOR, COLORTERM, TERMINFO, TERMINFO_DIRS and the names unset,
  // HOME at /nonexistent, plus
  // the overrides and the faked clock when one is given.
  std::vector<std::string> environment;
  // argv and envp for execve, made by PrepareForFork.
  std::vector<char*> argumentPointers;
  std::vector<char*> environmentPointers;
};

PreparedProgram PrepareProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::pair<std::string, std::string>>& environment,
                               const std::vector<std::string>& unsetEnvironment,
                               const std::optional<std::string>& frozenClock);

// The words that start a shell command line's program on a clock given as RunOptions::frozenClock
// takes it, for a program that another program starts (a tmux server, script, a shell in the
// background): "env LD_PRELOAD=... FAKETIME=... ", the clock quoted for the shell.
std::string ClockCommandPrefix(const std::string& clock);

// Removes what libfaketime, preloaded for a frozen clock, left in /dev/shm for the process: the
// programs end without running its destructor, and a later process of the same id would then fail to
// start its clock.
void RemoveClockLeftovers(int processId);

// Makes the pointer lists execve takes, in the parent just before the fork: a child forked from a
// test with threads running must not allocate, since another thread may hold the allocator's lock.
void PrepareForFork(PreparedProgram& program);

// In a forked child: restores default signal handling, puts each of streams
// that is not -1 on fd 0, 1 and 2, changes to the directory when one is given,
// and executes the program. On failure it writes errno to errorPipe and exits with 127.
[[noreturn]] void ExecuteInChild(PreparedProgram& program, const std::array<int, 3>& streams,
                                 const std::string& workingDirectory, int errorPipe);

}  // namespace test_support
