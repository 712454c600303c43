// The renderer of the Windows host: the screen's changes drawn on the console with the console API.
#include <algorithm>
#include <mutex>
#include <vector>

#include "common/platform/windows/windows_host.h"

namespace platform {

namespace {

// A cell as the console holds it: a character past the 16-bit range takes two of its cells, the two
// halves of its UTF-16 pair, as the console's own output gives them.
void AppendConsoleCells(std::vector<CHAR_INFO>& run, const ScreenCell& cell) {
  CHAR_INFO held{};
  held.Attributes = cell.Attribute();
  const char32_t character = cell.Character();
  if (character <= 0xFFFF) {
    held.Char.UnicodeChar = static_cast<WCHAR>(character);
    run.push_back(held);
    return;
  }
  held.Char.UnicodeChar = static_cast<WCHAR>(0xD800 + ((character - 0x10000) >> 10));
  run.push_back(held);
  held.Char.UnicodeChar = static_cast<WCHAR>(0xDC00 + ((character - 0x10000) & 0x3FF));
  run.push_back(held);
}

}  // namespace

// The renderer of the Windows host: a screen's changes drawn with the console API, at absolute
// places, so there is no cursor to move on the way. Cells carry their own attribute, which is the
// console's own format, so there is no attribute state to keep.
bool WindowsHost::Draw(const ScreenChanges& changes) {
  std::lock_guard<std::mutex> held(drawing);
  std::vector<CHAR_INFO> run;
  bool drawn = true;
  // A row's cells from column, as one write.
  const auto drawCells = [&](int column, int row, const ScreenCell* cells, int count) {
    const int at = screenTop + row;
    if (at < 0 || at >= bufferRows || count <= 0) return;
    run.clear();
    for (int i = 0; i < count; ++i) AppendConsoleCells(run, cells[i]);
    const int width = std::min(static_cast<int>(run.size()), bufferColumns - column);
    if (width <= 0) return;
    SMALL_RECT area{static_cast<SHORT>(column), static_cast<SHORT>(at), static_cast<SHORT>(column + width - 1),
                    static_cast<SHORT>(at)};
    drawn = WriteConsoleOutputW(consoleOutput, run.data(), {static_cast<SHORT>(width), 1}, {0, 0}, &area) && drawn;
  };
  const auto fill = [&](int column, int row, int count, uint8_t attribute) {
    const int at = screenTop + row;
    if (at < 0 || at >= bufferRows || count <= 0) return;
    DWORD done = 0;
    const COORD from{static_cast<SHORT>(column), static_cast<SHORT>(at)};
    drawn = FillConsoleOutputCharacterW(consoleOutput, L' ', static_cast<DWORD>(count), from, &done) && drawn;
    drawn = FillConsoleOutputAttribute(consoleOutput, attribute, static_cast<DWORD>(count), from, &done) && drawn;
  };
  // The cursor's visibility, and its place once anything was drawn or it moved.
  const auto placeCursor = [&](const ScreenChange& change) {
    if (shownCursor != change.count) {
      CONSOLE_CURSOR_INFO cursor = savedCursor;
      cursor.bVisible = change.count != 0;
      drawn = SetConsoleCursorInfo(consoleOutput, &cursor) && drawn;
      cursorTouched = true;
      shownCursor = change.count;
      unplaced += 2;
    }
    if (unplaced > 0 || placedColumn != change.column || placedRow != change.row) {
      placedColumn = change.column;
      placedRow = cursorRow = change.row;
      const int row = screenTop + cursorRow;
      if (row >= 0 && row < bufferRows)
        drawn = SetConsoleCursorPosition(consoleOutput, {static_cast<SHORT>(placedColumn), static_cast<SHORT>(row)}) &&
                drawn;
    }
    unplaced = 0;
  };
  // Each cell as 8 bytes, a scroll or clear as 2, an erase as 6 and a bell as 1.
  constexpr size_t kCellSize = 8, kScrollSize = 2, kEraseSize = 6;
  for (const ScreenChange& change : changes.list) {
    const ScreenCell* cells = changes.cells.data() + change.first;
    switch (change.kind) {
      case ScreenChange::Kind::Start:
        shownCursor = -1;
        placedColumn = 0;
        placedRow = change.row - 1;
        unplaced = 0;
        break;
      case ScreenChange::Kind::Cells:
      case ScreenChange::Kind::Row:
        drawCells(change.column, change.row, cells, change.count);
        unplaced += kCellSize * change.count;
        break;
      case ScreenChange::Kind::Scroll:
        drawn = Scroll(change.attribute) && drawn;
        unplaced += kScrollSize;
        break;
      case ScreenChange::Kind::Clear: {
        CONSOLE_SCREEN_BUFFER_INFO screen{};
        if (GetConsoleScreenBufferInfo(consoleOutput, &screen))
          screenTop = std::min<int>(screen.srWindow.Top, bufferRows - facts.rows);
        else
          drawn = false;
        for (int row = 0; row < facts.rows; ++row) fill(0, row, bufferColumns, change.attribute);
        unplaced += kScrollSize;
        break;
      }
      case ScreenChange::Kind::Erase:
        fill(change.column, change.row, facts.columns - change.column, change.attribute);
        unplaced += kEraseSize;
        break;
      case ScreenChange::Kind::Bell: {
        DWORD written = 0;
        drawn = WriteConsoleW(consoleOutput, L"\a", 1, &written, nullptr) && drawn;
        ++unplaced;
        break;
      }
      case ScreenChange::Kind::Forget:
        placedColumn = 0;
        placedRow = change.row;
        shownCursor = -1;
        break;
      case ScreenChange::Kind::Resize:
        placedColumn = std::min<int>(placedColumn, change.column - 1);
        placedRow = std::clamp(placedRow - change.count, 0, change.row - 1);
        break;
      // The console is drawn at absolute places, which a new size does not move; its own colours
      // were never changed, since each cell was written with its attribute.
      case ScreenChange::Kind::FreshStart:
      case ScreenChange::Kind::Finish: break;
      // A plain terminal's: the Windows console always moves its cursor.
      case ScreenChange::Kind::Line:
      case ScreenChange::Kind::CursorLine: break;
      case ScreenChange::Kind::WriteEnd:
        if (unplaced >= kConsolePieceLimit) placeCursor(change);
        break;
      case ScreenChange::Kind::Cursor: placeCursor(change); break;
    }
  }
  return drawn || BufferChangedUnder();
}

// A new row below, as the console's own output gives one on its bottom row: the window moves down
// one row within the buffer, and once it has reached the buffer's end the whole buffer moves up,
// its first row dropped, so that the rows leaving the window stay in the console's history.
bool WindowsHost::Scroll(uint8_t attribute) {
  if (screenTop + facts.rows < bufferRows) {
    ++screenTop;
    return true;
  }
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = attribute;
  if (bufferRows == 1) {
    DWORD done = 0;
    return FillConsoleOutputCharacterW(consoleOutput, L' ', static_cast<DWORD>(bufferColumns), {0, 0}, &done) &&
           FillConsoleOutputAttribute(consoleOutput, attribute, static_cast<DWORD>(bufferColumns), {0, 0}, &done);
  }
  // The rows from the buffer's second on move to its first: a destination above the buffer's first
  // row is refused by some consoles.
  const SMALL_RECT below{0, 1, static_cast<SHORT>(bufferColumns - 1), static_cast<SHORT>(bufferRows - 1)};
  return ScrollConsoleScreenBufferW(consoleOutput, &below, nullptr, {0, 0}, &blank);
}

}  // namespace platform
