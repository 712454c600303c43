// The console on the in-memory host: what reaches a terminal and a transcript, control characters
// shown as glyphs, the keyboard, standard output and the exit path.
#include <gtest/gtest.h>

#include <random>

#include "unit/screen_fixture.h"
#include "unit/terminal_replay.h"

namespace {

using test_support::ScreenTest;

class ConsoleTest : public ScreenTest {
 protected:
  int Exit(int code) {
    return ExitCodeOf([code] { platform::ExitWithCode(code); });
  }
};

TEST_F(ConsoleTest, ControlCharactersAndBadBytesShowAsGlyphs) {
  StartScreen(true, 256);
  platform::ConsoleWrite("a\x1b[2J\x1b]0;title\x07z\x9b\xff\xc2\x9b\t\x7f");
  platform::Pause(0);
  // Nothing but our own motions, SGR and cursor sequences may reach the terminal.
  for (size_t at = host.console.find('\x1b'); at != std::string::npos; at = host.console.find('\x1b', at + 1)) {
    const std::string sequence = host.console.substr(at, 6);
    EXPECT_TRUE(sequence.rfind("\x1b[?25", 0) == 0 || sequence.rfind("\x1b[0", 0) == 0 ||
                sequence.rfind("\x1b[2K", 0) == 0 || sequence.find_first_of("ABCD", 2) != std::string::npos)
        << testing::PrintToString(sequence);
  }
  EXPECT_EQ(host.console.find("\x1b]"), std::string::npos);
  EXPECT_EQ(host.console.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(host.console.find('\x9b'), std::string::npos);
  EXPECT_EQ(Row(25), "a←[2J←]0;titlez¢\u00a0¢○⌂");
  // The bell is the one control the console obeys here, besides CR, LF and backspace.
  EXPECT_NE(host.console.find('\a'), std::string::npos);
}

TEST_F(ConsoleTest, TerminalGetsOnlyRelativeMotions) {
  StartScreen(true, 256);
  platform::MoveCursor(10, 3);
  platform::ConsoleWrite("top");
  platform::MoveCursor(78, 25);
  platform::ConsoleWrite("abcd");  // wraps in the last column and scrolls
  platform::Pause(0);
  EXPECT_EQ(host.console.find("\x1b[H"), std::string::npos);
  const auto writes = test_support::ReplayTerminal(host.console);
  ASSERT_EQ(writes.size(), 7u);
  EXPECT_EQ(writes[0].column, 10);
  EXPECT_EQ(writes[0].row, 3);
  EXPECT_EQ(writes[3].column, 78);
  EXPECT_EQ(writes[5].column, 80);
  EXPECT_EQ(writes[6].column, 1);
  EXPECT_EQ(writes[6].row, 25);
  EXPECT_EQ(Row(24), std::string(77, ' ') + "abc");
  EXPECT_EQ(Row(25), "d");
  EXPECT_EQ(Row(2), std::string(9, ' ') + "top");
}

TEST_F(ConsoleTest, TranscriptWritesRowsAsTheyScrollAndTheRestAtExit) {
  platform::ConsoleWrite("first");
  platform::ConsoleLineEnd();
  platform::ConsoleWrite("second   ");
  platform::ConsoleLineEnd();
  platform::ConsoleLineEnd();
  platform::ConsoleWrite("last");
  platform::Pause(0);  // a flush point; no row has left the screen yet
  EXPECT_EQ(host.console, "");
  for (int i = 0; i < 22; ++i) platform::ConsoleLineEnd();
  platform::Pause(0);
  EXPECT_EQ(host.console, "first\n");
  EXPECT_EQ(Exit(3), 3);
  EXPECT_EQ(host.console, "first\nsecond\n\nlast" + std::string(22, '\n'));
}

TEST_F(ConsoleTest, TranscriptClearWritesPendingRowsFirst) {
  platform::ConsoleWrite("before");
  platform::ConsoleLineEnd();
  platform::ClearWindow();
  platform::Pause(0);
  EXPECT_EQ(host.console, "before\n");
  platform::ConsoleWrite("after");
  platform::ConsoleLineEnd();
  EXPECT_EQ(Exit(0), 0);
  EXPECT_EQ(host.console, "before\nafter\n");
}

// Lines written many at a call reach a terminal and a transcript byte for byte as they do written
// one by one: plain lines, lines with control characters and UTF-8, long and empty lines, lines cut
// between calls and an unended tail, on a screen that already holds a row and a window.
TEST_F(ConsoleTest, LinesWrittenAtOnceShowAsWrittenOneByOne) {
  std::string text;
  for (int line = 0; line < 60; ++line)
    text += std::string(static_cast<size_t>(line * 7 % 170), static_cast<char>('a' + line % 26)) + "\r";
  // Many short lines ending in blanks: the console's output is sent in pieces, and a terminal is
  // sent the cursor's place at the end of each, which must fall where it did.
  std::minstd_rand random(9);
  for (int line = 0; line < 20000; ++line)
    text += std::string(1 + random() % 7, 'x') + std::string(random() % 9, ' ') + "\r";
  using namespace std::string_literals;
  text += "tab\there\r\r\xe2\x94\x80 bell\a\rnul\0end\r"s + std::string(80, 'x') + "\rtail";
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    std::string shown[2];
    for (const bool atOnce : {false, true}) {
      host.console.clear();
      StartScreen(terminal, 256);
      platform::ConsoleWrite("held");
      platform::ConsoleLineEnd();
      const auto write = [atOnce](std::string_view lines) {
        if (atOnce) return platform::ConsoleWriteLines(lines, '\r');
        for (;; lines.remove_prefix(lines.find('\r') + 1)) {
          platform::ConsoleWrite(lines.substr(0, lines.find('\r')));
          if (lines.find('\r') == std::string_view::npos) return;
          platform::ConsoleLineEnd();
        }
      };
      // In pieces of a document's block, a line cut where a piece ends.
      for (size_t at = 0; at < text.size(); at += 4096) write(std::string_view(text).substr(at, 4096));
      platform::SetWindow(1, 1, 40, 10);
      write("in the window\rand on\r");
      EXPECT_EQ(Exit(0), 0);
      shown[atOnce] = host.console;
    }
    EXPECT_EQ(shown[1], shown[0]);
  }
}

// A terminal's renderer sends its own pieces: changes handed to it that draw less than a piece wait
// for more, and go out with the screen's cursor once the screen is shown.
TEST_F(ConsoleTest, TerminalSendsItsBytesInPiecesOfItsOwn) {
  StartScreen(true, 256);
  // Each line's changes take its whole row's cells, far more room than the few bytes that draw it.
  std::string lines;
  for (int line = 0; line < 100; ++line) lines += "ab\r\n";
  platform::ConsoleWrite(lines);
  EXPECT_EQ(host.console, "");
  platform::Pause(0);
  EXPECT_EQ(Row(24), "ab");
}

// Over cells the terminal shows blank in the attribute in use, a run of blanks goes as blanks where
// that is no longer than the motion over it, and as the motion where it is shorter.
TEST_F(ConsoleTest, TerminalSendsShortRunsOfBlanksAsBlanks) {
  StartScreen(true, 256);
  platform::ConsoleWrite("a b    c" + std::string(9, ' ') + "d");
  platform::Pause(0);
  EXPECT_NE(host.console.find("a b    c\x1b[9Cd"), std::string::npos) << testing::PrintToString(host.console);
  EXPECT_EQ(Row(25), "a b    c" + std::string(9, ' ') + "d");
}

// A terminal that cannot move its cursor gets each row as a line once the cursor has left it, and
// the cursor's own row again from a carriage return where it changed, blanks covering what a longer
// text left; a row it has left is never sent again.
TEST_F(ConsoleTest, PlainTerminalGetsLinesAndItsCursorsRowRedrawn) {
  host.facts.plainText = true;
  StartScreen(true, 256);
  platform::ConsoleWrite("first");
  platform::Pause(0);
  EXPECT_EQ(host.console, "\rfirst");
  platform::ConsoleLineEnd();
  platform::ConsoleWrite("a longer line");
  platform::Pause(0);
  EXPECT_EQ(host.console, "\rfirst\r\na longer line");
  host.console.clear();
  platform::ConsoleWrite("\rshort");
  platform::ClearToLineEnd();
  platform::Pause(0);
  EXPECT_EQ(host.console, "\rshort        ");
  platform::ConsoleWrite("er");
  platform::MoveCursor(1, 24);
  platform::ConsoleWrite("over the first");
  platform::MoveCursor(8, 25);
  platform::ConsoleWrite("\a");
  platform::Pause(0);
  EXPECT_EQ(host.console, "\rshort        \a\rshorter      ");
  EXPECT_EQ(Exit(0), 0);
  EXPECT_EQ(host.console, "\rshort        \a\rshorter      ");
  EXPECT_EQ(host.console.find('\x1b'), std::string::npos);
}

// The line a plain terminal's cursor stands on once the screen was shown is a line of its own, blank
// or not: when the cursor leaves it, it is ended, as the transcript writes it, so that a line that
// filled its row and wrapped, shown before its line end, keeps the blank line the line end makes.
TEST_F(ConsoleTest, PlainTerminalKeepsTheBlankLineAfterARowThatWrapped) {
  host.facts.plainText = true;
  StartScreen(true, 256);
  const std::string full(80, 'x');
  platform::ConsoleWrite(full);
  platform::Pause(0);
  platform::ConsoleLineEnd();
  platform::ConsoleWrite("next");
  platform::Pause(0);
  EXPECT_EQ(host.console, "\r" + full + "\r\n\r\nnext");
}

// A plain terminal taken back after a stop may show anything on its line: the cursor's row is sent
// again whole from a carriage return, and a row it had left stays left.
TEST_F(ConsoleTest, PlainTerminalRedrawsTheCursorsRowAfterAStop) {
  host.facts.plainText = true;
  StartScreen(true, 256);
  platform::ConsoleWrite("left");
  platform::ConsoleLineEnd();
  platform::ConsoleWrite("abc");
  platform::Pause(0);
  host.console.clear();
  host.consoleChanges.resumed = true;
  platform::KeyWaiting();
  platform::ConsoleWrite("d");
  platform::Pause(0);
  EXPECT_EQ(host.console, "\rabcd");
}

// A plain terminal's output goes in pieces of its own bytes, which its renderer sends as the write
// that fills one ends: the lines the cursor has left. The cursor's row follows when the screen is
// shown, as it is then.
TEST_F(ConsoleTest, PlainTerminalSendsAFullPieceOfLinesAsTheWriteEnds) {
  host.facts.plainText = true;
  StartScreen(true, 256);
  // The 206 lines that scroll off the top of 25 rows take 80 bytes each on the terminal, 16,480 in
  // all, but 78 as their text: a piece counted on the text would not be full yet.
  std::string lines;
  for (int line = 0; line < 230; ++line) lines += std::string(78, 'x') + "\r\n";
  platform::ConsoleWrite(lines + "abc");
  EXPECT_EQ(host.console.size(), 1 + 206 * 80) << testing::PrintToString(host.console.substr(0, 100));
  EXPECT_TRUE(host.console.ends_with("x\r\n")) << testing::PrintToString(host.console);
  platform::ConsoleWrite("\rxyz");
  platform::Pause(0);
  EXPECT_TRUE(host.console.ends_with("x\r\nxyz")) << testing::PrintToString(host.console);
}

// After a resize the picture starts again from the start of the real cursor's line, which is erased
// down to the end of the screen and drawn again; the lines a program counts go on where they were.
// Before anything is drawn, a resize sends nothing.
TEST_F(ConsoleTest, ResizeStartsThePictureAgainFromTheCursorsLine) {
  StartScreen(true, 256);
  const auto resize = [this](int columns, int rows) {
    host.facts.columns = columns;
    host.facts.rows = rows;
    host.consoleChanges.resized = true;
    platform::KeyWaiting();
    platform::Pause(0);
  };
  resize(60, 20);
  EXPECT_EQ(host.console.find_first_of("\r\n"), std::string::npos) << testing::PrintToString(host.console);
  platform::ConsoleWrite("abc");
  platform::Pause(0);
  const int64_t line = platform::CursorLineNumber();
  host.console.clear();
  resize(30, 10);
  EXPECT_EQ(host.console, "\r\x1b[C\x1b[J\x1b[2K\rabc");
  EXPECT_EQ(platform::CursorLineNumber(), line);
  EXPECT_EQ(Row(10), "abc");
}

// The transcript's line writer sends pieces of its own, larger than the screen hands it: lines that
// make less than one wait, and go out when the screen is shown.
TEST_F(ConsoleTest, TranscriptIsWrittenInPiecesOfItsOwn) {
  std::string lines;
  for (int line = 0; line < 300; ++line) lines += std::string(78, 'x') + "\r\n";
  platform::ConsoleWrite(lines);
  EXPECT_EQ(host.console, "");
  platform::Pause(0);
  EXPECT_EQ(host.console.size(), 276 * 79);
  EXPECT_EQ(Exit(0), 0);
  EXPECT_EQ(host.console.size(), 300 * 79);
}

TEST_F(ConsoleTest, TranscriptOfNothingIsEmpty) {
  EXPECT_EQ(Exit(0), 0);
  EXPECT_EQ(host.console, "");
}

TEST_F(ConsoleTest, StandardOutputIsBufferedUntilExit) {
  platform::StandardWrite("abc\t\r\n");
  EXPECT_EQ(host.standardOutput, "");
  EXPECT_EQ(Exit(0), 0);
  EXPECT_EQ(host.standardOutput, "abc\t\r\n");
}

TEST_F(ConsoleTest, LargePieceOfStandardOutputFollowsWhatWasBuffered) {
  const std::string large(40 * 1024, 'x');
  platform::StandardWrite("ab");
  platform::StandardWrite(large);
  platform::StandardWrite("cd");
  EXPECT_EQ(Exit(0), 0);
  EXPECT_TRUE(host.standardOutput == "ab" + large + "cd");
}

TEST_F(ConsoleTest, FailedFlushOfStandardOutputIsARuntimeError) {
  host.standardOutputFails = true;
  platform::StandardWrite("abc");
  EXPECT_EQ(Exit(0), 101);
  EXPECT_EQ(host.console, "Runtime error 101\n");
}

// On a terminal that is not the console, standard output shows controls as the console would, and a
// character whose bytes are cut apart where the buffer fills is still sent whole.
TEST_F(ConsoleTest, StandardOutputOnAnotherTerminalShowsCharactersAsTheConsoleDoes) {
  host.facts.standardOutputIsTerminal = true;
  StartScreen();
  const std::string filler(64 * 1024 - 1, 'x');
  platform::StandardWrite(filler + "\xc3");
  platform::StandardWrite("\xa9\x1b[2J\t\r\n\x7f\xc3");
  EXPECT_EQ(Exit(0), 0);
  EXPECT_TRUE(host.standardOutput == filler + "é←[2J\t\r\n⌂├") << host.standardOutput.substr(filler.size());
  EXPECT_EQ(host.console, "");
}

TEST_F(ConsoleTest, StandardOutputOnTheConsoleExpandsTabs) {
  host.facts.standardOutputIsConsole = true;
  StartScreen(true, 256);
  platform::StandardWrite("a\tb\r\n");
  EXPECT_EQ(Row(24), "a       b");
  EXPECT_EQ(host.standardOutput, "");
}

TEST_F(ConsoleTest, IoCheckStopStartsItsReportOnAFreshLine) {
  platform::ConsoleWrite("partial");
  EXPECT_EQ(ExitCodeOf([] { platform::IoCheckStop(100); }), 100);
  EXPECT_EQ(host.console, "partial\nRuntime error 100\n");
}

TEST_F(ConsoleTest, TerminalKeysBecomePcKeyCodes) {
  StartScreen(true, 256);
  for (char c : std::string("x\x1b[A\x1b[3~\x1bOP\x1b[15~\x1b[1;5C\r\x7f"))
    host.keyBytes.push_back(static_cast<uint8_t>(c));
  std::vector<int> codes;
  while (platform::KeyWaiting()) codes.push_back(platform::ReadKeyCode());
  EXPECT_EQ(codes, (std::vector<int>{'x', 0, 72, 0, 83, 0, 59, 0, 63, 0, 77, 13, 8}));
}

TEST_F(ConsoleTest, LoneEscapeIsTheEscKey) {
  StartScreen(true, 256);
  host.keyBytes = {0x1b};
  ASSERT_TRUE(platform::KeyWaiting());
  EXPECT_EQ(platform::ReadKeyCode(), 27);
  EXPECT_FALSE(platform::KeyWaiting());
}

TEST_F(ConsoleTest, EndOfStandardInputIsOneKeyThenNothing) {
  host.keyBytes = {'q'};
  host.keyboardEnds = true;
  ASSERT_TRUE(platform::KeyWaiting());
  EXPECT_EQ(platform::ReadKeyCode(), 'q');
  ASSERT_TRUE(platform::KeyWaiting());
  EXPECT_EQ(platform::ReadKeyCode(), 26);
  EXPECT_FALSE(platform::KeyWaiting());
  EXPECT_FALSE(platform::WaitForKey(5));
}

TEST_F(ConsoleTest, WaitWhileAHundredthLastsWakesJustAfterItEnds) {
  // 7.25 ms before the next hundredth: a wait of 8 ms; woken a little early, 0.5 ms before it: one more.
  host.laterClockReadings = {platform::ClockReading{.hundredths = 7, .microseconds = 2750},
                             platform::ClockReading{.hundredths = 7, .microseconds = 9500},
                             platform::ClockReading{.hundredths = 8}};
  EXPECT_FALSE(platform::WaitForKeyWhileHundredth(7));
  EXPECT_EQ(host.keyWaits, (std::vector<int>{8, 1}));
  // A key ends the wait whatever the clock does; a clock that moved on already waits for nothing.
  host.keyWaits.clear();
  host.keyBytes = {'k'};
  EXPECT_TRUE(platform::WaitForKeyWhileHundredth(host.clock.hundredths));
  EXPECT_FALSE(platform::WaitForKeyWhileHundredth(static_cast<uint8_t>(host.clock.hundredths + 1)));
  EXPECT_TRUE(host.keyWaits.empty());
}

// Every sequence a terminal sends is taken whole as one key, those the PC keyboard has not as 0 and
// the scan code 0, and what follows stays keys of their own, waiting as long as bytes are: a loop
// that empties the keyboard empties it. A byte no sequence can hold ends the one before it.
TEST_F(ConsoleTest, EveryEscapeSequenceIsOneKeyAndWhatFollowsStaysKeys) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"known", "\x1b[Ax", {0, 72, 'x'}},
      {"modified", "\x1b[1;5Ax", {0, 72, 'x'}},
      {"unknown final byte", "\x1b[99zx", {0, 0, 'x'}},
      {"paste bracket", "\x1b[200~ab\x1b[201~c", {0, 0, 'a', 'b', 0, 0, 'c'}},
      {"mouse report", "\x1b[<0;12;5Mx", {0, 0, 'x'}},
      {"unknown SS3", "\x1bOzx", {0, 0, 'x'}},
      // The first 64 bytes are one key, the rest keys of their own.
      {"longer than any key",
       "\x1b[" + std::string(70, '1') + "~x",
       {0, 0, '1', '1', '1', '1', '1', '1', '1', '1', '~', 'x'}},
      {"cut by a control", "\x1b[1\rx", {0, 0, 13, 'x'}},
      {"cut by another sequence", "\x1b\x1b[Bx", {27, 0, 80, 'x'}},
      {"Alt and a key", "\x1bxy", {27, 'x', 'y'}},
      {"ESC [ alone", "\x1b[", {27, '['}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartScreen(true, 256);
    host.keyBytes.assign(c.bytes.begin(), c.bytes.end());
    std::vector<int> codes;
    while (platform::KeyWaiting()) codes.push_back(platform::ReadKeyCode());
    EXPECT_EQ(codes, c.codes);
    EXPECT_TRUE(host.keyBytes.empty());
  }
}

TEST_F(ConsoleTest, DisplayAdapterFollowsTheTerminalsColours) {
  const struct {
    bool terminal, virtualConsole, noColour;
    int colours, type;
  } cases[] = {{true, false, false, 256, 9}, {true, false, false, 16777216, 9}, {true, true, false, 8, 9},
               {true, false, false, 16, 3},  {true, false, false, 8, 1},        {true, false, false, 2, -2},
               {true, false, true, 256, -2}, {false, false, false, 256, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colours << " colours");
    host.facts.isTerminal = c.terminal;
    host.facts.isMachineDisplay = c.virtualConsole;
    host.facts.noColour = c.noColour;
    host.facts.colours = c.colours;
    EXPECT_EQ(platform::DetectDisplayAdapter(), c.type);
  }
}

}  // namespace

namespace {

TEST_F(ConsoleTest, CharacterWrittenByteByByteToStandardOutputOnTheConsoleShowsWhole) {
  host.facts.standardOutputIsConsole = true;
  StartScreen(true, 256);
  for (char c : std::string("é─\xff")) platform::StandardWrite(std::string(1, c));
  platform::StandardFlush();
  EXPECT_EQ(Row(25), "é─\u00a0");
}

}  // namespace

namespace {

TEST_F(ConsoleTest, LongRunsStopAtEveryKindOfByteThatIsNotPrintableAscii) {
  // Printable runs are taken eight bytes at a time; a byte of another kind at any place of a block
  // still shows as its glyph, with the text around it in place.
  const struct {
    char byte;
    const char* glyph;
  } kinds[] = {{'\x1f', "▼"}, {'\x7f', "⌂"}, {'\x80', "Ç"}, {'\xff', "\u00a0"}, {'\t', "○"}, {'\x1b', "←"}};
  for (const auto& kind : kinds) {
    for (int position = 0; position < 20; ++position) {
      SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(kind.byte)) << " at " << position);
      StartScreen();
      std::string text(20, 'a');
      text[position] = kind.byte;
      platform::ConsoleWrite(text);
      EXPECT_EQ(Row(25), std::string(position, 'a') + kind.glyph + std::string(19 - position, 'a'));
    }
  }
}

}  // namespace
