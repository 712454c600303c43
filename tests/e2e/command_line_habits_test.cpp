// The two arguments a Linux user types to any program: --help writes the program's instructions to
// standard output as plain lines and ends with exit code 0, --version writes the program's name and
// the suite's version as a line of standard output. Only as the only argument: with others beside
// them the words are the program's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

using test_support::PtyOptions;
using test_support::PtySession;
using test_support::RunProgram;
using test_support::WithArguments;

const struct {
  std::string program;
  std::vector<std::string> instructions;  // the program's own arguments that show its instructions
} kPrograms[] = {
    {"dayclock", {"?"}}, {"timegate", {}}, {"chapdir", {}}, {"vidkind", {}},
    {"revlines", {}},    {"flagmod", {}},  {"exitset", {}}, {"ebctext", {}},
};

// Lines of standard output end in CR LF.
std::string WithCrLf(const std::string& lines) {
  std::string ended;
  for (char c : lines) {
    if (c == '\n') ended += '\r';
    ended += c;
  }
  return ended;
}

// What a program wrote to the terminal, less the carriage return the terminal's line discipline puts
// before each line feed.
std::string Written(const std::string& received) {
  std::string written = received;
  for (size_t at; (at = written.find("\r\r\n")) != std::string::npos;) written.erase(at, 1);
  return written;
}

class CommandLineHelp : public test_support::TemporaryTree {};

// The instructions are what the program's own arguments show on the screen, as lines a pager or a
// file can take: the same bytes on a pipe, in a file and on the terminal, where not one escape
// sequence is sent and nothing is drawn when standard output goes elsewhere.
TEST_F(CommandLineHelp, WritesTheInstructionsToStandardOutputAsPlainLines) {
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p.program);
    const auto own = RunProgram(p.program, WithArguments(p.instructions));
    ASSERT_NE(own.transcript.find("sage: "), std::string::npos) << own.transcript;
    const auto help = RunProgram(p.program, WithArguments({"--help"}));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.standardOutput, WithCrLf(own.transcript));
    EXPECT_EQ(help.transcript, "");

    PtyOptions ownOptions;
    ownOptions.arguments = p.instructions;
    PtySession ownSession;
    ASSERT_TRUE(ownSession.Start(p.program, ownOptions));
    ASSERT_TRUE(ownSession.WaitForExit(10000));
    PtyOptions helpOptions;
    helpOptions.arguments = {"--help"};
    PtySession onTerminal;
    ASSERT_TRUE(onTerminal.Start(p.program, helpOptions));
    ASSERT_TRUE(onTerminal.WaitForExit(10000));
    EXPECT_EQ(onTerminal.ExitCode(), 0);
    EXPECT_EQ(onTerminal.RawOutput().find('\x1b'), std::string::npos) << onTerminal.RawOutput();
    EXPECT_EQ(onTerminal.ScreenText(), ownSession.ScreenText());
    EXPECT_TRUE(onTerminal.LineModeIsCanonical());

    helpOptions.standardOutputPath = root + "/" + p.program + ".txt";
    PtySession toFile;
    ASSERT_TRUE(toFile.Start(p.program, helpOptions));
    ASSERT_TRUE(toFile.WaitForExit(10000));
    EXPECT_EQ(toFile.ExitCode(), 0);
    EXPECT_EQ(toFile.RawOutput(), "");
    std::ifstream in(helpOptions.standardOutputPath, std::ios::binary);
    std::ostringstream file;
    file << in.rdbuf();
    // vidkind's instructions end with the type it detected, the terminal's in both of these.
    EXPECT_EQ(file.str(), Written(onTerminal.RawOutput()));
    if (p.program != "vidkind") {
      EXPECT_EQ(file.str(), help.standardOutput);
    }

    // Instructions that standard output cannot take are a write failure, told on the console.
    test_support::RunOptions full = WithArguments({"--help"});
    full.standardOutputPath = "/dev/full";
    const auto failed = RunProgram(p.program, full);
    EXPECT_EQ(failed.exitCode, 101);
    EXPECT_EQ(failed.standardOutput, "");
    EXPECT_EQ(failed.transcript, "Runtime error 101\n");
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
