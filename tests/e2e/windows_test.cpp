// The Windows programs as processes under Wine, where Windows differs from Linux: run by
// scripts/test-windows.sh, skipped in the Linux runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

namespace {

// The rows of the terminal from the first to the last that is not blank.
std::vector<std::string> ShownRows(const PtySession& session, int rows) {
  std::vector<std::string> shown;
  for (int row = 1; row <= rows; ++row) shown.push_back(session.Row(row));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

}  // namespace

TEST_F(WindowsRun, FullConsoleScrollsUp) {
  // A console whose buffer is full scrolls its rows up: nothing is drawn over the last row.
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

namespace {

// The console's buffer as console_driver's /report gives it once the program has ended.
struct ConsoleReport {
  std::string attribute;  // of new text, hexadecimal
  int cursorColumn = -1, cursorRow = -1;
  std::vector<std::string> rows;        // each row's text
  std::vector<std::string> attributes;  // each row's attributes as runs, "1e*80"
};

ConsoleReport ReadReport(const std::string& text) {
  ConsoleReport report;
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  if (lines.empty()) return report;
  char attribute[8] = {};
  if (std::sscanf(lines[0].c_str(), "attribute %7s cursor %d %d", attribute, &report.cursorColumn, &report.cursorRow) !=
      3)
    return report;
  report.attribute = attribute;
  for (size_t line = 1; line < lines.size(); ++line) {
    const size_t tab = lines[line].find('\t');
    report.rows.push_back(lines[line].substr(0, tab));
    report.attributes.push_back(tab == std::string::npos ? "" : lines[line].substr(tab + 1));
  }
  return report;
}

// A program run by console_driver in a console that it prepared with options, on a terminal; the
// console as the program left it.
ConsoleReport RunInConsole(const std::string& root, std::vector<std::string> arguments, int exitCode) {
  PtySession session;
  PtyOptions options;
  options.oldText = "\x1b[H";
  const std::string report = root + "/console-report.txt";
  arguments.insert(arguments.begin(), {"/report", OnDriveZ(report)});
  options.arguments = arguments;
  options.workingDirectory = root;
  // A clock that runs from a Saturday morning, for the programs that show it or redraw it.
  options.frozenClock = "@2004-05-08 09:05:03.075";
  if (!session.Start("console_driver", options)) return {};
  EXPECT_TRUE(session.WaitForExit(30000));
  EXPECT_EQ(session.ExitCode(), exitCode) << session.ScreenText();
  std::ifstream file(report, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  fs::remove(report);
  return ReadReport(text);
}

}  // namespace

TEST_F(WindowsRun, ConsoleKeepsItsOwnColours) {
  // After `color 1e` the programs draw in the console's yellow on blue, the information screen's
  // clearing included, and leave new text in it.
  WriteFile("notes.txt", "first\r\nsecond\r\n");
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string shown;  // a row that the program drew
  } cases[] = {
      {{"exitset"}, 1, "                              Usage: exitset n [!]"},
      {{"/ahead", "exitset", "!"}, 0, "   Pelko Software"},
      {{"revlines", "notes.txt"}, 0, "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = {"/buffer", "60", "/colour", "1e", "/fill", "10"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ConsoleReport report = RunInConsole(root, arguments, c.exitCode);
    EXPECT_EQ(report.attribute, "1e");
    ASSERT_EQ(report.rows.size(), 60u);
    EXPECT_NE(std::find(report.rows.begin(), report.rows.end(), c.shown), report.rows.end());
    EXPECT_EQ(report.attributes, std::vector<std::string>(60, "1e*80"));
  }
}

TEST_F(WindowsRun, ScrollingKeepsTheConsolesHistory) {
  // A console whose 200-row buffer is full keeps every line that leaves its window, as `type` does:
  // the buffer moves up, its first row dropped, and holds the last 200 lines written, in order.
  std::string forty;
  for (int line = 1; line <= 40; ++line) forty += "line " + std::to_string(line) + (line < 40 ? "\r\n" : "");
  WriteFile("forty.txt", forty);
  std::vector<std::string> written;
  for (int line = 1; line <= 200; ++line) written.push_back("old line " + std::to_string(line));
  for (int line = 40; line >= 1; --line) written.push_back("line " + std::to_string(line));
  const ConsoleReport report = RunInConsole(root, {"/buffer", "200", "/fill", "200", "revlines", "forty.txt"}, 0);
  ASSERT_EQ(report.rows.size(), 200u);
  std::vector<std::string> shown = report.rows;
  std::erase(shown, "");
  ASSERT_GE(shown.size(), 190u);
  EXPECT_EQ(shown, std::vector<std::string>(written.end() - static_cast<long>(shown.size()), written.end()));
}

TEST_F(WindowsRun, BufferCutBelowTheClockIsFollowed) {
  // The buffer is cut to 40 rows while the clock is redrawn on its row 60: the clock goes on inside
  // the buffer that is left, on the row the console moved the cursor to, until the key ends it and
  // the program's last line end leaves the cursor below it.
  const ConsoleReport report =
      RunInConsole(root, {"/buffer", "100", "/fill", "60", "/shrink", "40", "dayclock", "/R"}, 0);
  ASSERT_EQ(report.rows.size(), 40u);
  const auto clock = std::find_if(report.rows.begin(), report.rows.end(), [](const std::string& row) {
    return std::regex_match(row, std::regex(" 9:05:[0-9:]+ am - Saturday May 8th, 2004"));
  });
  ASSERT_NE(clock, report.rows.end()) << ::testing::PrintToString(
      std::vector<std::string>(report.rows.end() - 8, report.rows.end()));
  EXPECT_EQ(report.cursorRow, clock - report.rows.begin() + 1);
  ASSERT_NE(clock, report.rows.begin());
  EXPECT_TRUE((clock - 1)->starts_with("old line ")) << *(clock - 1);
}

TEST_F(WindowsRun, ProgramStartsWhereTheConsolesCursorIs) {
  // A batch file's `<nul set /p =Working... ` leaves the cursor after its text, on the sixth row:
  // the program's words follow it there, and the rows above and the text before it stay.
  const ConsoleReport report =
      RunInConsole(root, {"/buffer", "60", "/fill", "5", "/write", "Working... ", "dayclock", "hello", "/T", "/D"}, 0);
  ASSERT_EQ(report.rows.size(), 60u);
  EXPECT_EQ(std::vector<std::string>(report.rows.begin(), report.rows.begin() + 7),
            (std::vector<std::string>{"old line 1", "old line 2", "old line 3", "old line 4", "old line 5",
                                      "Working... hello", ""}));
  EXPECT_EQ(report.cursorColumn, 0);
  EXPECT_EQ(report.cursorRow, 6);
}

TEST_F(WindowsRun, NameOutsideTheSixteenBitRangeReachesTheConsoleWhole) {
  // The console holds such a character as the two halves of its UTF-16 pair, in two cells.
  WriteFile("\U0001F600.txt", "x");
  const ConsoleReport report = RunInConsole(root, {"/buffer", "30", "flagmod", "*.txt"}, 0);
  EXPECT_NE(std::find(report.rows.begin(), report.rows.end(), "_____a \U0001F600.txt"), report.rows.end())
      << ::testing::PrintToString(report.rows);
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

TEST_F(WindowsRun, FullDiskRewritesVpInfInPlace) {
  // A disk with no room for a second copy: VP.INF takes the new record in its own room, and with no
  // VP.INF to write over the full disk is the run's failure; nothing is left behind either way.
  fs::create_directories(root + "/full");
  if (!Mount("mount -t tmpfs -o size=64k tmpfs", "full")) GTEST_SKIP() << "no tmpfs can be mounted here";
  WriteFile("full/DEF_VP.INF", std::string(1532, 'd'));
  WriteFile("full/VP.INF", std::string(1532, 'o'));
  const auto fill = [&] { std::system(("cat /dev/zero >> '" + root + "/full/filler' 2>/dev/null").c_str()); };
  fill();
  auto result = Run("chapdir", {"full\\"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  const std::string written = Contents("full/VP.INF");
  EXPECT_EQ(written.size(), 1532u);
  EXPECT_EQ(written.substr(316, 2), "Z:");
  EXPECT_EQ(Names("full"), (std::vector<std::string>{"DEF_VP.INF", "VP.INF", "filler"}));

  // A VP.INF with no room for the record (an empty one) is left as it was; with none, nothing is made.
  for (const bool emptyOne : {true, false}) {
    SCOPED_TRACE(emptyOne ? "empty VP.INF" : "no VP.INF");
    fs::remove(root + "/full/VP.INF");
    if (emptyOne) WriteFile("full/VP.INF", "");
    fill();
    result = Run("chapdir", {"full\\"});
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Runtime error 101\n");
    const std::vector<std::string> left = emptyOne ? std::vector<std::string>{"DEF_VP.INF", "VP.INF", "filler"}
                                                   : std::vector<std::string>{"DEF_VP.INF", "filler"};
    EXPECT_EQ(Names("full"), left);
    if (emptyOne) {
      EXPECT_EQ(Contents("full/VP.INF"), "");
    }
  }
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

TEST_F(WindowsRun, FileHeldOpenForWritingIsRefused) {
  // Files are opened for reading and deny writing to others: one that another program is writing is
  // refused, as DOS refused an open whose sharing conflicts; one it only reads is typed.
  WriteFile("notes.txt", "A\r\nB");
  const struct {
    std::string hold;
    int exitCode;
    std::string standardOutput;
    std::string firstLine;
  } cases[] = {
      {"/hold", 1, "", "Error: File access denied - notes.txt"},
      {"/holdread", 0, "\r\nB\r\nA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hold);
    const auto result = Run("console_driver", {c.hold, "notes.txt", "revlines", "notes.txt"});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(FirstLine(result.transcript), c.firstLine);
  }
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
