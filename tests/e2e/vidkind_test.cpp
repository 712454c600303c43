// vidkind as a process: the instructions and the type on a 256-colour terminal, the type without a
// terminal, the silent arguments and the general information screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_screen.h"
#include "support/repeated.h"
#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

using test_support::PtyOptions;
using test_support::PtySession;
using test_support::RunOptions;
using test_support::RunProgram;

using test_support::Repeated;

const std::vector<std::string> kInstructionRows = {
    "           ╓" + Repeated("─", 56) + "╖",
    "           ║ Vidkind (v1.3 1/12/92) (c) 1992 Pelko Software Limited ║",
    "           ╙" + Repeated("─", 56) + "╜",
    "                               Usage: vidkind [!]",
    "",
    "Determines the screen type in use and sets the error return code matching",
    "one of the following:",
    "                         0 - Monochrome or unknown",
    "                         1 - CGA",
    "                         2 - MCGA",
    "                         3 - EGA",
    "                         4 - EGA 64",
    "                         5 - EGA Monochrome",
    "                         6 - Reserved",
    "                         7 - Hercules Monochrome",
    "                         8 - AT&T 400 line",
    "                         9 - VGA",
    "                        10 - 3270 PC",
    "",
    "! - Display general program and Pelko information.",
    "Enter any parameter other than ! to remove these instructions.",
    "",
};

const std::string kGeneralInformationStart =
    "                            - GENERAL INFORMATION -\n\nThis program is one of many";

// Asked for with --help, the same instructions end with exit code 0 instead of the type.
TEST(VidkindTerminal, InstructionsEndWithTheTypeDetectedOnAVgaLikeTerminal) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
  } cases[] = {{{}, 9}, {{"--help"}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    PtySession session;
    PtyOptions options;
    options.arguments = c.arguments;
    options.environment = {{"TERM", "xterm-256color"}};
    ASSERT_TRUE(session.Start("vidkind", options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), c.exitCode);
    for (size_t i = 0; i < kInstructionRows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(session.Row(static_cast<int>(i) + 2), kInstructionRows[i]);
    }
    EXPECT_EQ(session.Row(24), "Type detected was 9");
    EXPECT_EQ(session.Row(25), "");
    EXPECT_EQ(session.CursorRow(), 25);
    EXPECT_EQ(session.CursorColumn(), 1);
    EXPECT_FALSE(session.AttributesAt(1, 24).bold);
  }
}

// The type follows the colour count of the terminal's description, or COLORTERM where it names
// direct colour; eight colours or more make a colour screen, on which highlighting does nothing.
TEST(VidkindTerminal, TypeAndHighlightingFollowTheColourCountOfTheTerminalDescription) {
  const struct {
    const char* term;
    const char* colourTerm;  // nullptr: not set
    int type;
    bool highlighted;
  } cases[] = {
      {"xterm", nullptr, 1, false},     {"xterm-16color", nullptr, 3, false}, {"xterm-mono", nullptr, 0, true},
      {"xterm", "truecolor", 9, false}, {"xterm", "24bit", 9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + (c.colourTerm != nullptr ? c.colourTerm : ""));
    PtySession session;
    PtyOptions options;
    options.environment = {{"TERM", c.term}};
    if (c.colourTerm != nullptr) options.environment.emplace_back("COLORTERM", c.colourTerm);
    ASSERT_TRUE(session.Start("vidkind", options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), c.type);
    EXPECT_EQ(session.Row(24), "Type detected was " + std::to_string(c.type));
    EXPECT_EQ(session.AttributesAt(1, 24).bold, c.highlighted);
    EXPECT_FALSE(session.AttributesAt(1, 7).bold);
  }
}

class VidkindDescription : public test_support::TemporaryTree {};

// The terminal description is outside input: anything but a regular file no larger than an entry
// can be (a link to an endless device, a FIFO that would block, a huge file) counts as no colours.
TEST_F(VidkindDescription, OnlyARegularFileOfAnEntrysSizeIsRead) {
  std::ifstream in("/lib/terminfo/x/xterm-256color", std::ios::binary);
  const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(entry.empty());
  std::filesystem::create_directories(root + "/zero/x");
  std::filesystem::create_symlink("/dev/zero", root + "/zero/x/xterm-256color");
  std::filesystem::create_directories(root + "/fifo/x");
  ASSERT_EQ(mkfifo((root + "/fifo/x/xterm-256color").c_str(), 0644), 0);
  WriteFile("huge/x/xterm-256color", entry + std::string(32 * 1024 + 1 - entry.size(), '\0'));
  WriteFile("listed/p/pelko-256", entry);
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> environment;
    int type;
  } cases[] = {
      {"endless device", {{"TERMINFO", root + "/zero"}}, 0},
      {"FIFO", {{"TERMINFO", root + "/fifo"}}, 0},
      {"larger than an entry", {{"TERMINFO", root + "/huge"}}, 0},
      {"in TERMINFO_DIRS", {{"TERM", "pelko-256"}, {"TERMINFO_DIRS", root + "/none:" + root + "/listed"}}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session;
    PtyOptions options;
    options.environment = c.environment;
    ASSERT_TRUE(session.Start("vidkind", options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), c.type);
    EXPECT_EQ(session.Row(24), "Type detected was " + std::to_string(c.type));
  }
}

// NO_COLOR asks for no colour when it is set and not empty, as its convention says: the terminal is
// then monochrome, type 0 with highlighting in bold; set but empty, it is the colour terminal it is.
TEST(VidkindTerminal, NoColorSetAndNotEmptyGivesTypeZeroHighlighted) {
  const struct {
    const char* value;
    int type;
  } cases[] = {{"1", 0}, {"no", 0}, {"", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "NO_COLOR=" << c.value);
    PtySession session;
    PtyOptions options;
    options.environment = {{"NO_COLOR", c.value}};
    ASSERT_TRUE(session.Start("vidkind", options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), c.type);
    EXPECT_EQ(session.Row(24), "Type detected was " + std::to_string(c.type));
    EXPECT_EQ(session.AttributesAt(1, 24).bold, c.type == 0);
    EXPECT_EQ(session.AttributesAt(19, 24).bold, c.type == 0);
    EXPECT_FALSE(session.AttributesAt(1, 7).bold);
  }
}

TEST(VidkindTerminal, AnyOtherArgumentIsSilent) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"x"}, {"/!"}, {"x", "!"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    PtySession session;
    PtyOptions options;
    options.arguments = arguments;
    ASSERT_TRUE(session.Start("vidkind", options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), 9);
    EXPECT_EQ(session.ScreenText(), std::string(24, '\n'));
  }
}

TEST(VidkindRun, WithoutATerminalTheTypeIsZero) {
  const auto result = RunProgram("vidkind", RunOptions{});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  std::string transcript;
  for (const std::string& row : kInstructionRows) transcript += row + "\n";
  EXPECT_EQ(result.transcript, transcript + "Type detected was 0\n");
}

TEST(VidkindRun, ArgumentsOtherThanTheExclamationMarkAreSilent) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"x"}, {"/!"}, {"x", "!"}, {""}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    RunOptions options;
    options.arguments = arguments;
    const auto result = RunProgram("vidkind", options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
  }
}

TEST(VidkindRun, ExclamationMarkShowsGeneralInformation) {
  RunOptions options;
  options.arguments = {"!"};
  const auto result = RunProgram("vidkind", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript.substr(0, kGeneralInformationStart.size()), kGeneralInformationStart);
  EXPECT_NE(result.transcript.find("\nentirely at your own risk.\n"), std::string::npos);
}

TEST(VidkindTerminal, ExclamationMarkShowsGeneralInformationWhateverTheAdapter) {
  PtySession session;
  PtyOptions options;
  options.arguments = {"!"};
  ASSERT_TRUE(session.Start("vidkind", options));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_EQ(session.Row(1), "                            - GENERAL INFORMATION -");
  EXPECT_EQ(session.Row(23), "entirely at your own risk.");
}

TEST(VidkindRun, WriteFailureOnTheConsoleIsTheExitCode) {
  RunOptions options;
  options.arguments = {"-c", "exec \"$0\" 2>/dev/full", test_support::ProgramPath("vidkind")};
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
}

}  // namespace
