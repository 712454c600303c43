// Signals the programs meet under scripts: one the program was started with ignored stays ignored.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

TEST(Signals, HangupIgnoredByTheCallerStaysIgnored) {
  // As under nohup: the hang-up does not end the refresh loop; SIGTERM still does.
  test_support::RunOptions options;
  options.arguments = {"-c",
                       "exec 2>/dev/null; d=$(mktemp -d); mkfifo \"$d/keys\"; exec 3<>\"$d/keys\"; rm -r \"$d\"; "
                       "trap '' HUP; \"$0\" /R <&3 >/dev/null 2>&1 & pid=$!; sleep 0.3; kill -HUP $pid; "
                       "sleep 0.3; if kill -0 $pid 2>/dev/null; then echo alive; else echo ended; fi; "
                       "kill -TERM $pid; wait $pid; echo status $?",
                       test_support::ProgramPath("dayclock")};
  const auto result = test_support::RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "alive\nstatus 143\n");
  EXPECT_EQ(result.transcript, "");
}

}  // namespace
