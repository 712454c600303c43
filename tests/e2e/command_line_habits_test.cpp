// The two arguments a Linux user types to any program: --help shows the program's instructions and
// ends with exit code 0, --version writes the program's name and the suite's version as a line of
// standard output. Only as the only argument: with others beside them the words are the program's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using test_support::RunProgram;
using test_support::WithArguments;

const struct {
  std::string program;
  std::vector<std::string> instructions;  // the program's own arguments that show its instructions
} kPrograms[] = {
    {"dayclock", {"?"}}, {"timegate", {}}, {"chapdir", {}}, {"vidkind", {}},
    {"revlines", {}},    {"flagmod", {}},  {"exitset", {}}, {"ebctext", {}},
};

TEST(CommandLineHabits, HelpShowsTheInstructionsAndEndsWithZero) {
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p.program);
    const auto own = RunProgram(p.program, WithArguments(p.instructions));
    ASSERT_NE(own.transcript.find("sage: "), std::string::npos) << own.transcript;
    const auto help = RunProgram(p.program, WithArguments({"--help"}));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.standardOutput, "");
    EXPECT_EQ(help.transcript, own.transcript);
  }
}

TEST(CommandLineHabits, VersionIsOneLineOfStandardOutput) {
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p.program);
    const auto version = RunProgram(p.program, WithArguments({"--version"}));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.standardOutput, p.program + " (dosutils) 1.0.0\r\n");
    EXPECT_EQ(version.transcript, "");
  }
}

TEST(CommandLineHabits, BesideOtherArgumentsTheWordsAreTheProgramsOwn) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string transcript;
  } cases[] = {
      // exitset takes the first run of digits of its first argument: none in "--help" is 255.
      {{"--help", "3"}, 255, ""},
      {{"--version", "3"}, 255, ""},
      {{"--HELP"}, 255, ""},
      {{"-help"}, 255, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " (" + std::to_string(c.arguments.size()) + " arguments)");
    const auto result = RunProgram("exitset", WithArguments(c.arguments));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
  }
  const auto flagmod = RunProgram("flagmod", WithArguments({"--help", "/Q"}));
  EXPECT_EQ(flagmod.exitCode, 1);
  EXPECT_EQ(flagmod.standardOutput, "");
  EXPECT_EQ(flagmod.transcript.rfind("Error: Invalid parameter: --HELP\n", 0), 0u) << flagmod.transcript;
}

}  // namespace
