// The console as a grid of cells, with the ways of showing it: a terminal, sent each change by the
// host's terminal renderer; a transcript, plain text lines written as rows leave the screen and at
// exit; and a plain terminal (one that cannot move its cursor), sent the transcript's lines as they
// are written, its cursor's line redrawn from a carriage return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One cell, a Unicode character and its attribute, in four bytes, so that rows are filled, copied
// and compared quickly.
class ScreenCell {
 public:
  constexpr ScreenCell() = default;
  constexpr ScreenCell(char32_t character, uint8_t attribute)
      : packed_(static_cast<uint32_t>(character) | static_cast<uint32_t>(attribute) << 24) {}
  constexpr char32_t Character() const { return packed_ & 0xFFFFFF; }
  constexpr uint8_t Attribute() const { return static_cast<uint8_t>(packed_ >> 24); }
  bool operator==(const ScreenCell&) const = default;

 private:
  uint32_t packed_ = U' ' | 7u << 24;
};

// Screen coordinates here are 0-based.
struct ScreenRectangle {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class VirtualScreen {
 public:
  VirtualScreen(int columns, int rows, bool terminal, uint8_t normalAttribute, bool plainTerminal = false);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  const ScreenCell& At(int column, int row) const {
    const size_t start = rowStart_[row];
    if (!terminal_ && textRows_[start].isText) MakeCells(start);
    return cells_[start + column];
  }

  // Cursor and window, 0-based screen coordinates.
  int cursorColumn = 0;
  int cursorRow = 0;
  ScreenRectangle window;
  uint8_t attribute = 7;

  // Writes a character at the cursor and advances, wrapping and scrolling inside the window.
  void Put(char32_t character);
  // Writes the printable ASCII characters at the start of text as Put would, a row at a time;
  // how many it wrote.
  size_t PutAscii(std::string_view text);
  // Writes whole lines of printable ASCII, each ended by lineEnd, as PutAscii and then a carriage
  // return and line feed would, for a transcript whose window is the whole screen and whose cursor
  // is at the start of a blank bottom row in the current attribute; elsewhere it writes nothing.
  // It stops before a line with any other byte or without its end, and at a line's end once the
  // pending output holds outputLimit bytes; how many bytes it wrote.
  size_t PutAsciiLines(std::string_view text, char lineEnd, size_t outputLimit);
  void CarriageReturn() { cursorColumn = window.left; }
  void LineFeed();
  void Backspace();
  void Bell();
  // Sets one cell without moving the cursor.
  void SetCell(int column, int row, ScreenCell cell);
  void ClearRectangle(ScreenRectangle area);
  // How many rows the window has scrolled up since the start.
  int64_t ScrolledRows() const { return scrolledRows_; }
  void SetCursorVisible(bool visible);
  // Terminal: the terminal may show anything now (the program was stopped, and the shell wrote on
  // it): every row is unknown, the real cursor is taken to be at the start of the cursor's row, as a
  // shell leaves it, and that row is sent again.
  void ForgetTerminal();
  // Terminal: the terminal has a new size. The cells keep their places, but where the cursor's row
  // would fall below the new bottom, rows leave at the top as the terminal drops them; the window
  // becomes the whole screen, and no row is taken as shown. A terminal may have moved its lines
  // (reflowed them to the new width), so once anything is drawn the picture starts again from the
  // real cursor's line.
  void Resize(int columns, int rows);
  bool CursorVisible() const { return cursorVisible_; }

  // Bytes for the console device that bring it up to date; the terminal's cursor is put where the
  // virtual one is. Clears what it returns.
  std::string TakeOutput();
  // The same bytes without taking them: they stay until OutputSent, and the buffer keeps its room.
  const std::string& PendingOutput();
  void OutputSent() { out_.clear(); }
  // The transcript's last rows (or a terminal's final cursor placement), once, at exit.
  std::string Finish();
  size_t OutputSize() const { return out_.size(); }

 private:
  void ScrollUp(ScreenRectangle area);
  void Changed(int column, int row);
  void SendRow(int row);  // transcript and plain terminal
  // Plain terminal: the rows written above the cursor as lines, and the cursor's row as it is now.
  void SendPlainRows();
  // Plain terminal: the row's text on the terminal's current line, from a carriage return unless it
  // only adds to what the line shows, then its line end if asked for.
  void SendPlainRow(int row, bool lineEnd);
  // The text of the row whose cells begin at rowStart and are blank after extent.
  void AppendRowText(std::string& text, size_t rowStart, int extent) const;

  // The terminal renderer: what the terminal is sent for each change, into out_, keeping the state
  // below (where the real cursor is, the attribute and cursor visibility it has). Each host folder
  // defines these (on Linux, ANSI sequences: linux/ansi_renderer.cpp).
  void SendCell(int column, int row);
  // Makes the terminal row show exactly the virtual one, the first time the program writes to it.
  void ShowRow(int row);
  void MoveTerminalCursor(int column, int row);
  void SendAttribute(uint8_t value);
  void SendBell();
  // The whole screen scrolled up one row.
  void SendWholeScreenScroll();
  // The whole screen cleared in the current attribute, the real cursor at its top left.
  void SendScreenClear();
  // The row cleared from column to its right edge, in the current attribute.
  void SendEraseToLineEnd(int column, int row);
  // The cursor's visibility and place, once the changes are sent.
  void SendCursor();
  // At exit: the terminal left in its default colours.
  void SendFinish();
  // After a size change: the real cursor taken to the start of its line, the screen erased from
  // there, and the cursor's row drawn again.
  void SendFreshStart();

  int columns_;
  int rows_;
  bool terminal_;
  ScreenCell& Mutable(int column, int row) {
    At(column, row);
    return cells_[rowStart_[row] + column];
  }
  void MakeCells(size_t start) const;

  // The cells, and for a transcript its rows kept as text: a row that has only had printable
  // characters written from its first column on, in one attribute, holds them as bytes until a
  // cell of it is asked for, so that text flowing through a transcript is copied as bytes, not as
  // cells. Kept at the index of the row's first cell; the rest of such a row is blank.
  struct TextRow {
    bool isText = false;
    uint8_t attribute = 7;
    int length = 0;
  };
  mutable std::vector<ScreenCell> cells_;
  mutable std::vector<TextRow> textRows_;
  std::vector<char> rowText_;
  // Transcript: the rows PutAsciiLines has made from its text and that may still be on the screen:
  // where each begins in the text, its length, and its length without trailing blanks.
  struct MadeRow {
    size_t start = 0;
    size_t length = 0;
    size_t shownLength = 0;
  };
  std::vector<MadeRow> madeRows_;
  // Where each screen row's cells begin in cells_: scrolling the whole screen turns this list
  // instead of moving every cell.
  std::vector<size_t> rowStart_;
  // Per screen row, the column after which every cell is sure to be blank.
  std::vector<int> extent_;
  // Terminal: per screen row, whether the terminal row is known to show the virtual one; a row the
  // program never wrote keeps what the terminal held before. Bytes rather than bits, since a scroll
  // moves the whole list.
  std::vector<uint8_t> shown_;
  std::vector<ScreenCell> blankRow_;  // a row of blanks in the last attribute a scroll used
  std::string out_;
  bool cursorVisible_ = true;
  int64_t scrolledRows_ = 0;
  int sentCursorVisible_ = -1;
  // Terminal: where the real cursor is, and whether it waits to wrap after the last column. Its
  // column is not known until a carriage return has been sent: the shell may have left it anywhere.
  int realColumn_ = 0;
  int realRow_ = 0;
  bool pendingWrap_ = false;
  bool realColumnKnown_ = false;
  int sentAttribute_ = -1;
  // Transcript: the first and last rows written and not yet sent; -1 when none.
  int pendingTop_ = -1;
  int pendingBottom_ = -1;
  // Plain terminal: the rows above this one are on the terminal for good; the text the terminal's
  // current line shows, and the columns it has written on that line, where its cursor is (blanks
  // covered a longer text shown before); and whether the cursor is known to be in that line (a
  // carriage return was sent).
  bool plain_ = false;
  int plainSent_ = 0;
  std::string plainLine_;
  size_t plainWidth_ = 0;
  std::string plainText_;
  bool plainColumnKnown_ = false;
};

}  // namespace platform
