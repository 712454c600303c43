// The terminal already holds text when a program starts (a prompt, a "please wait ...\r", a screen of
// output with the cursor moved up): every row a program writes shows exactly what it wrote, blanks
// included, and the rows it never writes keep what they held.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_screen.h"
#include "support/repeated.h"
#include "support/temporary_tree.h"

namespace {

using test_support::PtyOptions;
using test_support::PtySession;
using test_support::Repeated;

class OldText : public test_support::TemporaryTree {};

TEST_F(OldText, RowsWrittenShowOnlyWhatTheProgramWrote) {
  WriteFile(".hidden", "");
  WriteFile("blanks.txt", "A\r\n        ");
  const std::string xRow = Repeated("X", 80);
  std::string screenOfX;
  for (int row = 1; row < 25; ++row) screenOfX += xRow + "\r\n";
  screenOfX += xRow + "\r";
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string oldText;
    int row;  // where the program's line lands
    std::string line;
    int exitCode;
  };
  const Case cases[] = {
      {"an unfinished line",
       "timegate",
       {"/D"},
       "Checking the time now, please wait ...\r",
       24,
       "TIMEGATE error return result = 0",
       0},
      // The shell's cursor is not in column 1: the line still starts there.
      {"a line without its end", "timegate", {"/D"}, "old text here", 24, "TIMEGATE error return result = 0", 0},
      // The cursor is ten rows up: the listing is written over rows of X, and the rows above stay.
      {"a screen of X", "flagmod", {"*", "/D"}, screenOfX + "\x1b[10A", 15, "_h___a .hidden", 0},
      // A row written as blanks shows blanks: revlines types the line end, then the blanks over the
      // row below it, then "A".
      {"blanks over X", "revlines", {"blanks.txt"}, screenOfX + "\x1b[10A", 16, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session;
    PtyOptions options;
    options.arguments = c.arguments;
    options.workingDirectory = root;
    options.oldText = c.oldText;
    ASSERT_TRUE(session.Start(c.program, options));
    ASSERT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), c.exitCode);
    EXPECT_EQ(session.Row(c.row), c.line) << session.ScreenText();
    if (c.row < 24) {
      EXPECT_EQ(session.Row(c.row - 1), xRow);
      EXPECT_EQ(session.Row(1), xRow);
    }
  }
}

}  // namespace
