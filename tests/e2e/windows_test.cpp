// The Windows programs as processes under Wine, where Windows differs from Linux: run by
// scripts/test-windows.sh, skipped in the Linux runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/pty_screen.h"
#include "support/repeated.h"
#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::Lines;
using test_support::PtyOptions;
using test_support::PtySession;
using test_support::Repeated;
using test_support::RunOptions;
using test_support::RunProgram;

// Wine's drive Z: is the Linux root, and the drive of every test's directory.
std::string OnDriveZ(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

class WindowsRun : public test_support::TemporaryTree {
 protected:
  void SetUp() override {
    const char* system = std::getenv("DOSUTILS_PROGRAM_SYSTEM");
    if (system == nullptr || std::string(system) != "windows")
      GTEST_SKIP() << "the Windows programs run under Wine only from scripts/test-windows.sh";
    TemporaryTree::SetUp();
  }
  test_support::RunResult Run(const std::string& program, std::vector<std::string> arguments, RunOptions options = {}) {
    options.arguments = std::move(arguments);
    options.workingDirectory = root;
    return RunProgram(program, options);
  }
  // The first line of a transcript: a report's error line.
  static std::string FirstLine(const std::string& transcript) { return transcript.substr(0, transcript.find('\n')); }
};

TEST_F(WindowsRun, DriveLettersAreTheSystemsDrives) {
  WriteFile("Sub/Notes.Txt", "A\r\nB\r\n");
  const struct {
    std::string name;
    int exitCode;
    std::string firstLine;  // of the transcript; empty: none, and the file typed
  } cases[] = {
      {"SUB\\NOTES.TXT", 0, ""},
      {"sub/notes.txt", 0, ""},
      {"Z:sub\\notes.txt", 0, ""},
      {OnDriveZ(root + "/SUB/NOTES.TXT"), 0, ""},
      // C: is a drive of its own, not the root of the current one.
      {"C:sub\\notes.txt", 1, "Error: Path not found - C:sub\\notes.txt"},
      {"Q:NOTES.TXT", 1, "Error: Invalid drive number - Q:NOTES.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Run("revlines", {c.name});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, c.exitCode == 0 ? "\r\n\r\nB\r\nA" : "");
    EXPECT_EQ(FirstLine(result.transcript), c.firstLine);
  }
}

TEST_F(WindowsRun, ChapdirWritesTheCurrentDirectoryAsWindowsNamesIt) {
  std::string defaults(1532, '\0');
  for (size_t i = 0; i < defaults.size(); ++i) defaults[i] = static_cast<char>('A' + i % 26);
  WriteFile("Ventura/DEF_VP.INF", defaults);
  WriteFile("Ventura/VP.INF", std::string(4000, 'o'));
  fs::create_directories(root + "/work");
  RunOptions options;
  options.arguments = {OnDriveZ(root + "/ventura/")};
  options.workingDirectory = root + "/work";
  const auto result = RunProgram("chapdir", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  const std::string written = Contents("Ventura/VP.INF");
  ASSERT_EQ(written.size(), 1532u);
  std::string chapters = OnDriveZ(root + "/work/") + "*.CHP";
  chapters.resize(64, '\0');
  EXPECT_EQ(written.substr(316, 64), chapters);
  // The old file was replaced whole, and nothing was left beside it.
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "VP.INF"}));
}

TEST_F(WindowsRun, FlagmodWalksWithWindowsSeparatorsAndKeepsReadOnly) {
  WriteFile("A.TXT", "x");
  WriteFile("SUB/NOTE.TXT", "x");
  WriteFile("SUB/DEEP/X.BIN", "x");
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {{"*.*", "/S", "+R"}, {"r____a A.TXT", "r____a SUB\\DEEP\\X.BIN", "r____a SUB\\NOTE.TXT"}},
      // What the first walk stored is what the next one reads.
      {{"SUB\\*.*", "/S", "/D"}, {"____d_ SUB\\DEEP", "r____a SUB\\DEEP\\X.BIN", "r____a SUB\\NOTE.TXT"}},
      {{"*.TXT", "-R"}, {"_____a A.TXT"}},
      {{"*.*", "/S"}, {"_____a A.TXT", "r____a SUB\\DEEP\\X.BIN", "r____a SUB\\NOTE.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = Run("flagmod", c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines(c.lines));
  }
}

TEST_F(WindowsRun, ClosedPipeEndsItQuietlyWithAWriteFailure) {
  // No signal tells a Windows program that its reader went away: the failed write does, and the
  // program ends without a report on the console, which the reader's output may be sharing.
  WriteFile("notes.txt", std::string(200000, 'x') + "\r\nlast");
  RunOptions options;
  options.closedStandardOutput = true;
  const auto result = Run("revlines", {"notes.txt"}, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
}

TEST_F(WindowsRun, WordsOfTheCommandLineArriveAsGiven) {
  // Wine joins the words into one command line, quoting and escaping them as Windows programs expect;
  // the program splits it again. dayclock shows its message words, each followed by a space.
  const std::vector<std::vector<std::string>> cases = {
      {"plain", "two  spaces", "tab\there"},
      {"say \"hi\"", "\"", "\"\""},
      {"back\\slash", "ends\\", "\\\\", "\\\"", "a\\\\\"b"},
      {"", "after an empty word"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    std::vector<std::string> arguments = words;
    arguments.insert(arguments.end(), {"/T", "/D"});
    std::string line;
    for (const std::string& word : words) line += word + " ";
    const auto result = Run("dayclock", arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, line + "\r\n");
    EXPECT_EQ(result.transcript, "");
  }
}

}  // namespace

TEST_F(WindowsRun, ConsoleIsDrawnCellByCell) {
  // On a terminal, Wine gives the program a console of the terminal's size, drawn from the top left
  // and with its cursor there: the instructions, drawn from the cursor's row up, scroll the console
  // until they stand at its top.
  PtySession session;
  PtyOptions options;
  options.oldText = "\x1b[H";
  ASSERT_TRUE(session.Start("exitset", options));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 1);
  EXPECT_EQ(session.Row(1), "        ╓" + Repeated("─", 62) + "╖");
  EXPECT_EQ(session.Row(2), "        ║ Exitset (v1.3 1/12/92) Copyright (c) 1992 Pelko Software Ltd ║");
  EXPECT_EQ(session.Row(3), "        ╙" + Repeated("─", 62) + "╜");
  EXPECT_EQ(session.Row(5), "                              Usage: exitset n [!]");
  EXPECT_EQ(session.Row(8), "! - Display general program and Pelko information.");
  EXPECT_TRUE(session.CursorVisible());
}

TEST_F(WindowsRun, ConsoleKeyEndsTheRedrawnClock) {
  // The clock is redrawn in place, the cursor hidden, until a key event reaches the console; a
  // character that code page 437 has no code for is a key too (it reads as '?').
  for (const std::string key : {"q", "\u20ac"}) {
    SCOPED_TRACE(key);
    PtySession session;
    PtyOptions options;
    options.oldText = "\x1b[H";
    options.arguments = {"/R"};
    ASSERT_TRUE(session.Start("dayclock", options));
    ASSERT_TRUE(session.WaitForText(" - ", 10000));
    EXPECT_FALSE(session.CursorVisible());
    session.Pump(300);
    EXPECT_FALSE(session.Exited());
    session.SendKeys(key);
    // Wine's console host may take ten seconds over the first key: it asks for the desktop, and with
    // it the RPC service, which under load can fail to start within its ten seconds.
    ASSERT_TRUE(session.WaitForExit(30000));
    EXPECT_EQ(session.ExitCode(), 0);
    EXPECT_TRUE(session.CursorVisible());
  }
}

// The rows of the terminal from the first to the last that is not blank.
std::vector<std::string> ShownRows(const PtySession& session, int rows) {
  std::vector<std::string> shown;
  for (int row = 1; row <= rows; ++row) shown.push_back(session.Row(row));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

TEST_F(WindowsRun, FullConsoleScrollsWithinItsWindow) {
  // A console whose buffer is full scrolls its window's rows up: nothing is drawn over the last row.
  std::string forty;
  for (int line = 1; line <= 40; ++line) forty += "line " + std::to_string(line) + (line < 40 ? "\r\n" : "");
  WriteFile("forty.txt", forty);
  const auto help = Run("flagmod", {"/x"});
  ASSERT_EQ(help.exitCode, 1);
  std::vector<std::string> helpRows;
  for (size_t at = 0; at < help.transcript.size();) {
    const size_t end = help.transcript.find('\n', at);
    helpRows.push_back(help.transcript.substr(at, end - at));
    at = end == std::string::npos ? help.transcript.size() : end + 1;
  }
  std::vector<std::string> reversed;
  for (int line = 40; line >= 1; --line) reversed.push_back("line " + std::to_string(line));
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> lastRows;
  } cases[] = {
      {"filled by the program", {"revlines", "forty.txt"}, 0, reversed},
      {"full before it starts", {"/fill", "60", "flagmod", "/x"}, 1, helpRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session;
    PtyOptions options;
    options.oldText = "\x1b[H";
    options.arguments = c.arguments;
    options.workingDirectory = root;
    ASSERT_TRUE(session.Start("console_driver", options));
    ASSERT_TRUE(session.WaitForExit(20000));
    EXPECT_EQ(session.ExitCode(), c.exitCode);
    // The screen's last rows are the last rows drawn, as many as fit above the cursor's row.
    std::vector<std::string> shown = ShownRows(session, 25);
    const size_t count = std::min(shown.size(), c.lastRows.size());
    ASSERT_GE(count, 15u) << session.ScreenText();
    shown.erase(shown.begin(), shown.end() - static_cast<long>(count));
    EXPECT_EQ(shown, std::vector<std::string>(c.lastRows.end() - static_cast<long>(count), c.lastRows.end()))
        << session.ScreenText();
  }
}

TEST_F(WindowsRun, KeyTypedAheadEndsTheClockBeforeItsFirstLine) {
  // The Enter that ran the command leaves its key-up in the console's input, ahead of the key typed:
  // the clock finds that key waiting and draws nothing.
  PtySession session;
  PtyOptions options;
  options.oldText = "\x1b[H";
  options.arguments = {"/ahead", "dayclock", "Z", "/R"};
  ASSERT_TRUE(session.Start("console_driver", options));
  ASSERT_TRUE(session.WaitForExit(20000));
  EXPECT_EQ(session.ExitCode(), 0);
  EXPECT_EQ(ShownRows(session, 25), std::vector<std::string>{}) << session.ScreenText();
  EXPECT_TRUE(session.CursorVisible());
}

TEST_F(WindowsRun, CtrlCPutsTheConsoleBack) {
  // Ctrl-C ends the redrawn clock as Windows ends a program on it, but with the cursor shown again.
  PtySession session;
  PtyOptions options;
  options.oldText = "\x1b[H";
  options.arguments = {"/R"};
  ASSERT_TRUE(session.Start("dayclock", options));
  ASSERT_TRUE(session.WaitForText(" - ", 10000));
  EXPECT_TRUE(session.WaitUntil([&] { return !session.CursorVisible(); }, 10000));
  session.SendKeys("\x03");
  ASSERT_TRUE(session.WaitForExit(30000));
  EXPECT_EQ(session.ExitCode(), 0x3A);  // STATUS_CONTROL_C_EXIT, as Wine gives Linux its low byte
  EXPECT_TRUE(session.CursorVisible());
}

class WindowsVpInf : public WindowsRun {
 protected:
  void SetUp() override {
    WindowsRun::SetUp();
    if (IsSkipped()) return;
    WriteFile("Ventura/DEF_VP.INF", std::string(1532, 'd'));
    WriteFile("Ventura/VP.INF", std::string(1532, 'o'));
  }
  // The attribute letters flagmod lists for the Ventura folder's VP.INF.
  std::string VpInfAttributes() {
    const auto listed = Run("flagmod", {"Ventura\\VP.INF"});
    EXPECT_EQ(listed.exitCode, 0);
    return listed.transcript.substr(0, 6);
  }
};

TEST_F(WindowsVpInf, ReplacedVpInfKeepsItsHiddenAndSystemBits) {
  ASSERT_EQ(Run("flagmod", {"Ventura\\VP.INF", "+H", "+S"}).exitCode, 0);
  ASSERT_EQ(VpInfAttributes(), "_hs__a");
  const auto result = Run("chapdir", {"Ventura\\"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  EXPECT_EQ(Contents("Ventura/VP.INF").size(), 1532u);
  EXPECT_EQ(VpInfAttributes(), "_hs__a");
}

TEST_F(WindowsVpInf, EmptyPathReplacesVpInfOfTheCurrentFolderAgain) {
  // The second run replaces the VP.INF that the first one made, named without a folder.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    RunOptions options;
    options.arguments = {""};
    options.workingDirectory = root + "/Ventura";
    const auto result = RunProgram("chapdir", options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
  }
  EXPECT_EQ(Contents("Ventura/VP.INF").substr(316, 2), "Z:");
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "VP.INF"}));
}

TEST_F(WindowsVpInf, ReadOnlyVpInfIsRefusedToAUserWhoMayWriteIt) {
  // Under Wine the tests run as root, whom the file system lets write a read-only file.
  ASSERT_EQ(Run("flagmod", {"Ventura\\VP.INF", "+R"}).exitCode, 0);
  const auto result = Run("chapdir", {"Ventura\\"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(FirstLine(result.transcript), "Error: File access denied - Ventura\\vp.inf");
  EXPECT_EQ(Contents("Ventura/VP.INF"), std::string(1532, 'o'));
}

TEST_F(WindowsRun, PathEndingInAQuoteIsReportedAsSuch) {
  // "Desktop Work\" reaches the program as Desktop Work" (a backslash before a quote escapes it).
  WriteFile("Desktop Work/DEF_VP.INF", std::string(1532, 'd'));
  const auto result = Run("chapdir", {"Desktop Work\""});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(FirstLine(result.transcript),
            "Error: Path not found (it ends in a quote: end it with \\\\) - Desktop Work\"");
  // Written as the message says, it reaches the program whole.
  const auto written = Run("chapdir", {"Desktop Work\\"});
  EXPECT_EQ(written.exitCode, 0);
  EXPECT_EQ(written.transcript, "");
}

TEST_F(WindowsRun, SetThatIsNotKeptIsAFailure) {
  // Wine takes these changes without an error and keeps none of them.
  WriteFile("SUB/NOTE.TXT", "x");
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{"Z:\\proc\\version", "+H"}, "5 couldnt set attributes"},
      {{"SUB", "+R", "/D"}, "5 couldnt set attributes"},
      {{"SUB\\NOTE.TXT", "-A"}, "5 couldnt set attributes"},
      {{"SUB\\NOTE.TXT", "+H"}, "_h___a SUB\\NOTE.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = Run("flagmod", c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines({c.line}));
  }
}

TEST_F(WindowsRun, PathsLongerThanTheApisLimitWork) {
  const std::string deep = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(80, 'c');
  std::string listed = std::string(100, 'A') + "\\" + std::string(100, 'B') + "\\" + std::string(80, 'C');
  std::string typed = listed;
  std::transform(typed.begin(), typed.end(), typed.begin(), [](char c) { return c == '\\' ? c : c | 0x20; });
  WriteFile(deep + "/NOTES.TXT", "A\r\nB");
  WriteFile(deep + "/DEF_VP.INF", std::string(1532, 'd'));
  ASSERT_GT(OnDriveZ(root + "/" + deep + "/NOTES.TXT").size(), 300u);
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string standardOutput;
    std::string transcript;  // its lines joined: a long name wraps at the screen's edge
  } cases[] = {
      {"revlines", {typed + "\\NOTES.TXT"}, "\r\nB\r\nA", ""},
      {"revlines", {OnDriveZ(root + "/" + deep + "/NOTES.TXT")}, "\r\nB\r\nA", ""},
      {"flagmod", {typed + "\\NOTES.TXT", "+R"}, "", "r____a " + listed + "\\NOTES.TXT"},
      {"flagmod", {typed + "\\*.*", "/S"}, "", "_____a " + listed + "\\DEF_VP.INFr____a " + listed + "\\NOTES.TXT"},
      {"chapdir", {typed + "\\"}, "", ""},
      {"chapdir", {typed + "\\"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.arguments));
    const auto result = Run(c.program, c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    std::string joined = result.transcript;
    std::erase(joined, '\n');
    EXPECT_EQ(joined, c.transcript);
  }
  EXPECT_EQ(Contents(deep + "/vp.inf").size(), 1532u);
  EXPECT_EQ(Names(deep), (std::vector<std::string>{"DEF_VP.INF", "NOTES.TXT", "vp.inf"}));
}

TEST_F(WindowsRun, EveryProgramCarriesAVersionResource) {
  // As Explorer's Properties read it: product name, version, and what the program does.
  const std::pair<std::string, std::string> programs[] = {
      {"dayclock", "Show the time and date after an optional message"},
      {"timegate", "Test whether a time, date or day has been reached"},
      {"chapdir", "Make the current directory the work directory of VP.INF"},
      {"vidkind", "Report the display type as the exit code"},
      {"revlines", "Type a file to standard output, last line first"},
      {"flagmod", "Set or clear DOS file attributes over file trees"},
      {"exitset", "End with the exit code given"},
      {"ebctext", "Type an EBCDIC word-processor document as text"},
  };
  for (const auto& [program, description] : programs) {
    SCOPED_TRACE(program);
    const auto result = Run("console_driver", {"/version", program + ".exe"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.transcript, "");
    const std::vector<std::string> lines = [&] {
      std::vector<std::string> split;
      for (size_t at = 0; at < result.standardOutput.size();) {
        const size_t end = result.standardOutput.find("\r\n", at);
        if (end == std::string::npos) break;
        split.push_back(result.standardOutput.substr(at, end - at));
        at = end + 2;
      }
      return split;
    }();
    ASSERT_EQ(lines.size(), 3u) << result.standardOutput;
    EXPECT_EQ(lines[0], "dosutils");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << lines[1];
    EXPECT_EQ(lines[2], description);
  }
}
