// The renderer of the Windows host: a virtual screen's changes as drawing steps for the console API
// (console_drawing.h), carried out by the host when the output is sent. Cells carry their own
// attribute, which is the console's own format, so there is no attribute state to keep.
#include "common/platform/virtual_screen.h"
#include "common/platform/windows/console_drawing.h"

namespace platform {

using windows::AppendNumber;

void VirtualScreen::SendCell(int column, int row) {
  const ScreenCell& cell = At(column, row);
  const char32_t character = cell.Character();
  out_ += windows::kDrawCell;
  AppendNumber(out_, column);
  AppendNumber(out_, row);
  // A console cell holds one UTF-16 unit; the suite's characters all fit in one.
  AppendNumber(out_, character <= 0xFFFF ? static_cast<int>(character) : 0xFFFD);
  out_ += static_cast<char>(cell.Attribute());
}

void VirtualScreen::ShowRow(int row) {
  // The console row may hold anything (a prompt, an unfinished line); it is written whole.
  shown_[row] = true;
  for (int column = 0; column < columns_; ++column) SendCell(column, row);
}

// The console is drawn at absolute places: there is no cursor to move on the way.
void VirtualScreen::MoveTerminalCursor(int column, int row) {
  realColumn_ = column;
  realRow_ = row;
}

void VirtualScreen::SendAttribute(uint8_t value) { sentAttribute_ = value; }

void VirtualScreen::SendBell() { out_ += windows::kSoundBell; }

void VirtualScreen::SendWholeScreenScroll() {
  out_ += windows::kScrollScreen;
  out_ += static_cast<char>(attribute);
}

void VirtualScreen::SendScreenClear() {
  out_ += windows::kClearScreen;
  out_ += static_cast<char>(attribute);
}

void VirtualScreen::SendEraseToLineEnd(int column, int row) {
  out_ += windows::kEraseToLineEnd;
  AppendNumber(out_, column);
  AppendNumber(out_, row);
  out_ += static_cast<char>(attribute);
}

void VirtualScreen::SendCursor() {
  if (sentCursorVisible_ != static_cast<int>(cursorVisible_)) {
    out_ += windows::kShowCursor;
    out_ += static_cast<char>(cursorVisible_ ? 1 : 0);
    sentCursorVisible_ = cursorVisible_;
  }
  if (!out_.empty() || realColumn_ != cursorColumn || realRow_ != cursorRow) {
    out_ += windows::kPlaceCursor;
    AppendNumber(out_, cursorColumn);
    AppendNumber(out_, cursorRow);
    MoveTerminalCursor(cursorColumn, cursorRow);
  }
}

// The console is drawn at absolute places, which a new size does not move.
void VirtualScreen::SendFreshStart() {}

// The console's own colours were never changed: each cell was written with its attribute.
void VirtualScreen::SendFinish() {}

}  // namespace platform
