// Signals the programs meet under scripts: one the program was started with ignored stays ignored.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

TEST(Signals, HangupIgnoredByTheCallerStaysIgnored) {
  // As under nohup: the hang-up does not end the refresh loop; SIGTERM still does.
  test_support::RunOptions options;
  // drawn waits until the program writes a pass into the emptied file: it is in its loop then, and a
  // signal sent before has been taken.
  options.arguments = {
      "-c",
      "exec 2>/dev/null; d=$(mktemp -d); mkfifo \"$d/keys\"; exec 3<>\"$d/keys\"; "
      "trap '' HUP; \"$0\" /R <&3 >\"$d/line\" 2>&1 & pid=$!; "
      "drawn() { : >\"$d/line\"; i=0; "
      "while [ ! -s \"$d/line\" ] && kill -0 $pid && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; }; "
      "drawn; kill -HUP $pid; drawn; drawn; "
      "if kill -0 $pid 2>/dev/null; then echo alive; else echo ended; fi; "
      "kill -TERM $pid; wait $pid; echo status $?; rm -r \"$d\"",
      test_support::ProgramPath("dayclock")};
  options.frozenClock = "@2004-05-08 09:05:03.075";
  options.timeoutMilliseconds = 60000;
  const auto result = test_support::RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "alive\nstatus 143\n");
  EXPECT_EQ(result.transcript, "");
}

}  // namespace
