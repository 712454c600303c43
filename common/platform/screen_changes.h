// What a virtual screen hands the host's renderer: the cells it holds, and the changes since they
// were last shown. There is one kind of console for a whole run, and one renderer for each kind: a
// terminal's changes are a list that its renderer turns into what it draws with, keeping what the
// terminal is known to show; a plain terminal's (one that cannot move its cursor) are the text of
// its lines; a transcript's are its lines as text, ready to be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The ways a console is shown, one for the whole run, decided from the console's facts at start.
enum class ConsoleKind : uint8_t {
  Transcript,     // no terminal: the lines as rows leave the screen, and the rest at exit
  PlainTerminal,  // a terminal that cannot move its cursor or erase: lines, and the cursor's line
  Terminal,       // a terminal that moves its cursor: the picture drawn
};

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

// Console output is sent in pieces of about this size, so that a long listing appears as it is
// written.
constexpr size_t kConsolePieceLimit = size_t{16} * 1024;

// One change, at 0-based screen places. The cells a change draws are count cells of the list's
// cells from first; the text of a line is count bytes of the list's text from first.
struct ScreenChange {
  enum class Kind : uint8_t {
    // A new screen of column columns and row rows, in the normal attribute: a terminal shows what
    // the shell left, and its cursor is on the bottom row, in a column not known; a plain terminal's
    // current line and where its cursor is are not known.
    Start,
    // Cells drawn one after another from column in row, over a row the terminal shows.
    Cells,
    // The whole row drawn (its count cells): the terminal row may hold anything, a prompt or an
    // unfinished line.
    Row,
    // The whole screen up one row, a blank row in attribute below.
    Scroll,
    // Every row blank in attribute, the terminal's cursor at the top left.
    Clear,
    // The row blank in attribute from column to its right edge.
    Erase,
    Bell,
    // The terminal may show anything now (the program was stopped, and the shell wrote on it); its
    // cursor is at the start of row.
    Forget,
    // A new size, column columns by row rows; count rows left at the top.
    Resize,
    // After a size change, once anything was drawn: the picture starts again from the start of the
    // cursor's line, row, in attribute; the row drawn whole follows.
    FreshStart,
    // A write has ended, the cursor at column and row, shown if count is 1: a renderer that sends
    // its output in pieces places the cursor here when a piece is full.
    WriteEnd,
    // The changes are to be shown now, all of them, the cursor at column and row, shown if count is 1.
    Cursor,
    // At exit: the terminal left in its default colours.
    Finish,
    // Plain terminal: a row the cursor has left, its text as a line, ended.
    Line,
    // Plain terminal: the cursor's row as its text is now, on the terminal's current line.
    CursorLine,
  };
  Kind kind = Kind::Start;
  uint8_t attribute = 7;
  uint16_t column = 0;
  uint16_t row = 0;
  uint16_t count = 0;
  uint32_t first = 0;
};

struct ScreenChanges {
  std::vector<ScreenChange> list;
  std::vector<ScreenCell> cells;
  // A plain terminal's lines, and the transcript's text, whose lines end in a line feed.
  std::string text;

  bool Empty() const { return list.empty() && text.empty(); }
  // About the room they take, to send them in pieces.
  size_t Size() const { return list.size() * sizeof(ScreenChange) + cells.size() * sizeof(ScreenCell) + text.size(); }
  void Clear() {
    list.clear();
    cells.clear();
    text.clear();
  }
};

}  // namespace platform
