// The console as a grid of cells, with what changed on it, recorded in the form the console's kind
// is shown from (screen_changes.h): for a terminal, the list of changes for the host's renderer to
// draw; for a transcript, plain text lines as rows leave the screen and at exit; and for a plain
// terminal (one that cannot move its cursor), the text of each row as a line once the cursor has
// left it, and of the cursor's row when the changes are shown. Sending them is the renderer's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/screen_changes.h"

namespace platform {

// Screen coordinates here are 0-based.
struct ScreenRectangle {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class VirtualScreen {
 public:
  VirtualScreen(int columns, int rows, ConsoleKind kind, uint8_t normalAttribute);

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
  // pending text holds outputLimit bytes; how many bytes it wrote.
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
  // it): every row is unknown, the renderer takes the real cursor to be at the start of the cursor's
  // row, as a shell leaves it, and that row is drawn again.
  void ForgetTerminal();
  // Terminal: the terminal has a new size. The cells keep their places, but where the cursor's row
  // would fall below the new bottom, rows leave at the top as the terminal drops them; the window
  // becomes the whole screen, and no row is taken as shown. A terminal may have moved its lines
  // (reflowed them to the new width), so once anything is drawn the picture starts again from the
  // cursor's line, which is drawn again.
  void Resize(int columns, int rows);
  // Terminal: what the console shows at the start, where it can tell (its cells, row by row, or none
  // when it cannot), and where its cursor is: rows the program writes are then drawn a cell at a time
  // over what was there, as on a PC's screen, not whole.
  void TakeShown(const std::vector<ScreenCell>& cells, int column, int row);
  bool CursorVisible() const { return cursorVisible_; }

  // What brings the console up to date, ended by the cursor (Cursor): all of it is to be shown now.
  // It stays until ChangesShown.
  const ScreenChanges& PendingChanges();
  void ChangesShown() { changes_.Clear(); }
  // Terminal: a write has ended; the renderer may send a full piece of its output here.
  void WriteEnded();
  // What has changed so far, as it stands.
  const ScreenChanges& Changes() const { return changes_; }
  size_t ChangesSize() const { return changes_.Size(); }
  // A transcript's pending text, taken.
  std::string TakeOutput();
  // The transcript's last rows (or a terminal's final cursor placement), once, at exit.
  const ScreenChanges& Finish();

 private:
  void ScrollUp(ScreenRectangle area);
  void Changed(int column, int row);
  void SendRow(int row);  // transcript and plain terminal
  // Plain terminal: the rows written above the cursor as lines, and the cursor's row as it is now.
  void SendPlainRows();
  // Plain terminal: the row's text, as a line ended or as the cursor's line.
  void RecordLine(int row, bool lineEnd);
  // The text of the row whose cells begin at rowStart and are blank after extent.
  void AppendRowText(std::string& text, size_t rowStart, int extent) const;

  // Terminal: the changes recorded for the renderer.
  void RecordCell(int column, int row);
  // The whole row, the first time the program writes to it since the terminal lost it.
  void RecordRow(int row);
  void Record(ScreenChange::Kind kind, int column = 0, int row = 0, int count = 0);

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
  // Terminal: per screen row, whether the renderer has been given the row whole since the terminal
  // last lost it; a row the program never wrote keeps what the terminal held before. Its first change
  // is recorded as the whole row, as it is then. Bytes rather than bits, since a scroll moves the
  // whole list.
  std::vector<uint8_t> shown_;
  // Terminal: whether anything has been drawn: until then the terminal's cursor stays where the
  // shell left it.
  bool pictureBegun_ = false;
  std::vector<ScreenCell> blankRow_;  // a row of blanks in the last attribute a scroll used
  ScreenChanges changes_;
  // The transcript's text, and the text of a plain terminal's lines, in the changes.
  std::string& out_ = changes_.text;
  bool cursorVisible_ = true;
  int64_t scrolledRows_ = 0;
  // Transcript: the first and last rows written and not yet sent; -1 when none.
  int pendingTop_ = -1;
  int pendingBottom_ = -1;
  // Plain terminal: the rows above this one are on the terminal for good.
  bool plain_ = false;
  int plainSent_ = 0;
};

}  // namespace platform
