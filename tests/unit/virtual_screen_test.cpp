// The transcript's rows kept as text, and its route for whole lines, against the same screen kept as
// cells throughout: random writes, line ends, cell changes, attributes, windows, cursor moves and
// clearings give the same transcript bytes and the same cells. Reading every cell after each step
// keeps the second screen on the cell route.
#include "common/platform/virtual_screen.h"

#include <gtest/gtest.h>

#include "common/platform/posix/ansi_renderer.h"

#include <random>
#include <string>

namespace {

using platform::AnsiRenderer;
using platform::ConsoleKind;
using platform::ScreenCell;
using platform::ScreenRectangle;
using platform::VirtualScreen;

void ReadEveryCell(const VirtualScreen& screen) {
  for (int row = 0; row < screen.Rows(); ++row)
    for (int column = 0; column < screen.Columns(); ++column) screen.At(column, row);
}

bool SameCells(const VirtualScreen& a, const VirtualScreen& b) {
  for (int row = 0; row < a.Rows(); ++row)
    for (int column = 0; column < a.Columns(); ++column)
      if (a.At(column, row) != b.At(column, row)) return false;
  return true;
}

// A line the ordinary way, as a typed document's line: its printable bytes, the others dropped, then
// a carriage return and a line feed.
void TypeLine(VirtualScreen& screen, std::string_view line) {
  for (size_t at = 0; at < line.size(); ++at) at += screen.PutAscii(line.substr(at));
  screen.CarriageReturn();
  screen.LineFeed();
}

// Lines ended by 13 through the route for whole lines where it takes them, the others one by one;
// output held back at the limit is taken into out, as the console sends it.
void WriteLines(VirtualScreen& screen, std::string_view lines, size_t limit, std::string& out) {
  while (!lines.empty()) {
    const size_t typed = screen.PutAsciiLines(lines, '\r', limit);
    lines.remove_prefix(typed);
    if (screen.ChangesSize() >= limit) out += screen.TakeOutput();
    if (typed > 0 || lines.empty()) continue;
    TypeLine(screen, lines.substr(0, lines.find('\r')));
    lines.remove_prefix(lines.find('\r') + 1);
  }
}

// A piece of a typed document: lines ended by 13, of every length that matters to the rows they
// fill, some with trailing blanks and some with a byte that has no shown form.
template <typename Pick>
std::string DocumentPiece(Pick& pick) {
  std::string piece;
  for (int count = pick(20); count > 0; --count) {
    constexpr int kLengths[] = {0, 1, 79, 80, 81, 159, 160, 161, 240};
    const int length = pick(3) == 0 ? kLengths[pick(9)] : pick(4) == 0 ? pick(300) : pick(60);
    std::string line;
    for (int i = 0; i < length; ++i) line += pick(8) == 0 ? ' ' : static_cast<char>(' ' + pick(95));
    if (pick(4) == 0) line.append(pick(90), ' ');
    if (pick(20) == 0 && !line.empty()) line[pick(static_cast<int>(line.size()))] = '\0';
    piece += line + '\r';
  }
  return piece;
}

TEST(VirtualScreenTranscript, RowsKeptAsTextGiveWhatCellsGive) {
  std::mt19937 random(80);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    VirtualScreen text(80, 25, ConsoleKind::Transcript, 7), cells(80, 25, ConsoleKind::Transcript, 7);
    std::string textOut, cellsOut;
    for (int step = 0; step < 400; ++step) {
      const int kind = pick(100);
      // Mostly text and line ends, as a typed document; now and then anything else a program does.
      const auto both = [&](auto&& action) {
        action(text);
        action(cells);
      };
      if (kind < 15) {
        const std::string piece = DocumentPiece(pick);
        const size_t limit = pick(2) ? std::string::npos : pick(400);
        WriteLines(text, piece, limit, textOut);
        for (std::string_view rest = piece; !rest.empty(); rest.remove_prefix(rest.find('\r') + 1))
          TypeLine(cells, rest.substr(0, rest.find('\r')));
      } else if (kind < 50) {
        std::string line;
        const int length = pick(4) == 0 ? pick(250) : pick(90);
        for (int i = 0; i < length; ++i)
          line += pick(40) == 0 ? static_cast<char>(pick(32)) : static_cast<char>(' ' + pick(95));
        if (pick(3) == 0) line.replace(0, std::min<size_t>(line.size(), pick(6)), std::string(pick(6), ' '));
        both([&](VirtualScreen& s) { s.PutAscii(line); });
      } else if (kind < 75) {
        both([](VirtualScreen& s) {
          s.CarriageReturn();
          s.LineFeed();
        });
      } else if (kind < 79) {
        const char32_t character = pick(2) ? U'─' : static_cast<char32_t>(' ' + pick(95));
        both([&](VirtualScreen& s) { s.Put(character); });
      } else if (kind < 83) {
        const int column = pick(80), row = pick(25);
        const ScreenCell cell{static_cast<char32_t>(pick(2) ? ' ' : 'a' + pick(26)),
                              static_cast<uint8_t>(pick(2) ? 7 : 0x1F)};
        both([&](VirtualScreen& s) { s.SetCell(column, row, cell); });
      } else if (kind < 87) {
        const uint8_t attribute = pick(2) ? 7 : 0x70;
        both([&](VirtualScreen& s) { s.attribute = attribute; });
      } else if (kind < 90) {
        // The whole screen, any part of it, or its lower rows (a status line kept above).
        ScreenRectangle window{0, 0, 79, 24};
        if (const int shape = pick(4); shape < 2)
          window = {pick(40), pick(12), 40 + pick(40), 12 + pick(13)};
        else if (shape == 2)
          window.top = 1 + pick(24);
        both([&](VirtualScreen& s) {
          s.window = window;
          s.cursorColumn = window.left;
          s.cursorRow = window.bottom;
        });
      } else if (kind < 94) {
        const int columnOffset = pick(80), rowOffset = pick(25);
        both([&](VirtualScreen& s) {
          s.cursorColumn = s.window.left + columnOffset % (s.window.right - s.window.left + 1);
          s.cursorRow = s.window.top + rowOffset % (s.window.bottom - s.window.top + 1);
        });
      } else if (kind < 96) {
        both([](VirtualScreen& s) { s.ClearRectangle(s.window); });
      } else if (kind < 97) {
        both([](VirtualScreen& s) { s.ClearRectangle({0, 0, 79, 24}); });
      } else {
        both([](VirtualScreen& s) { s.Backspace(); });
      }
      ReadEveryCell(cells);
      textOut += text.TakeOutput();
      cellsOut += cells.TakeOutput();
      ASSERT_EQ(textOut, cellsOut) << "step " << step;
      ASSERT_EQ(text.ScrolledRows(), cells.ScrolledRows()) << "step " << step;
    }
    EXPECT_EQ(text.Finish().text, cells.Finish().text);
    EXPECT_TRUE(SameCells(text, cells));
  }
}

// A terminal's changes may reach the renderer in any pieces (the console sends them when they take
// room enough): the renderer still places the cursor where its own output fills a piece, so the
// terminal is sent the same bytes whether each write's changes are drawn at once or only when the
// program waits for a key.
TEST(VirtualScreenTerminal, BytesDoNotDependOnWhereTheChangesAreCut) {
  std::mt19937 random(25);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  VirtualScreen eager(80, 25, ConsoleKind::Terminal, 7), waiting(80, 25, ConsoleKind::Terminal, 7);
  AnsiRenderer eagerRenderer, waitingRenderer;
  std::string eagerOut, waitingOut;
  const auto both = [&](auto&& action) {
    action(eager);
    action(waiting);
  };
  for (int step = 0; step < 3000; ++step) {
    const int kind = pick(100);
    if (kind < 40) {
      std::string line;
      for (int length = pick(200); length > 0; --length) line += static_cast<char>(' ' + pick(95));
      both([&](VirtualScreen& s) { s.PutAscii(line); });
    } else if (kind < 70) {
      both([](VirtualScreen& s) {
        s.CarriageReturn();
        s.LineFeed();
      });
    } else if (kind < 78) {
      const int column = pick(80), row = pick(25);
      const ScreenCell cell{static_cast<char32_t>(pick(2) ? U'─' : 'a' + pick(26)),
                            static_cast<uint8_t>(pick(2) ? 7 : 0x1F)};
      both([&](VirtualScreen& s) { s.SetCell(column % s.Columns(), row % s.Rows(), cell); });
    } else if (kind < 84) {
      const uint8_t attribute = pick(2) ? 7 : 0x4E;
      both([&](VirtualScreen& s) { s.attribute = attribute; });
    } else if (kind < 90) {
      const int column = pick(80), row = pick(25);
      both([&](VirtualScreen& s) {
        s.cursorColumn = column % s.Columns();
        s.cursorRow = row % s.Rows();
      });
    } else if (kind < 92) {
      const bool visible = pick(2) != 0;
      both([&](VirtualScreen& s) { s.SetCursorVisible(visible); });
    } else if (kind < 94) {
      const int column = pick(80);
      both([&](VirtualScreen& s) {
        s.ClearRectangle({column % s.Columns(), s.cursorRow, s.Columns() - 1, s.cursorRow});
      });
    } else if (kind < 95) {
      both([](VirtualScreen& s) { s.ClearRectangle({0, 0, s.Columns() - 1, s.Rows() - 1}); });
    } else if (kind < 96) {
      both([](VirtualScreen& s) { s.Bell(); });
    } else if (kind < 97) {
      both([](VirtualScreen& s) { s.ForgetTerminal(); });
    } else if (kind < 98) {
      const int columns = 40 + pick(41), rows = 10 + pick(16);
      both([&](VirtualScreen& s) { s.Resize(columns, rows); });
    }
    both([](VirtualScreen& s) { s.WriteEnded(); });
    eagerRenderer.Render(eager.Changes(), eagerOut);
    eager.ChangesShown();
    // Now and then the program waits for a key, and everything is shown.
    if (pick(400) == 0) {
      eagerRenderer.Render(eager.PendingChanges(), eagerOut);
      eager.ChangesShown();
      waitingRenderer.Render(waiting.PendingChanges(), waitingOut);
      waiting.ChangesShown();
      ASSERT_EQ(eagerOut, waitingOut) << "step " << step;
    }
  }
  eagerRenderer.Render(eager.Finish(), eagerOut);
  waitingRenderer.Render(waiting.Finish(), waitingOut);
  EXPECT_EQ(eagerOut, waitingOut);
  // Long enough to have been sent in several pieces.
  EXPECT_GT(waitingOut.size(), 8 * platform::kConsolePieceLimit);
}

TEST(VirtualScreenTerminal, ShownCellsAreDrawnOverACellAtATime) {
  // A console that tells what it shows and where its cursor is: writing there changes only the cells
  // written, next to the text the console held; one that shows cells of another size is only told
  // where the cursor is, and the row written is drawn whole.
  const std::u32string held = U"Working.  ";
  std::vector<ScreenCell> shown(30, ScreenCell{U' ', 0x1E});
  for (size_t column = 0; column < held.size(); ++column) shown[10 + column] = ScreenCell{held[column], 0x1E};
  const struct {
    size_t cells;
    platform::ScreenChange::Kind drawn;
    char32_t first;  // of the cursor's row, once written
  } cases[] = {{30, platform::ScreenChange::Kind::Cells, U'W'}, {20, platform::ScreenChange::Kind::Row, U' '}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells);
    VirtualScreen screen(10, 3, ConsoleKind::Terminal, 0x1E);
    screen.TakeShown(std::vector<ScreenCell>(shown.begin(), shown.begin() + static_cast<long>(c.cells)), 9, 1);
    EXPECT_EQ(screen.cursorColumn, 9);
    EXPECT_EQ(screen.cursorRow, 1);
    screen.ChangesShown();
    screen.Put(U'!');
    ASSERT_EQ(screen.Changes().list.size(), 1u);
    EXPECT_EQ(screen.Changes().list[0].kind, c.drawn);
    EXPECT_EQ(screen.At(0, 1).Character(), c.first);
    EXPECT_EQ(screen.At(9, 1).Character(), U'!');
  }
}

}  // namespace
