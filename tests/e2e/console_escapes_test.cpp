// Text from outside (arguments, file names, file contents) that holds terminal controls reaches the
// terminal as code page 437 glyphs and never as escape sequences. A name shows every control as its
// glyph; typed contents and dayclock's message keep 7, 8, 10 and 13 as the console's controls. A
// terminal that cannot move its cursor gets no escape sequence at all, only the transcript's lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

TEST(ConsoleEscapes, ErrorMessageWithEscapeSequencesShowsGlyphs) {
  PtySession session;
  PtyOptions options;
  // Clear the screen, then retitle the window.
  options.arguments = {"x\x1b[2J\x1b]0;owned\x1b\\"};
  ASSERT_TRUE(session.Start("timegate", options));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 1);
  const std::string raw = session.RawOutput();
  EXPECT_EQ(raw.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(raw.find("\x1b]"), std::string::npos);
  // The error is signalled as a terminal that is no PC speaker can: one bell.
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\a'), 1);
  const std::string screen = session.ScreenText();
  EXPECT_NE(screen.find("Error: Invalid parameter - X←[2J←]0;OWNED←\\"), std::string::npos) << screen;
  // The instructions follow below the error line, the screen was never cleared to the top.
  EXPECT_EQ(session.CursorRow(), 25);
  EXPECT_NE(screen.find("Usage: timegate"), std::string::npos);
}

// An argument quoted in a message shows every control as its glyph, carriage return, line feed,
// backspace and bell included, so that it can never overwrite its own line.
TEST(ConsoleEscapes, ArgumentQuotedInAMessageShowsEveryControlAsItsGlyph) {
  const struct {
    const char* program;
    std::string argument;
    std::string message;
  } cases[] = {
      {"timegate", "x\rY", "Error: Invalid parameter - X♪Y"},
      {"timegate", "D1\n2\b\a", "Error: Date incorrect - D1◙2◘•"},
      {"dayclock", "/Tx\r", "Error: Invalid parameter - /Tx♪"},
      {"flagmod", "/Q\rZ", "Error: Invalid parameter: /Q♪Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    test_support::RunOptions options;
    options.arguments = {c.argument};
    const auto result = test_support::RunProgram(c.program, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript.substr(0, result.transcript.find('\n')), c.message);
  }
}

class HostileText : public test_support::TemporaryTree {
 protected:
  // Runs the program in a terminal; the screen's rows joined, and a failure when an escape sequence
  // of the text reached the terminal.
  std::string OnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, int exitCode) {
    PtySession session;
    PtyOptions options;
    options.arguments = arguments;
    options.workingDirectory = directory;
    options.frozenClock = "2004-05-08 09:05:03.075";
    EXPECT_TRUE(session.Start(program, options));
    EXPECT_TRUE(session.WaitForExit(10000));
    EXPECT_EQ(session.ExitCode(), exitCode) << program;
    const std::string raw = session.RawOutput();
    EXPECT_EQ(raw.find("\x1b]"), std::string::npos) << program;
    EXPECT_EQ(raw.find("\x1b[2J"), std::string::npos) << program;
    EXPECT_EQ(raw.find('\t'), std::string::npos) << program;
    return session.ScreenText();
  }
};

TEST_F(HostileText, ShowsAsGlyphsOrAsTheConsolesOwnControls) {
  struct Case {
    const char* what;
    std::string text;
    std::string asName;     // a file name in a listing or a message
    std::string asMessage;  // a word of dayclock's message
    std::string typed;      // what revlines types of a file holding the text
    std::string asTyped;    // the screen's last rows after revlines typed it on the terminal
  };
  const Case cases[] = {
      {"clear screen", "a\x1b[2Jb", "a←[2Jb", "a←[2Jb", "\r\na\x1b[2Jb", "\na←[2Jb"},
      {"retitle", "t\x1b]2;X\x07", "t←]2;X•", "t←]2;X", "\r\nt\x1b]2;X\x07", "\nt←]2;X"},
      {"carriage return", "x\rrhs__a x", "x♪rhs__a x", "rhs__a x", "\rrhs__a x\r\nx", "\nrhs__a x\nx"},
      {"line feed", "up\ndown", "up◙down", "up\n  down", "\r\nup\ndown", "\nup\n  down"},
      {"backspace", "ab\bc", "ab◘c", "ac", "\r\nab\bc", "\nac"},
      {"tab", "a\tb", "a○b", "a       b", "\r\na\tb", "\na       b"},
      {"not UTF-8", "a\xff\xc3z", "a\u00a0├z", "a\u00a0├z", "\r\na\xff\xc3z", "\na\u00a0├z"},
      // The first characters of three and of four bytes are characters like any other.
      {"UTF-8 at its lengths' bounds", "a\u0800\U00010000z", "a\u0800\U00010000z", "a\u0800\U00010000z",
       "\r\na\u0800\U00010000z", "\na\u0800\U00010000z"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string directory = root + "/" + std::to_string(++number);
    std::filesystem::create_directory(directory);
    std::ofstream(directory + "/" + c.text, std::ios::binary) << "";
    std::ofstream(directory + "/contents", std::ios::binary) << c.text;

    EXPECT_NE(OnTerminal("flagmod", {"*", "/D"}, directory, 0).find("_____a " + c.asName + "\n"), std::string::npos);
    EXPECT_NE(
        OnTerminal("revlines", {"missing" + c.text}, directory, 1).find("Error: File not found - missing" + c.asName),
        std::string::npos);
    std::string screen = OnTerminal("revlines", {"contents"}, directory, 0);
    EXPECT_TRUE(screen.ends_with(c.asTyped)) << screen;
    screen = OnTerminal("dayclock", {c.text, "/T"}, directory, 0);
    EXPECT_NE(screen.find(c.asMessage + "  9:05:03:07 am"), std::string::npos) << screen;

    // Typed into a file, the contents stay byte for byte.
    test_support::RunOptions toFile;
    toFile.arguments = {"contents"};
    toFile.workingDirectory = directory;
    toFile.standardOutputPath = directory + "/typed";
    const auto result = test_support::RunProgram("revlines", toFile);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    std::ifstream typed(directory + "/typed", std::ios::binary);
    std::ostringstream bytes;
    bytes << typed.rdbuf();
    EXPECT_EQ(bytes.str(), c.typed);
  }
}

// Standard output on a terminal that is not the console (no controlling terminal here, as under
// setsid) gets the console's rule for characters: 7, 8, 10, 13 and a tab stay controls, ESC and every
// other control and each byte that is not UTF-8 arrive as glyphs, so nothing can retitle or steer
// that terminal; the same output into a file is the bytes as they were.
TEST_F(HostileText, StandardOutputOnAnotherTerminalGetsNoControlRaw) {
  const std::string text = "a\x1b]2;PWNED\a\bb\tc\xff\xc3z\x01";
  WriteFile("typed", text);
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    std::string onTerminal;
    std::string inFile;
  } cases[] = {
      {"revlines", {"typed"}, "\r\na←]2;PWNED\a\bb\tc\u00a0├z☺", "\r\n" + text},
      {"dayclock", {text, "/T"}, "a←]2;PWNED\a\bb\tc\u00a0├z☺  9:05:03:07 am\r\n", text + "  9:05:03:07 am\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    test_support::SecondTerminal terminal;
    for (const bool toTerminal : {true, false}) {
      test_support::RunOptions options;
      options.arguments = c.arguments;
      options.workingDirectory = root;
      options.frozenClock = "2004-05-08 09:05:03.075";
      options.standardOutputPath = toTerminal ? terminal.Name() : root + "/out";
      const auto result = test_support::RunProgram(c.program, options);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.transcript, "");
      if (!toTerminal) {
        EXPECT_EQ(Contents("out"), c.inFile);
        continue;
      }
      EXPECT_EQ(terminal.TakeOutput(), c.onTerminal);
    }
  }
}

// A terminal that cannot move its cursor (TERM=dumb or unset, a printer's description) is sent the
// lines the transcript would hold, each ended by CR LF (which the terminal's output processing makes
// CR CR LF), and not one escape sequence; a type with no description at all is still an ANSI one.
TEST_F(HostileText, PlainTerminalGetsTheTranscriptsLinesAndNoEscapeSequence) {
  WriteFile("list/NOTE.TXT", "");
  WriteFile("list/sub/DEEP.TXT", "");
  const struct {
    const char* program;
    std::vector<std::string> arguments;
  } programs[] = {{"exitset", {"!"}}, {"exitset", {}}, {"flagmod", {"*.*", "/S"}}};
  const struct {
    const char* term;  // nullptr: unset
    bool plain;
  } terminals[] = {{"dumb", true}, {nullptr, true}, {"lpr", true}, {"no-such-terminal", false}};
  for (const auto& program : programs) {
    test_support::RunOptions run;
    run.arguments = program.arguments;
    run.workingDirectory = root + "/list";
    run.frozenClock = "2004-05-08 09:05:03.075";
    const auto transcript = test_support::RunProgram(program.program, run);
    EXPECT_EQ(transcript.standardOutput, "");
    std::string lines = transcript.transcript;
    for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 3))
      lines.replace(at, 1, "\r\r\n");
    for (const auto& terminal : terminals) {
      SCOPED_TRACE(testing::Message() << program.program << " on " << (terminal.term ? terminal.term : "no TERM"));
      PtySession session;
      PtyOptions options;
      options.arguments = program.arguments;
      options.workingDirectory = run.workingDirectory;
      options.frozenClock = run.frozenClock;
      if (terminal.term != nullptr)
        options.environment = {{"TERM", terminal.term}};
      else
        options.unsetEnvironment = {"TERM"};
      ASSERT_TRUE(session.Start(program.program, options));
      ASSERT_TRUE(session.WaitForExit(10000));
      EXPECT_EQ(session.ExitCode(), transcript.exitCode);
      if (terminal.plain)
        EXPECT_EQ(session.RawOutput(), "\r" + lines);
      else
        EXPECT_NE(session.RawOutput().find("\x1b["), std::string::npos);
    }
  }
}

// What a terminal shows after the bytes, as its rows joined by line feeds (as PtySession::ScreenText
// gives them), from its cursor at the start of the bottom row: its own sequences, each with what it
// does (A up, B down, C right, D left, K erase to the line end, J erase below, H home, X clear, - an
// attribute or the cursor's shape), and any other escape sequence left as the text "?ESC".
std::string ScreenOfOwnSequences(const std::string& bytes, int columns, int rows,
                                 const std::vector<std::pair<std::string, char>>& sequences) {
  std::vector<std::vector<std::string>> cells(rows, std::vector<std::string>(columns, " "));
  int row = rows - 1, column = 0;
  const auto eraseFrom = [&](int fromRow, int fromColumn, int toRow) {
    for (int r = fromRow; r <= toRow; ++r)
      for (int c = r == fromRow ? fromColumn : 0; c < columns; ++c) cells[r][c] = " ";
  };
  for (size_t at = 0; at < bytes.size(); ++at) {
    char action = 0;
    for (const auto& [sequence, does] : sequences) {
      if (bytes.compare(at, sequence.size(), sequence) == 0) {
        action = does;
        at += sequence.size() - 1;
        break;
      }
    }
    switch (action) {
      case 'A': row = std::max(0, row - 1); continue;
      case 'B': row = std::min(rows - 1, row + 1); continue;
      case 'C': column = std::min(columns - 1, column + 1); continue;
      case 'D': column = std::max(0, column - 1); continue;
      case 'H': row = column = 0; continue;
      case 'K': eraseFrom(row, column, row); continue;
      case 'J': eraseFrom(row, column, rows - 1); continue;
      case 'X':
        row = column = 0;
        eraseFrom(0, 0, rows - 1);
        continue;
      case '-': continue;
    }
    const char byte = bytes[at];
    if (byte == '\x1b') {
      cells[row][column] = "?ESC";
    } else if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      if (row < rows - 1) {
        ++row;
      } else {
        cells.erase(cells.begin());
        cells.emplace_back(columns, " ");
      }
    } else if (byte == '\b') {
      column = std::max(0, column - 1);
    } else if (byte != '\a') {
      // One character, all its UTF-8 bytes; without automatic margins it stays in the last column.
      size_t end = at + 1;
      while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) ++end;
      cells[row][column] = bytes.substr(at, end - at);
      at = end - 1;
      column = std::min(columns - 1, column + 1);
    }
  }
  std::string screen;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (const std::string& cell : cells[r]) line += cell;
    line.erase(line.find_last_not_of(' ') + 1);
    screen += line + (r + 1 < rows ? "\n" : "");
  }
  return screen;
}

// A terminal whose own sequences are not the ANSI ones (a VT52, a Wyse 50 whose step down is a line
// feed) is drawn with the strings of its terminfo entry, and not one ANSI sequence: it ends showing
// what an ANSI terminal shows.
TEST_F(HostileText, TerminalOfItsOwnSequencesIsDrawnWithThem) {
  WriteFile("list/NOTE.TXT", "");
  WriteFile("list/sub/DEEP.TXT", "");
  const struct {
    const char* program;
    std::vector<std::string> arguments;
  } programs[] = {{"exitset", {"!"}}, {"dayclock", {"/!"}}, {"flagmod", {"*.*", "/S"}}, {"flagmod", {}}};
  const struct {
    const char* term;
    std::vector<std::pair<std::string, char>> sequences;
  } terminals[] = {
      {"vt52",
       {{"\x1b"
         "A",
         'A'},
        {"\x1b"
         "B",
         'B'},
        {"\x1b"
         "C",
         'C'},
        {"\x1b"
         "D",
         'D'},
        {"\x1bK", 'K'},
        {"\x1bJ", 'J'},
        {"\x1bH", 'H'}}},
      {"wy50",
       {{"\x0b", 'A'},
        {"\x0c", 'C'},
        {"\x1bT", 'K'},
        {"\x1bY", 'J'},
        {"\x1b+", 'X'},
        {"\x1b`0", '-'},
        {"\x1b`1", '-'},
        {"\x1b(\x1bH\x03", '-'}}},
  };
  const auto run = [this](const char* program, const std::vector<std::string>& arguments, const char* term) {
    PtySession session;
    PtyOptions options;
    options.arguments = arguments;
    options.workingDirectory = root + "/list";
    options.frozenClock = "2004-05-08 09:05:03.075";
    options.environment = {{"TERM", term}};
    EXPECT_TRUE(session.Start(program, options));
    EXPECT_TRUE(session.WaitForExit(10000));
    return std::make_pair(session.ScreenText(), session.RawOutput());
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.program);
    const std::string ansi = run(program.program, program.arguments, "xterm-256color").first;
    for (const auto& terminal : terminals) {
      SCOPED_TRACE(terminal.term);
      const std::string bytes = run(program.program, program.arguments, terminal.term).second;
      EXPECT_EQ(bytes.find("\x1b["), std::string::npos);
      EXPECT_EQ(ScreenOfOwnSequences(bytes, 80, 25, terminal.sequences), ansi);
    }
  }
}

}  // namespace
